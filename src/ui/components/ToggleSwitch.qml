import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// An on/off switch with its title after it, in the small or regular control
// size. Bind `checked` and handle `toggled`; the accessible Toggle and Press
// actions emit it as a click does.
Switch {
    id: control

    // What a click does. Qt's own accessible actions flip the switch without
    // a signal, so the model would not hear it.
    function activate() {
        if (!enabled)
            return
        // toggle() keeps the binding of `checked` to the model.
        toggle()
        toggled()
        clicked()
    }

    // "small" or "regular".
    property string controlSize: "regular"

    readonly property bool small: controlSize === "small"

    font: small ? Theme.controlSmall : Theme.controlRegular
    padding: 0
    spacing: Theme.spacingSmall + 2
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    // A layout never squeezes the title.
    Layout.minimumWidth: implicitWidth

    Accessible.name: text
    Accessible.checked: checked
    Accessible.onToggleAction: activate()
    Accessible.onPressAction: activate()
    // A key held on it presses it once: the repeats of a held Space are not
    // presses (each of Qt's would be another click).
    Keys.onPressed: event => { if (event.isAutoRepeat) event.accepted = true }
    Keys.onReleased: event => { if (event.isAutoRepeat) event.accepted = true }

    indicator: Rectangle {
        implicitWidth: control.small ? 26 : 32
        implicitHeight: control.small ? 15 : 18
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.blue : Theme.controlFill
        border.width: control.checked ? 0 : 1
        border.color: Theme.separator

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: Theme.onAccent
            border.width: 1
            border.color: Qt.alpha(Theme.shadow, 0.12)
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: PlainText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: Theme.primary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    FocusRing { targetRadius: Theme.radiusSmall }
}
