import QtQuick
import QtQuick.Layouts
import Tidvane

// A hairline across the heavyweights panel.
Rectangle {
    implicitHeight: 1
    color: Theme.separator
    Layout.fillWidth: true
}
