import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The modal sheet in which one cleanup request is reviewed and confirmed,
// then its outcome shown. It takes the scanner's current request when made;
// the shell opens it and, on `dismissed`, sets the request back to none.
Popup {
    id: sheet

    signal dismissed()

    readonly property ReviewSheetModel reviewModel: model

    // Every way out passes here: nothing closes while a cleanup runs.
    function dismissSheet() {
        if (!model.cleaning) sheet.close()
    }

    modal: true
    focus: true
    width: 800
    height: 640
    padding: 22
    anchors.centerIn: parent
    closePolicy: model.cleaning ? Popup.NoAutoClose : Popup.CloseOnEscape
    onClosed: sheet.dismissed()
    onOpened: if (!model.hasOutcome) content.takeFocus()

    background: Rectangle {
        radius: Theme.radiusCard
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.separator
    }

    ReviewSheetModel {
        id: model
        onCloseRequested: sheet.dismissSheet()
    }

    // The sheet's frame is what a screen reader announces as it opens: named
    // by what is reviewed, not a nameless dialog.
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "Accessible.name"
        value: "Revisão: " + model.title
    }
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "Accessible.description"
        value: model.hasOutcome ? "" : model.spokenTotal
    }

    contentItem: Item {
        ReviewContent {
            id: content
            anchors.fill: parent
            visible: !model.hasOutcome
            reviewModel: model
            onCancelled: sheet.dismissSheet()
        }
        ReviewOutcomeView {
            anchors.fill: parent
            visible: model.hasOutcome
            reviewModel: model
            onDone: sheet.dismissSheet()
        }
    }

    // Return is the default button of whichever view shows, while the focus
    // is on no button: a focused button takes Return itself (ButtonKeys), so
    // the key never confirms in place of "Desmarcar tudo" or "Desfazer". Nor
    // does it from the search field, where it would take the ticked items the
    // search hides along with the ones shown: there Return does nothing.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened && !(sheet.contentItem.Window.activeFocusItem instanceof TextInput)
        onActivated: {
            if (model.hasOutcome) {
                sheet.dismissSheet()
            } else if (!model.usesHoldButton && model.confirmEnabled) {
                model.perform()
            }
        }
    }
}
