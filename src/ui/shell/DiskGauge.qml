import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// Free space at a glance, orange while it is low; a click opens the overview.
AbstractButton {
    id: root

    required property MainShell shell
    readonly property color tone: shell.lowDisk ? Theme.orange : Theme.primary

    implicitHeight: column.implicitHeight
    Accessible.name: shell.gaugeAccessibleName
    // Qt's own Press action emits no click on a plain button.
    Accessible.onPressAction: if (enabled) clicked()
    onClicked: shell.select(Navigation.Home)

    contentItem: ColumnLayout {
        id: column
        spacing: 6

        RowLayout {
            spacing: 6
            Icon {
                symbol: root.shell.lowDisk ? "exclamationmark.triangle.fill" : "internaldrive.fill"
                size: 15
                color: root.shell.lowDisk ? Theme.orange : Theme.secondary
            }
            PlainText {
                Layout.fillWidth: true
                text: root.shell.freeText
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                color: root.tone
                elide: Text.ElideRight
            }
        }

        ProgressBar {
            id: bar
            Layout.fillWidth: true
            // Qt 6.4 gives a bar no value to read: its name carries it.
            Accessible.name: "Espaço usado no disco · " + Math.round(root.shell.usedPercent) + " %"
            from: 0
            to: 100
            value: root.shell.usedPercent
            background: Rectangle {
                implicitHeight: 4
                radius: 2
                color: Theme.controlFill
            }
            contentItem: Item {
                implicitHeight: 4
                Rectangle {
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: root.shell.lowDisk ? Theme.orange : Theme.blue
                }
            }
        }

        PlainText {
            text: root.shell.totalText
            font: Theme.caption
            color: Theme.secondary
        }
    }

    background: Item {}

    FocusRing { targetRadius: Theme.radiusSmall }
}
