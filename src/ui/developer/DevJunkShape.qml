import QtQuick
import QtQuick.Shapes

// A rectangle whose top corners and bottom corners have radii of their own
// (the group header rounds its bottom only while closed, the last row only
// its bottom), filled, with an optional 1-point border inside the edge.
Shape {
    id: root

    property real topRadius: 0
    property real bottomRadius: 0
    property color fillColor: "transparent"
    property color borderColor: "transparent"

    function outline(inset) {
        const w = width - 2 * inset, h = height - 2 * inset;
        const t = Math.max(0, Math.min(topRadius - inset, w / 2, h / 2));
        const b = Math.max(0, Math.min(bottomRadius - inset, w / 2, h / 2));
        const x = inset, y = inset;
        return "M " + (x + t) + " " + y
            + " H " + (x + w - t) + " A " + t + " " + t + " 0 0 1 " + (x + w) + " " + (y + t)
            + " V " + (y + h - b) + " A " + b + " " + b + " 0 0 1 " + (x + w - b) + " " + (y + h)
            + " H " + (x + b) + " A " + b + " " + b + " 0 0 1 " + x + " " + (y + h - b)
            + " V " + (y + t) + " A " + t + " " + t + " 0 0 1 " + (x + t) + " " + y + " Z";
    }

    antialiasing: true

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillColor: root.fillColor
        PathSvg { path: root.outline(0) }
    }
    ShapePath {
        strokeWidth: root.borderColor.a > 0 ? 1 : -1
        strokeColor: root.borderColor
        fillColor: "transparent"
        PathSvg { path: root.outline(0.5) }
    }
}
