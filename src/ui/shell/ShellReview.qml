import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// The review sheet of each request the scanner publishes, from any section,
// menu or the tray. The window comes forward first, so a request never waits
// unseen; closing the sheet sets the request back to none.
Item {
    id: root
    objectName: "shellReview"

    required property MainShell shell
    signal showWindow()

    // The sheet on show, for tests.
    readonly property alias sheet: loader.item

    function rebuild() {
        loader.active = false
        if (!root.shell.showsReview)
            return
        const source = root.shell.reviewSheetSource
        if (source.toString() === "")
            loader.sourceComponent = placeholder
        else
            loader.source = source
        loader.active = true
    }

    Loader {
        id: loader
        active: false
        onLoaded: {
            // A popup made by a Loader belongs to the Loader, an item of no
            // size at the window's corner: centred on it, the sheet would sit
            // in that corner. The window's overlay is what it centres on.
            item.parent = Overlay.overlay
            item.open()
        }
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onDismissed() { root.shell.dismissReview() }
    }

    Connections {
        target: root.shell
        function onReviewRequested() {
            root.showWindow()
            root.rebuild()
        }
        function onReviewChanged() {
            if (!root.shell.showsReview)
                loader.active = false
        }
    }

    Component {
        id: placeholder
        Popup {
            id: popup
            signal dismissed()
            modal: true
            width: 400
            padding: Theme.spacingXXLarge
            closePolicy: Popup.CloseOnEscape
            onClosed: dismissed()
            // Placed once when shown; a binding on its own size would loop.
            onAboutToShow: {
                x = Math.round((parent.width - width) / 2)
                y = Math.round((parent.height - height) / 3)
            }
            background: Rectangle {
                radius: Theme.radiusCard
                color: Theme.contentBackground
                border.color: Theme.separator
            }
            contentItem: ColumnLayout {
                spacing: Theme.spacingLarge
                PlainText {
                    Layout.fillWidth: true
                    text: "Revisão"
                    font: Theme.title3
                    color: Theme.primary
                }
                PlainText {
                    Layout.fillWidth: true
                    text: "A revisão da limpeza ainda não está disponível nesta versão."
                    font: Theme.body
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                }
                IconButton {
                    Layout.alignment: Qt.AlignRight
                    text: "Fechar"
                    onClicked: popup.close()
                }
            }
        }
    }

    Component.onCompleted: if (root.shell.showsReview) rebuild()
}
