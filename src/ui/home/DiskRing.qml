import QtQuick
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

    // A Canvas rather than a Shape: the software renderer draws a Shape that
    // has scrolled wholly out of a clipped view across the whole window.
    Canvas {
        id: canvas
        anchors.fill: parent
        Accessible.ignored: true

        readonly property color trackColor: Qt.alpha(Theme.primary, 0.08)
        readonly property color arcColor: ring.color
        readonly property real arc: ring.arc
        onTrackColorChanged: requestPaint()
        onArcColorChanged: requestPaint()
        onArcChanged: requestPaint()

        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.lineWidth = Theme.diskRingLine
            context.strokeStyle = trackColor
            context.lineCap = "butt"
            context.beginPath()
            context.arc(width / 2, height / 2, ring.radius, 0, 2 * Math.PI)
            context.stroke()
            context.strokeStyle = arcColor
            context.lineCap = "round"
            context.beginPath()
            context.arc(width / 2, height / 2, ring.radius, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * arc)
            context.stroke()
        }
    }

    PlainText {
        anchors.centerIn: parent
        text: ring.text
        font: Theme.diskRingNumber
        color: Theme.primary
        Accessible.ignored: true
    }
}
