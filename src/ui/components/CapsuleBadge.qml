import QtQuick
import Tidvane

// A short text on a capsule of its tint at a low opacity, the text in the tint.
Rectangle {
    id: root

    property string text
    property color tint: Theme.blue
    property real fillOpacity: 0.14
    property font font: Theme.badge
    property real horizontalPadding: Theme.spacingSmall + 2
    property real verticalPadding: Theme.spacingTiny

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    radius: height / 2
    color: Qt.alpha(tint, fillOpacity)

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    PlainText {
        id: label
        anchors.centerIn: parent
        text: root.text
        font: root.font
        color: root.tint
        Accessible.ignored: true
    }
}
