import QtQuick
import QtQuick.Layouts
import Tidvane

// The hairline between two rows of a settings card.
Rectangle {
    implicitHeight: 1
    color: Theme.separator
    Layout.fillWidth: true
}
