import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The installed simulator runtimes, which the analysis always preserves:
// version, last use and size. No controls.
GlassCard {
    id: root

    required property InventoryModel viewModel

    material: Theme.materialRegular
    padding: 16
    cornerRadius: 16

    Column {
        id: runtimeColumn
        width: parent.width
        spacing: 10

        PlainText {
            text: "Xcode · runtimes dos simuladores"
            font: Theme.headline
            color: Theme.primary
            width: runtimeColumn.width
        }

        Repeater {
            model: root.viewModel.runtimes
            RowLayout {
                id: runtime
                required property var modelData
                objectName: "runtimeRow"
                spacing: Theme.spacingLarge
                width: runtimeColumn.width

                ColumnLayout {
                    spacing: 3
                    Layout.alignment: Qt.AlignVCenter
                    PlainText {
                        text: runtime.modelData.version
                        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize,
                                        weight: Font.DemiBold })
                        color: Theme.primary
                    }
                    PlainText {
                        text: runtime.modelData.lastUsed
                        font: Theme.caption
                        color: Theme.secondary
                    }
                }
                Item { Layout.fillWidth: true }
                PlainText {
                    objectName: "runtimeSize"
                    text: runtime.modelData.size
                    font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.subheadline.pixelSize })
                    color: Theme.primary
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }

        PlainText {
            text: root.viewModel.simulatorNote
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            width: runtimeColumn.width
        }
    }
}
