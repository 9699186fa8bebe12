import QtQuick
import QtQuick.Shapes
import Tidvane

// How full the disk is: a faint full circle, the used arc from the top
// clockwise with round ends, and the rounded percentage in the middle.
Item {
    id: ring

    // 0.01 to 1, already held to that range by the view model.
    required property real arc
    required property color color
    required property string text
    required property string accessibleName

    implicitWidth: Theme.diskRing
    implicitHeight: Theme.diskRing

    Accessible.role: Accessible.Indicator
    Accessible.name: accessibleName

    readonly property real radius: (Math.min(width, height) - Theme.diskRingLine) / 2

    Shape {
        anchors.fill: parent
        Accessible.ignored: true

        ShapePath {
            strokeColor: Qt.alpha(Theme.primary, 0.08)
            strokeWidth: Theme.diskRingLine
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: ring.color
            strokeWidth: Theme.diskRingLine
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -90
                sweepAngle: 360 * ring.arc
            }
        }
    }

    Text {
        anchors.centerIn: parent
        text: ring.text
        font: Theme.diskRingNumber
        color: Theme.primary
        Accessible.ignored: true
    }
}
