import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// Inside "Ocupação e limites do Docker": the issues that name Docker, in
// orange, then one line per disk-usage kind as Docker reported it.
Column {
    id: root

    required property InventoryModel viewModel

    spacing: Theme.spacingMedium
    width: parent ? parent.width : 0  // a Layout shown after being hidden may never size a Column whose rows take its width

    Repeater {
        model: root.viewModel.dockerIssues
        PlainText {
            required property string modelData
            objectName: "dockerIssue"
            text: modelData
            font: Theme.caption
            color: Theme.orange
            wrapMode: Text.Wrap
            width: root.width
        }
    }

    Repeater {
        model: root.viewModel.dockerRows
        RowLayout {
            id: usage
            required property var modelData
            objectName: "dockerRow"
            spacing: Theme.spacingLarge
            width: root.width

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
