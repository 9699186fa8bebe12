import QtQuick
import Tidvane

// The keyboard focus, drawn the same way around every focusable control: a
// ring just outside the control's edge. A control of Qt Quick Controls shows
// it only for focus that came from the keyboard (its `visualFocus`), so a
// click leaves no ring behind; any other item shows it while it has the
// active focus. Place it as a child of the control (or of the frame drawn
// around it, with `target` naming the control).
Rectangle {
    id: ring
    objectName: "focusRing"

    // The control whose focus is shown; the ring follows the parent's edge.
    property Item target: parent
    // The control's own corner radius, so the ring runs parallel to it.
    property real targetRadius: Theme.radiusMedium

    readonly property bool shown: target !== null && target.visible && target.enabled
                                  && (target.visualFocus !== undefined ? target.visualFocus : target.activeFocus)

    anchors.fill: parent
    anchors.margins: -(Theme.focusRingWidth + 1)
    radius: targetRadius + Theme.focusRingWidth + 1
    z: 1000
    visible: shown
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRing
    Accessible.ignored: true
}
