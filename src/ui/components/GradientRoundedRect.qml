import QtQuick
import QtQuick.Shapes

// A rounded rectangle filled with a gradient running from its top-leading to
// its bottom-trailing corner; with `ringWidth` above 0 only a ring of that
// width along the inside of the edge is filled (a border drawn inside the shape).
Shape {
    id: root

    property real radius: 0
    property real ringWidth: 0
    property color startColor: "transparent"
    property color endColor: "transparent"

    function roundedRect(x, y, w, h, r) {
        const q = Math.max(0, Math.min(r, w / 2, h / 2));
        return "M " + (x + q) + " " + y
            + " H " + (x + w - q) + " A " + q + " " + q + " 0 0 1 " + (x + w) + " " + (y + q)
            + " V " + (y + h - q) + " A " + q + " " + q + " 0 0 1 " + (x + w - q) + " " + (y + h)
            + " H " + (x + q) + " A " + q + " " + q + " 0 0 1 " + x + " " + (y + h - q)
            + " V " + (y + q) + " A " + q + " " + q + " 0 0 1 " + (x + q) + " " + y + " Z ";
    }

    antialiasing: true

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: root.width
            y2: root.height
            GradientStop { position: 0; color: root.startColor }
            GradientStop { position: 1; color: root.endColor }
        }
        PathSvg {
            path: {
                const outer = root.roundedRect(0, 0, root.width, root.height, root.radius);
                if (root.ringWidth <= 0) return outer;
                const inset = root.ringWidth;
                return outer + root.roundedRect(inset, inset, root.width - 2 * inset, root.height - 2 * inset,
                                                root.radius - inset);
            }
        }
    }
}
