import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// What the confirmed cleanup did: headline, free space, the rows removed then
// the ones preserved, the Trash hint, the undo and the close button.
ColumnLayout {
    id: root

    required property ReviewSheetModel reviewModel
    signal done()

    spacing: 14

    // What a screen reader hears as the outcome shows, and again when an
    // undo changes it: the focus rests on Concluir, described by the
    // headline and its detail, never on a button that goes away.
    readonly property string spokenOutcome: reviewModel.outcomeDetail === ""
                                            ? reviewModel.outcomeHeadline
                                            : reviewModel.outcomeHeadline + ". " + reviewModel.outcomeDetail
    function announce() {
        if (visible && spokenOutcome !== "") doneButton.forceActiveFocus(Qt.TabFocusReason)
    }
    onVisibleChanged: Qt.callLater(announce)
    onSpokenOutcomeChanged: Qt.callLater(announce)

    RowLayout {
        spacing: 14
        Layout.fillWidth: true
        Icon {
            symbol: root.reviewModel.outcomeRemovedInPart ? "exclamationmark.triangle.fill"
                    : root.reviewModel.outcomeRemovedSomething ? "checkmark.circle.fill" : "exclamationmark.shield.fill"
            size: 40
            color: root.reviewModel.outcomeRemovedSomething && !root.reviewModel.outcomeRemovedInPart ? Theme.green : Theme.orange
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            PlainText {
                objectName: "outcomeHeadline"
                text: root.reviewModel.outcomeHeadline
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.title2.pixelSize, weight: Font.Bold })
                color: Theme.primary
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            PlainText {
                text: root.reviewModel.outcomeDetail
                font: Theme.callout
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    RowLayout {
        visible: root.reviewModel.showsTrashHint
        spacing: 6
        Icon { symbol: "trash"; size: 13; color: Theme.orange }
        PlainText {
            text: "O espaço só é liberado quando a Lixeira for esvaziada."
            font: Theme.caption
            color: Theme.orange
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: Theme.radiusLarge
        color: Qt.alpha(Theme.primary, 0.03)
        clip: true

        ListView {
            id: resultList
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            model: root.reviewModel.resultRows

            KeepFocusInView { flickable: resultList }

            delegate: Item {
                id: resultRow
                required property string title
                required property string message
                required property bool success
                required property bool partial

                width: ListView.view.width
                implicitHeight: resultLayout.implicitHeight + 14 + 1

                RowLayout {
                    id: resultLayout
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 7
                    spacing: 10
                    Icon {
                        symbol: resultRow.partial ? "exclamationmark.circle" : resultRow.success ? "checkmark.circle" : "lock.shield"
                        size: 16
                        color: resultRow.success && !resultRow.partial ? Theme.green : Theme.orange
                        Layout.alignment: Qt.AlignTop
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        PlainText {
                            text: resultRow.title
                            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Medium })
                            color: Theme.primary
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                        SelectableText {
                            text: resultRow.message
                            font: Theme.caption
                            color: Theme.secondary
                            wrapMode: TextEdit.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 40
                    height: 1
                    color: Theme.separator
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        IconButton {
            objectName: "undoButton"
            visible: root.reviewModel.showsUndo
            text: "Desfazer"
            enabled: !root.reviewModel.scanningJunk
            ToolTip.text: "Devolve os itens da Lixeira para as pastas originais"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            onClicked: root.reviewModel.undo()
        }
        ProgressIndicator {
            visible: root.reviewModel.scanningJunk
            running: visible
            controlSize: "small"
        }
        PlainText {
            visible: root.reviewModel.scanningJunk
            text: "Atualizando a análise…"
            font: Theme.caption
            color: Theme.secondary
        }
        Item { Layout.fillWidth: true }
        IconButton {
            id: doneButton
            objectName: "doneButton"
            Accessible.description: root.spokenOutcome
            text: "Concluir"
            buttonStyle: "prominent"
            controlSize: "large"
            onClicked: root.done()
        }
    }
}
