import QtQuick
import QtQuick.Shapes
import Tidvane

// One arc of the ring chart, with butt ends, on its ring's circle; under the
// pointer it grows wider, turns opaque and glows (a wider translucent arc
// behind it). An arc of zero length draws nothing.
Shape {
    id: arc

    required property real startDegrees
    required property real sweepDegrees
    required property real radius
    required property string colorName
    required property real strokeOpacity
    required property real strokeWidth
    required property real glowWidth
    required property real glowOpacity
    required property bool hovered
    required property string spokenText

    readonly property color tint: Theme[colorName]
    property real drawnWidth: strokeWidth
    property real drawnOpacity: strokeOpacity
    property real drawnGlow: glowOpacity

    visible: sweepDegrees > 0
    // Read as an item of the list the ring draws.
    Accessible.role: Accessible.ListItem
    Accessible.name: spokenText
    antialiasing: true

    Behavior on drawnWidth { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    Behavior on drawnOpacity { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    Behavior on drawnGlow { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }

    ShapePath {
        strokeColor: Qt.alpha(arc.tint, arc.drawnGlow)
        strokeWidth: arc.glowWidth
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        PathAngleArc {
            centerX: arc.width / 2
            centerY: arc.height / 2
            radiusX: arc.radius
            radiusY: arc.radius
            startAngle: arc.startDegrees
            sweepAngle: arc.sweepDegrees
        }
    }
    ShapePath {
        strokeColor: Qt.alpha(arc.tint, arc.drawnOpacity)
        strokeWidth: arc.drawnWidth
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        joinStyle: ShapePath.MiterJoin
        miterLimit: 10
        PathAngleArc {
            centerX: arc.width / 2
            centerY: arc.height / 2
            radiusX: arc.radius
            radiusY: arc.radius
            startAngle: arc.startDegrees
            sweepAngle: arc.sweepDegrees
        }
    }
}
