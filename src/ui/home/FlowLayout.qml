import QtQuick
import Tidvane

// Children in rows, left to right, wrapping when the next one would pass the
// width; each child keeps its implicit size. FlowArrangement does the sums.
Item {
    id: flow

    property real spacing: 8

    implicitWidth: natural.width
    implicitHeight: placed.height

    property var natural: ({ width: 0, height: 0 })
    property var placed: ({ width: 0, height: 0 })

    function relayout() {
        const items = [];
        for (let i = 0; i < children.length; ++i) {
            // A Repeater among the children has no size and takes no place.
            if (children[i].visible && children[i].implicitWidth > 0) items.push(children[i]);
        }
        const sizes = items.map(item => Qt.size(item.implicitWidth, item.implicitHeight));
        natural = FlowArrangement.arrange(0, sizes, spacing);
        const result = FlowArrangement.arrange(width > 0 ? width : 0, sizes, spacing);
        for (let i = 0; i < items.length; ++i) {
            items[i].x = result.points[i].x;
            items[i].y = result.points[i].y;
            items[i].width = items[i].implicitWidth;
            items[i].height = items[i].implicitHeight;
        }
        placed = result;
    }

    onWidthChanged: relayout()
    onChildrenChanged: Qt.callLater(relayout)
    onSpacingChanged: relayout()
    Component.onCompleted: relayout()
}
