import QtQuick
import QtQuick.Shapes
import Tidvane

// The folder as two rings: one arc per item inside, one per item of an item
// outside, over two faint tracks, and the folder (or the node under the
// pointer) in the middle. The arcs are the chart model's; where the pointer
// is and what a click hits is decided there too, by one hit test over the
// same arcs, so a gap, the hole and an invisible arc never react.
Item {
    id: root

    required property DiskMapRingChartModel chart

    objectName: "diskMapRingChart"
    // A screen reader reads the ring as the list of its arcs.
    Accessible.role: Accessible.List
    Accessible.name: "Anel de " + chart.rootName + " · " + chart.totalText
    width: chart.side
    height: chart.side

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Qt.alpha(Theme.primary, 0.06)
            strokeWidth: root.chart.innerTrackWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: root.chart.innerRadius
                radiusY: root.chart.innerRadius
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: Qt.alpha(Theme.primary, 0.04)
            strokeWidth: root.chart.outerTrackWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: root.chart.outerRadius
                radiusY: root.chart.outerRadius
                startAngle: 0
                sweepAngle: 360
            }
        }
    }

    Repeater {
        model: root.chart.arcs
        delegate: DiskMapRingArc {
            width: root.width
            height: root.height
        }
    }

    DiskMapRingCentre {
        chart: root.chart
        anchors.centerIn: parent
    }

    HoverHandler {
        id: pointer
        onPointChanged: {
            if (pointer.hovered)
                root.chart.pointerMoved(pointer.point.position.x, pointer.point.position.y)
        }
        onHoveredChanged: {
            if (!pointer.hovered)
                root.chart.pointerLeft()
        }
    }

    TapHandler {
        id: tap
        onTapped: root.chart.tapped(tap.point.position.x, tap.point.position.y)
    }
}
