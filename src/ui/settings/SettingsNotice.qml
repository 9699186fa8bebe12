import QtQuick
import QtQuick.Layouts
import Tidvane

// A caption line with its symbol: a warning or a record under a setting.
RowLayout {
    id: root

    property string symbol
    property string text
    property color tint: Theme.secondary

    spacing: Theme.spacingSmall + 2

    Icon {
        visible: root.symbol !== ""
        symbol: root.symbol
        size: Theme.caption.pixelSize + 2
        color: root.tint
        Layout.alignment: Qt.AlignTop
    }
    PlainText {
        text: root.text
        font: Theme.caption
        color: root.tint
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
