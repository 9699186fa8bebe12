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
    readonly property real right: width - inset
    readonly property real bottom: height - inset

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

        PathLine { x: frame.right - frame.corner; y: frame.inset }
        PathArc { x: frame.right; y: frame.inset + frame.corner; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.right; y: frame.bottom - frame.corner }
        PathArc { x: frame.right - frame.corner; y: frame.bottom; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.inset + frame.corner; y: frame.bottom }
        PathArc { x: frame.inset; y: frame.bottom - frame.corner; radiusX: frame.corner; radiusY: frame.corner }
        PathLine { x: frame.inset; y: frame.inset + frame.corner }
        PathArc { x: frame.inset + frame.corner; y: frame.inset; radiusX: frame.corner; radiusY: frame.corner }
    }
}
