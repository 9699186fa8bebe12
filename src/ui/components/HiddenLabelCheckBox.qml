import QtQuick
import QtQuick.Controls.Basic
import Tidvane

// A checkbox drawn without its label; `text` still names it for assistive
// technologies ("Selecionar <name>"). Bind `checked` (or `checkState`) to the
// view model and handle `toggled` or `clicked`: the accessible Toggle and
// Press actions emit them as a click does, so the model hears every change,
// whatever made it.
CheckBox {
    id: control

    // What a click does. Qt's own accessible actions flip the box without a
    // signal, so the tick would change and the model would not.
    function activate() {
        if (!enabled)
            return
        const was = checkState
        // toggle() keeps the binding of `checked` to the model.
        toggle()
        if (checkState !== was)
            toggled()
        clicked()
    }

    padding: 0
    spacing: 0
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.45

    Accessible.name: text
    Accessible.checked: checkState === Qt.Checked
    Accessible.checkStateMixed: checkState === Qt.PartiallyChecked
    Accessible.onToggleAction: activate()
    Accessible.onPressAction: activate()
    // A key held on it presses it once: the repeats of a held Space are not
    // presses (each of Qt's would be another click).
    Keys.onPressed: event => { if (event.isAutoRepeat) event.accepted = true }
    Keys.onReleased: event => { if (event.isAutoRepeat) event.accepted = true }

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: Theme.radiusSmall - 1
        color: control.checkState !== Qt.Unchecked ? Theme.blue
             : control.down ? Qt.alpha(Theme.primary, 0.12) : Theme.contentBackground
        border.width: control.checkState === Qt.Unchecked ? 1 : 0
        border.color: control.down ? Theme.secondary : Theme.tertiary

        Icon {
            anchors.centerIn: parent
            visible: control.checkState !== Qt.Unchecked
            symbol: control.checkState === Qt.PartiallyChecked ? "minus" : "checkmark"
            size: 14
            color: Theme.textOn(Theme.blue)
        }
    }

    contentItem: Item {
        implicitWidth: 0
        implicitHeight: 0
    }

    FocusRing { targetRadius: Theme.radiusSmall - 1 }
}
