import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// One live reading: its label in its colour over the value.
Rectangle {
    id: root

    property string title
    property string symbol
    property color tint
    property string value

    // Equal shares whatever the texts' widths.
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: column.implicitHeight + 2 * Theme.spacingMedium
    radius: Theme.radiusMedium
    color: Qt.alpha(Theme.primary, 0.05)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spacingMedium
        spacing: Theme.spacingTiny

        RowLayout {
            Layout.fillWidth: true
            spacing: 3
            Icon {
                symbol: root.symbol
                size: Theme.caption2.pixelSize + 1
                color: root.tint
            }
            PlainText {
                Layout.fillWidth: true
                text: root.title
                font: Theme.caption2
                color: root.tint
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        PlainText {
            objectName: "tileValue"
            Layout.fillWidth: true
            text: root.value
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.controlLarge.pixelSize, weight: Font.DemiBold })
            color: Theme.primary
            elide: Text.ElideRight
        }
    }
}
