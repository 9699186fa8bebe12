import QtQuick
import QtQuick.Layouts
import Tidvane

// The installed simulator runtimes, which the analysis always preserves:
// version, last use and size. No controls.
GlassCard {
    id: root

    required property InventoryModel viewModel

    material: Theme.materialRegular
    padding: 16
    cornerRadius: 16

    ColumnLayout {
        width: parent.width
        spacing: 10

        PlainText {
            text: "Xcode · runtimes dos simuladores"
            font: Theme.headline
            color: Theme.primary
            Layout.fillWidth: true
        }

        Repeater {
            model: root.viewModel.runtimes
            RowLayout {
                id: runtime
                required property var modelData
                objectName: "runtimeRow"
                spacing: Theme.spacingLarge
                Layout.fillWidth: true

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
            Layout.fillWidth: true
        }
    }
}
