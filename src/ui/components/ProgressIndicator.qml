import QtQuick
import QtQuick.Controls.Basic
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

        // A canvas rather than a Qt Quick shape: the software scene graph
        // paints a shape that lies wholly outside its clip without any clip,
        // so a spinner in a row scrolled out of a list would show over what
        // surrounds the list.
        Canvas {
            id: arc
            anchors.fill: parent
            antialiasing: true
            visible: control.running
            readonly property color strokeColor: control.color
            readonly property real lineWidth: Math.max(1.5, control.diameter / 9)
            onStrokeColorChanged: requestPaint()
            onLineWidthChanged: requestPaint()
            onPaint: {
                const context = getContext("2d");
                context.reset();
                context.strokeStyle = arc.strokeColor;
                context.lineWidth = arc.lineWidth;
                context.lineCap = "round";
                context.beginPath();
                context.arc(width / 2, height / 2, Math.max(0, Math.min(width, height) / 2 - control.diameter / 9),
                            0, 1.5 * Math.PI, false);
                context.stroke();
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
