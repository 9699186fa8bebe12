import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The three summary tiles: what is recommended, what is available, what is
// selected. A tap marks or opens the review; they stay enabled while busy.
Row {
    id: root

    required property DevJunkModel viewModel

    spacing: 12

    Repeater {
        id: tiles
        model: root.viewModel.tiles
        delegate: Item {
            id: tile
            required property var modelData
            readonly property color tint: Theme[modelData.color]

            objectName: "tile-" + modelData.badge
            implicitHeight: card.implicitHeight
            // The tiles share the width equally.
            width: (root.width - root.spacing * (tiles.count - 1)) / tiles.count

            GlassCard {
                id: card
                anchors.fill: parent
                padding: 14
                cornerRadius: 16
                ColumnLayout {
                    width: parent.width
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        CapsuleBadge {
                            text: tile.modelData.badge
                            tint: tile.tint
                            fillOpacity: 0.16
                            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: 9, weight: Font.Bold })
                            horizontalPadding: 6
                            verticalPadding: 2
                        }
                        Item { Layout.fillWidth: true }
                    }
                    PlainText {
                        text: tile.modelData.title
                        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                        color: Theme.secondary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    PlainText {
                        text: tile.modelData.value
                        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.title2.pixelSize, weight: Font.Bold })
                        color: tile.tint
                        Layout.fillWidth: true
                    }
                    PlainText {
                        text: tile.modelData.caption
                        font: Theme.caption2
                        color: Theme.secondary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }
            // Over the card, which takes the pointer for itself.
            MouseArea {
                objectName: "tileButton"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                Accessible.role: Accessible.Button
                Accessible.name: tile.modelData.title + ": " + tile.modelData.value + ". " + tile.modelData.caption
                onClicked: root.viewModel.tapTile(tile.modelData.kind)
            }
        }
    }
}
