import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// One recorded cleanup: what it was, where its items went, how many were
// confirmed and, disclosed, the result of each item.
GlassCard {
    id: card

    required property string title
    required property string dateText
    required property string destination
    required property string countsText
    required property bool restored
    required property string note
    required property var results
    required property string freeSpaceText

    cornerRadius: 16

    ColumnLayout {
        width: parent.width
        spacing: 8

        RowLayout {
            spacing: Theme.spacingMedium
            Layout.fillWidth: true
            PlainText {
                text: card.title
                font: Theme.headline
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            PlainText {
                text: card.dateText
                font: Theme.caption
                color: Theme.primary
                Layout.alignment: Qt.AlignVCenter
            }
        }
        PlainText {
            text: card.destination
            font: Theme.callout
            color: Theme.primary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PlainText {
            text: card.countsText
            font: Theme.caption
            color: Theme.primary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PlainText {
            visible: card.restored
            text: "Restauração concluída"
            font: Theme.caption
            color: Theme.green
        }
        PlainText {
            visible: card.note !== ""
            text: card.note
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        DisclosureGroup {
            text: "Ver resultado por item"
            // The card's one Tab stop reads the card, and once open what the
            // open card adds (read as it opens).
            accessibleDescription: [card.title, card.dateText, card.destination, card.countsText,
                                    card.restored ? "Restauração concluída" : "", card.note,
                                    expanded ? card.freeSpaceText : ""]
                                   .filter(t => t !== "").join(", ")
            contentTopPadding: 8
            Layout.fillWidth: true

            Column {
                id: resultColumn
                spacing: 12
                Layout.fillWidth: true
                width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width

                Repeater {
                    model: card.results
                    delegate: Item {
                        id: result
                        required property var modelData
                        width: resultColumn.width
                        implicitHeight: resultLines.implicitHeight
                        // Each item's result is a Tab stop of its own, read whole.
                        activeFocusOnTab: true
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.message === "" ? modelData.title
                                                                  : modelData.title + ": " + modelData.message
                        Accessible.focusable: true
                        Accessible.focused: activeFocus

                        FocusRing { targetRadius: Theme.radiusSmall }

                        ColumnLayout {
                            id: resultLines
                            width: parent.width
                            spacing: Theme.spacingTiny

                            RowLayout {
                                spacing: Theme.spacingSmall + 2
                                Layout.fillWidth: true
                                Icon {
                                    symbol: result.modelData.symbol
                                    size: Theme.body.pixelSize + 2
                                    color: Theme.primary
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                PlainText {
                                    text: result.modelData.title
                                    font: Theme.body
                                    color: Theme.primary
                                    elide: Text.ElideMiddle
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                }
                            }
                            SelectableText {
                                text: result.modelData.message
                                font: Theme.caption
                                Layout.fillWidth: true
                            }
                        }
                    }
                }

                PlainText {
                    objectName: "freeSpaceText"
                    text: card.freeSpaceText
                    font: Theme.caption
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    width: resultColumn.width
                }
            }
        }
    }
}
