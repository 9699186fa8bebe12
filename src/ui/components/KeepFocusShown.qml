import QtQuick
import Tidvane

// The keyboard focus always rests on something shown. When the control that
// held it goes away (the hold button of an emptied Trash, the button of a
// card that left, every control of a review sheet that closed), the focus
// would fall on a frame no screen reader names and the next Tab would start
// over at the window's first control: it moves to the first control of
// `area` instead (the section's screen). Focus that moves from one control
// to another, or into a popup, is left alone.
Item {
    id: keeper

    // Where the focus goes back to.
    required property Item area

    // The last control that held the focus (null once it is destroyed), and
    // whether any did: before the first, the focus is left where it starts.
    property Item held: null
    property bool heldOnce: false

    function isControl(item) {
        return item !== null && item.activeFocusOnTab && item.visible && item.enabled
    }

    // The first control of `item`'s tree in the order Tab visits it (the
    // order of the items among their parents' children), or null.
    function firstControl(item) {
        const from = item === undefined ? area : item
        if (!from || !from.visible || !from.enabled) return null
        if (from !== area && isControl(from)) return from
        for (let i = 0; i < from.children.length; ++i) {
            const found = firstControl(from.children[i])
            if (found) return found
        }
        return null
    }

    function check() {
        const window = keeper.Window.window
        if (!window || !area) return
        const focused = window.activeFocusItem
        if (isControl(focused)) {
            held = focused
            heldOnce = true
            return
        }
        if (!heldOnce) return
        // The control that held the focus is still on show: the focus went
        // somewhere on purpose (a list, a popup's frame).
        if (isControl(held)) return
        held = null
        const first = firstControl()
        if (first) first.forceActiveFocus(Qt.TabFocusReason)
    }

    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() { Qt.callLater(keeper.check) }
    }
    // A control that hides or turns inert may keep the focus a moment.
    readonly property bool heldShown: held !== null && held.visible && held.enabled
    onHeldShownChanged: Qt.callLater(keeper.check)
}
