import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// "Quer liberar mais?": space outside the recommended cleanup, one row each.
ColumnLayout {
    id: root

    required property HomeModel home

    visible: moreSpace.shown
    spacing: 10

    MoreSpaceCardModel {
        id: moreSpace
        home: root.home
    }

    PlainText {
        text: "Quer liberar mais?"
        font: Qt.font({ family: Theme.title3.family, pixelSize: Theme.title3.pixelSize, weight: Font.Bold })
        color: Theme.primary
    }

    GlassCard {
        padding: 0
        cornerRadius: 16
        Layout.fillWidth: true

        Column {
            id: moreSpaceColumn
            width: parent.width
            spacing: 0

            Repeater {
                model: moreSpace.rows
                delegate: ColumnLayout {
                    id: entry
                    required property string key
                    required property string kind
                    required property string symbol
                    required property string tone
                    required property string title
                    required property string detail
                    required property string bytesText
                    required property string button
                    required property bool last

                    objectName: "moreSpaceRow"
                    spacing: 0
                    width: moreSpaceColumn.width

                    Loader {
                        sourceComponent: entry.kind === "blocked" ? blockedRow : actionRow
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 12
                        Layout.bottomMargin: 12
                    }
                    Component {
                        id: actionRow
                        HomeActionRow {
                            symbol: entry.symbol
                            tint: Theme[entry.tone]
                            title: entry.title
                            detail: entry.detail
                            bytesText: entry.bytesText
                            button: entry.button
                            // Only the review waits for the scanner; sections open at once.
                            buttonEnabled: entry.key !== "chrome" || moreSpace.actionsEnabled
                            onActivated: moreSpace.activate(entry.key)
                        }
                    }
                    Component {
                        id: blockedRow
                        HomeBlockedRow {
                            card: moreSpace
                        }
                    }
                    Rectangle {
                        visible: !entry.last
                        color: Theme.separator
                        implicitHeight: 1
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    QuitAppConfirmation {
        objectName: "quitConfirmation"
        appName: moreSpace.pendingQuitName
        shown: moreSpace.quitPending
        onConfirmClicked: moreSpace.confirmQuit()
        onCancelClicked: moreSpace.cancelQuit()
    }
}
