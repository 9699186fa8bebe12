import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Confirms an irreversible action only after it has been held for
// `holdDuration` seconds; letting go earlier cancels and the bar slides back.
// Assistive technologies get an alert instead of the hold. `confirmed` is
// emitted once per completed hold and once per confirmation in the alert.
// With the keyboard focus on it, Space or Enter held down is the pointer held
// down: the same duration, progress and release. Only the first press of a
// held key counts; the key's repeats (marked as such or not) continue it and
// never start another hold, so a key kept down after a completed hold
// confirms nothing more until it is let go. While a screen reader listens,
// Return and Enter open the alert instead, as the button's hint promises.
Item {
    id: root

    required property string title
    required property string symbol
    required property real holdDuration
    required property bool isDisabled
    // For the alert of assistive technologies: what the confirmation
    // removes, and the confirming button's action. The title when empty.
    property string subject: ""
    property string confirmTitle: "Apagar permanentemente"

    signal confirmed()

    readonly property bool isPressing: hold.isPressing
    readonly property real progress: hold.progress
    // The hold's rules, for tests and screenshots that drive it directly.
    readonly property alias controller: hold

    implicitWidth: Theme.holdButtonWidth
    implicitHeight: Theme.holdButtonHeight
    width: Theme.holdButtonWidth
    height: Theme.holdButtonHeight
    enabled: !isDisabled
    activeFocusOnTab: true

    function isHoldKey(key) {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter
    }

    // A window's default action on Return never takes the key from the hold.
    // The controller takes the hold keys themselves: it needs their timestamps.
    Keys.onShortcutOverride: event => event.accepted = isHoldKey(event.key)
    Component.onCompleted: hold.watchKeys(root)
    onActiveFocusChanged: if (!activeFocus) hold.keyFocusLost()

    HoldToConfirmController {
        id: hold
        objectName: "holdController"
        title: root.title
        subject: root.subject
        holdDuration: root.holdDuration
        isDisabled: root.isDisabled
        onConfirmed: root.confirmed()
    }

    onVisibleChanged: if (!visible) hold.disappear()
    Component.onDestruction: hold.disappear()

    Accessible.role: Accessible.Button
    // One name throughout: how far a hold has come is the button's value,
    // and a tap let go too early tells the tooltip's text as the button's
    // description, each a single change of the focused button.
    Accessible.name: root.title
    Accessible.description: hold.needsHoldHint ? hold.holdHint : "Abre uma confirmação de exclusão permanente"
    AccessibleValue.current: hold.spokenProgress
    AccessibleValue.minimum: 0
    AccessibleValue.maximum: 100
    AccessibleValue.step: 10
    Accessible.onPressAction: hold.accessibilityPress()

    // Let go too early: says that the button must be held.
    ToolTip.text: hold.holdHint
    ToolTip.visible: hold.needsHoldHint && (activeFocus || mouseArea.containsMouse)

    Rectangle {
        id: track
        anchors.fill: parent
        radius: Theme.radiusControl
        color: Qt.alpha(root.isDisabled ? Theme.gray : Theme.red, 0.18)
        Accessible.ignored: true
    }

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.width * hold.progress
        visible: width > 0
        radius: Theme.radiusControl
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.red }
            GradientStop { position: 1; color: Theme.orange }
        }
        Accessible.ignored: true

        Behavior on width {
            NumberAnimation {
                duration: hold.isSlidingBack ? 200 : 50
                easing.type: hold.isSlidingBack ? Easing.OutQuad : Easing.Linear
            }
        }
    }

    RowLayout {
        id: label
        readonly property color color: hold.isPressing ? Theme.textOn(Theme.red)
                                     : root.isDisabled ? Theme.secondary : Theme.red
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 32)
        spacing: Theme.spacingMedium
        Accessible.ignored: true

        Icon {
            symbol: root.symbol
            size: Theme.holdCaption.pixelSize + 2
            color: label.color
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true
        }
        PlainText {
            text: hold.caption
            font: Theme.holdCaption
            color: label.color
            maximumLineCount: 1
            elide: Text.ElideRight
            // Shrinks to 80 % of its size before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(Theme.holdCaption.pixelSize * 0.8)
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusControl
        color: "transparent"
        border.width: 1
        border.color: Qt.alpha(root.isDisabled ? Theme.gray : Theme.red, root.isDisabled ? 0.25 : 0.45)
        Accessible.ignored: true
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        Accessible.ignored: true
        onPressed: hold.pointerChanged()
        onPositionChanged: if (pressed) hold.pointerChanged()
        onReleased: hold.pointerReleased()
        onCanceled: hold.pointerReleased()
    }

    FocusRing { targetRadius: Theme.radiusControl }

    ConfirmationAlert {
        objectName: "holdConfirmationAlert"
        title: "Confirmar exclusão permanente"
        message: hold.confirmationMessage
        confirmText: root.confirmTitle
        shown: hold.showingAccessibleConfirmation
        onConfirmClicked: hold.confirmAlert()
        onCancelClicked: hold.cancelAlert()
        // The focus comes back where the reader left it, while the button
        // is still there to take it.
        onClosed: if (root.visible && root.enabled) root.forceActiveFocus(Qt.TabFocusReason)
    }
}
