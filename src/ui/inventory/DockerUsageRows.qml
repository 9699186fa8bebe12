import QtQuick
import QtQuick.Layouts
import Tidvane

// Inside "Ocupação e limites do Docker": the issues that name Docker, in
// orange, then one line per disk-usage kind as Docker reported it.
ColumnLayout {
    id: root

    required property InventoryModel viewModel

    spacing: Theme.spacingMedium

    Repeater {
        model: root.viewModel.dockerIssues
        PlainText {
            required property string modelData
            objectName: "dockerIssue"
            text: modelData
            font: Theme.caption
            color: Theme.orange
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    Repeater {
        model: root.viewModel.dockerRows
        RowLayout {
            id: usage
            required property var modelData
            objectName: "dockerRow"
            spacing: Theme.spacingLarge
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 3
                Layout.alignment: Qt.AlignTop
                PlainText {
                    text: usage.modelData.name
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize,
                                    weight: Font.DemiBold })
                    color: Theme.primary
                }
                PlainText {
                    text: usage.modelData.activeText
                    font: Theme.caption
                    color: Theme.secondary
                }
            }
            Item { Layout.fillWidth: true }
            ColumnLayout {
                spacing: 3
                Layout.alignment: Qt.AlignTop
                PlainText {
                    text: usage.modelData.size
                    font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.subheadline.pixelSize })
                    color: Theme.primary
                    Layout.alignment: Qt.AlignRight
                }
                PlainText {
                    text: usage.modelData.reclaimableText
                    font: Theme.caption
                    color: Theme.secondary
                    Layout.alignment: Qt.AlignRight
                }
            }
        }
    }
}
