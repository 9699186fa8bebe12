import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Tidvane

// An indeterminate spinner in one of the control sizes.
BusyIndicator {
    id: control

    // "small", "regular" or "large".
    property string controlSize: "regular"
    property color color: Theme.secondary

    readonly property real diameter: controlSize === "small" ? Theme.spinnerSmall
                                   : controlSize === "large" ? Theme.spinnerLarge : Theme.spinnerRegular

    padding: 0
    implicitWidth: diameter
    implicitHeight: diameter

    contentItem: Item {
        implicitWidth: control.diameter
        implicitHeight: control.diameter

        Shape {
            id: arc
            anchors.fill: parent
            antialiasing: true
            visible: control.running
            ShapePath {
                strokeColor: control.color
                strokeWidth: Math.max(1.5, control.diameter / 9)
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: arc.width / 2
                    centerY: arc.height / 2
                    radiusX: arc.width / 2 - control.diameter / 9
                    radiusY: arc.height / 2 - control.diameter / 9
                    startAngle: 0
                    sweepAngle: 270
                }
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: control.running && control.visible
            }
        }
    }
}
