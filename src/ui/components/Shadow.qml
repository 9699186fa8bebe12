import QtQuick
import Tidvane

// A soft shadow under the item it sits in, drawn from one small nine-patch
// image (no shader effects: the software renderer draws it as is). Put it as
// the first child of a card: `Rectangle { id: card; Shadow {} ... }`.
BorderImage {
    // How far the shadow reaches beyond the item, and how far it drops.
    property int spread: 12
    property int drop: 2

    z: -1
    anchors.fill: parent
    anchors.leftMargin: -spread
    anchors.rightMargin: -spread
    anchors.topMargin: -spread + drop
    anchors.bottomMargin: -spread - drop
    source: Qt.resolvedUrl("shadow.png")
    border { left: 16; top: 16; right: 16; bottom: 16 }
    opacity: Theme.dark ? 0.55 : 0.16
    smooth: true
}
