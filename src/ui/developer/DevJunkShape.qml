import QtQuick
import Tidvane

// A rectangle whose top corners and bottom corners have radii of their own
// (the group header rounds its bottom only while closed, the last row only
// its bottom), filled, with an optional 1-point border inside the edge.
Item {
    id: root

    property real topRadius: 0
    property real bottomRadius: 0
    property color fillColor: "transparent"
    property color borderColor: "transparent"

    GradientRoundedRect {
        anchors.fill: parent
        radius: root.topRadius
        bottomRadius: root.bottomRadius
        startColor: root.fillColor
        endColor: root.fillColor
    }
    GradientRoundedRect {
        anchors.fill: parent
        visible: root.borderColor.a > 0
        radius: root.topRadius
        bottomRadius: root.bottomRadius
        ringWidth: 1
        startColor: root.borderColor
        endColor: root.borderColor
    }
}
