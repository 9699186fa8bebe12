import QtQuick
import QtQuick.Controls.Basic
import Tidvane

// The card surface screens group their content on: a translucent fill with a
// soft shadow and a hairline whose strength fades from the top-leading corner.
// Its content is laid out by the caller inside the padding (`anchors.fill:
// parent` or `width: parent.width` on the one child).
Pane {
    id: card

    // The fill; one of Theme's materials.
    property color material: Theme.materialRegular
    property real cornerRadius: Theme.radiusCard

    padding: Theme.spacingXLarge

    background: Item {
        // Shadow: black at 8 %, about 10 px soft, 4 px down. Drawn as rings
        // outside the card so it never greys the translucent fill.
        Item {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            Repeater {
                model: 5
                Rectangle {
                    required property int index
                    anchors.fill: parent
                    anchors.margins: -2 * index
                    radius: card.cornerRadius + 2 * index
                    color: "transparent"
                    border.width: 2
                    border.color: Qt.rgba(0, 0, 0, 0.08 * (5 - index) / 10)
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: card.cornerRadius
            color: card.material
        }
        GradientRoundedRect {
            anchors.fill: parent
            radius: card.cornerRadius
            ringWidth: 1
            startColor: Qt.alpha(Theme.primary, 0.16)
            endColor: Qt.alpha(Theme.primary, 0.04)
        }
    }
}
