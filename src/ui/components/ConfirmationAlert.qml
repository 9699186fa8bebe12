import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tidvane

// A modal alert with a cancel button and one confirming button, shown while
// `shown` is true. Either button, Escape or a click outside reports back;
// the owner then sets `shown` to false.
Dialog {
    id: alert

    property bool shown: false
    property string message
    property string cancelText: "Cancelar"
    property string confirmText
    // The confirming button is drawn as destructive (red).
    property bool destructive: true

    signal confirmClicked()
    signal cancelClicked()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 380
    modal: true
    // The alert takes the keyboard while open: nothing behind it keeps the
    // focus or a key held down (a hold button would go on filling).
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: Theme.spacingXLarge
    topPadding: Theme.spacingMedium

    // A screen reader hears an alert open, named by its title, and reads
    // its message with the button that takes the focus: Cancelar, so that
    // no key meant for what lay behind confirms anything.
    AccessibleAlert.description: message
    onOpened: cancelButton.forceActiveFocus(Qt.PopupFocusReason)

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    // Closed by Escape: the owner learns it as a cancellation.
    onClosed: if (shown) cancelClicked()

    background: Rectangle {
        color: Theme.contentBackground
        radius: Theme.radiusLarge
        border.width: 1
        border.color: Theme.separator
    }

    header: PlainText {
        text: alert.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font: Theme.headline
        color: Theme.primary
        wrapMode: Text.Wrap
        topPadding: Theme.spacingXLarge
        leftPadding: Theme.spacingXLarge
        rightPadding: Theme.spacingXLarge
    }

    contentItem: PlainText {
        text: alert.message
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: Theme.body
        color: Theme.secondary
        wrapMode: Text.Wrap
    }

    footer: RowLayout {
        spacing: Theme.spacingMedium
        Item { Layout.fillWidth: true }
        IconButton {
            id: cancelButton
            objectName: "alertCancelButton"
            text: alert.cancelText
            Accessible.description: alert.message
            Layout.bottomMargin: Theme.spacingXLarge
            onClicked: alert.cancelClicked()
        }
        IconButton {
            objectName: "alertConfirmButton"
            text: alert.confirmText
            buttonStyle: "prominent"
            tint: alert.destructive ? Theme.red : "transparent"
            Layout.rightMargin: Theme.spacingXLarge
            Layout.bottomMargin: Theme.spacingXLarge
            onClicked: alert.confirmClicked()
        }
    }
}
