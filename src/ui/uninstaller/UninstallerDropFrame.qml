import QtQuick
import QtQuick.Shapes
import Tidvane

// The dashed red outline drawn over a screen while files are dragged over
// it; invisible otherwise. The line lies inside the item's bounds.
Shape {
    id: frame

    property bool shown: false

    readonly property real line: Theme.dropFrameLine
    readonly property real inset: line / 2
    readonly property real corner: Theme.dropFrameRadius - inset
    readonly property real rightEdge: width - inset
    readonly property real bottomEdge: height - inset

    antialiasing: true
    enabled: false

    ShapePath {
        strokeColor: frame.shown ? Theme.red : "transparent"
        strokeWidth: frame.line
        strokeStyle: ShapePath.DashLine
        // In line widths: dashes and gaps of 8.
        dashPattern: [8 / frame.line, 8 / frame.line]
        capStyle: ShapePath.FlatCap
        joinStyle: ShapePath.MiterJoin
        fillColor: "transparent"
        startX: frame.inset + frame.corner
        startY: frame.inset

        PathLine { x: frame.rightEdge - frame.corner; y: frame.inset }
        PathArc { x: frame.rightEdge; y: frame.inset + frame.corner; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.rightEdge; y: frame.bottomEdge - frame.corner }
        PathArc { x: frame.rightEdge - frame.corner; y: frame.bottomEdge; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.inset + frame.corner; y: frame.bottomEdge }
        PathArc { x: frame.inset; y: frame.bottomEdge - frame.corner; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.inset; y: frame.inset + frame.corner }
        PathArc { x: frame.inset + frame.corner; y: frame.inset; radiusX: frame.corner; radiusY: frame.corner }
    }
}
