import QtQuick
import QtQuick.Layouts
import Tidvane

// The disk card: the ring, free space with its status, the total and the
// advice while space is low, the analyse button and the analysis controls.
GlassCard {
    id: card

    required property HomeModel model

    padding: 20
    cornerRadius: 16

    // Where the card is too narrow for the free space, its status and the
    // button on one line (a small window), the status goes under the free
    // space. Measured from widths no layout changes, so it cannot loop.
    readonly property bool statusUnder: content.width < Theme.diskRing + freeText.implicitWidth
                                        + statusCapsule.implicitWidth + analyzeButton.implicitWidth
                                        + 2 * diskRow.spacing + statusRow.columnSpacing

    ColumnLayout {
        id: content
        width: parent.width
        spacing: 14

        RowLayout {
            id: diskRow
            spacing: 18
            Layout.fillWidth: true

            DiskRing {
                arc: card.model.ringArc
                color: Theme[card.model.ringTone]
                text: card.model.ringText
                accessibleName: card.model.ringAccessibleName
                Layout.preferredWidth: Theme.diskRing
                Layout.preferredHeight: Theme.diskRing
            }

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.minimumWidth: 12

                GridLayout {
                    id: statusRow
                    columns: card.statusUnder ? 1 : 2
                    columnSpacing: 10
                    rowSpacing: 4
                    PlainText {
                        id: freeText
                        objectName: "diskFreeText"
                        text: card.model.freeText
                        font: Theme.diskFree
                        color: Theme.primary
                        Layout.alignment: Qt.AlignBaseline
                    }
                    CapsuleBadge {
                        id: statusCapsule
                        objectName: "diskStatusCapsule"
                        text: card.model.statusText
                        tint: Theme[card.model.statusTone]
                        fillOpacity: 0.16
                        font: Qt.font({ family: Theme.caption.family, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                        horizontalPadding: 8
                        verticalPadding: 3
                        Layout.alignment: card.statusUnder ? Qt.AlignLeft : Qt.AlignVCenter
                    }
                }
                PlainText {
                    text: card.model.totalText
                    font: Theme.subheadline
                    color: Theme.secondary
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                PlainText {
                    objectName: "diskAdvice"
                    visible: card.model.showsAdvice
                    text: card.model.adviceText
                    font: Theme.caption
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            IconButton {
                id: analyzeButton
                objectName: "diskAnalyzeButton"
                text: card.model.analyzeTitle
                symbol: "arrow.clockwise"
                controlSize: "large"
                titleWeight: Font.DemiBold
                horizontalPadding: Theme.spacingXLarge + 6
                enabled: card.model.analyzeEnabled
                // The card's figures, read with its one Tab stop.
                Accessible.description: [card.model.freeText, card.model.statusText, card.model.totalText]
                                        .filter(t => t !== "").join(", ")
                onClicked: card.model.analyze()
                Layout.alignment: Qt.AlignVCenter
            }
        }

        ScanControls {
            area: ScanControlsModel.Storage
            Layout.fillWidth: true
        }
    }
}
