import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// One orphaned group: its checkbox (off, with the reason below the name,
// when the review would not take the group), the inferred app and the
// identifier it was grouped by, its measured size, and one row per file with
// the location it was found in and a button that shows it in its folder.
GlassCard {
    id: card

    required property string groupId
    required property string inferredAppName
    required property string identifierText
    required property string sizeText
    required property bool isSelected
    required property bool canSelect
    required property string holdbackText
    required property var files

    signal selectionToggled(bool checked)

    padding: Theme.spacingLarge + 2
    cornerRadius: Theme.radiusCard

    ColumnLayout {
        width: parent.width
        spacing: Theme.spacingMedium

        RowLayout {
            spacing: Theme.spacingLarge
            Layout.fillWidth: true

            HiddenLabelCheckBox {
                objectName: "groupCheckBox"
                text: "Selecionar " + card.inferredAppName
                Accessible.name: text + ", " + card.sizeText
                enabled: card.canSelect
                checked: card.isSelected
                onToggled: {
                    card.selectionToggled(checked);
                    checked = Qt.binding(() => card.isSelected);
                }
                Layout.alignment: Qt.AlignVCenter
            }

            Rectangle {
                implicitWidth: Theme.fileRowIconTile
                implicitHeight: Theme.fileRowIconTile
                radius: Theme.radiusMedium
                color: Qt.alpha(Theme.indigo, 0.14)
                Layout.alignment: Qt.AlignVCenter
                Accessible.ignored: true
                Icon {
                    anchors.centerIn: parent
                    symbol: "puzzlepiece.extension.fill"
                    size: Theme.rowIconSymbol
                    color: Theme.indigo
                }
            }

            ColumnLayout {
                spacing: Theme.spacingTiny
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter

                PlainText {
                    text: card.inferredAppName
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize,
                                    weight: Font.Bold })
                    color: Theme.primary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                PlainText {
                    text: card.identifierText
                    font: Theme.caption2
                    color: Theme.secondary
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                PlainText {
                    objectName: "holdbackText"
                    visible: card.holdbackText !== ""
                    text: card.holdbackText
                    font: Theme.caption2
                    color: Theme.orange
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            PlainText {
                text: card.sizeText
                font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.subheadline.pixelSize,
                                weight: Font.Bold })
                color: Theme.indigo
                Layout.alignment: Qt.AlignVCenter
            }
        }

        Column {
            id: fileColumn
            visible: fileRows.count > 0
            spacing: Theme.spacingMedium
            Layout.fillWidth: true
            width: parent.width - Theme.rowFileIndent  // a Layout shown after being hidden may never size a Column whose rows take its width
            Layout.leftMargin: Theme.rowFileIndent
            Repeater {
                id: fileRows
                model: card.files

                RowLayout {
                    id: fileRow
                    required property var modelData

                    spacing: Theme.spacingMedium
                    width: fileColumn.width

                    CapsuleBadge {
                        text: fileRow.modelData.locationType
                        tint: Theme.indigo
                        fillOpacity: 0.12
                        font: Theme.badge
                        horizontalPadding: Theme.spacingSmall + 2
                        verticalPadding: Theme.spacingTiny
                        Layout.alignment: Qt.AlignVCenter
                    }
                    MiddleTruncatedText {
                        text: fileRow.modelData.displayPath
                        font: Theme.caption2
                        color: Theme.secondary
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                    IconButton {
                        objectName: "revealButton"
                        text: "Pasta"
                        Accessible.name: "Mostrar " + fileRow.modelData.displayPath + " na pasta"
                        symbol: "magnifyingglass"
                        buttonStyle: "borderless"
                        controlSize: "small"
                        onClicked: Workspace.reveal(fileRow.modelData.path)
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
            }
        }
    }
}
