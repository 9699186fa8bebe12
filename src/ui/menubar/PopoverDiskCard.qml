import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// Free space, a usage bar (orange while space is low), the one-line cleanup
// status and the guardian's last automatic cleanup.
Rectangle {
    id: root

    required property MenuBarPopoverModel model
    readonly property color tone: model.isLow ? Theme.orange : Theme.primary

    implicitHeight: column.implicitHeight + 2 * Theme.spacingLarge
    radius: 10
    color: Qt.alpha(Theme.primary, 0.05)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.spacingLarge
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            PlainText {
                objectName: "freeText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                text: root.model.freeText
                font: Theme.headerTitle
                color: root.tone
                elide: Text.ElideRight
            }
            PlainText {
                Layout.alignment: Qt.AlignBaseline
                text: root.model.totalText
                font: Theme.caption
                color: Theme.secondary
            }
        }

        ProgressBar {
            id: bar
            Layout.fillWidth: true
            from: 0
            to: 100
            value: root.model.usedPercent
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Theme.controlFill
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: root.model.isLow ? Theme.orange : Theme.blue
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            ProgressIndicator {
                visible: root.model.statusBusy
                running: visible
                controlSize: "small"
                Layout.preferredWidth: Theme.caption.pixelSize + 2
                Layout.preferredHeight: Theme.caption.pixelSize + 2
            }
            PlainText {
                objectName: "statusLine"
                Layout.fillWidth: true
                text: root.model.statusText
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
        }

        RowLayout {
            visible: root.model.lastAutomaticAction !== ""
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Icon {
                Layout.alignment: Qt.AlignTop
                symbol: "wand.and.stars"
                size: Theme.caption2.pixelSize + 2
                color: Theme.secondary
            }
            PlainText {
                Layout.fillWidth: true
                text: root.model.lastAutomaticAction
                font: Theme.caption2
                color: Theme.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
}
