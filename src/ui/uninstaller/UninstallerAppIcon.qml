import QtQuick
import QtQuick.Controls.impl
import Tidvane

// An application's icon: the desktop icon theme's generic application icon,
// or the app symbol on a tile where the theme has none.
Item {
    id: root

    property real size: Theme.appRowIcon

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    IconImage {
        id: themed
        anchors.fill: parent
        name: "application-x-executable"
        sourceSize: Qt.size(root.size * 2, root.size * 2)
        visible: status === Image.Ready
    }
    Rectangle {
        anchors.fill: parent
        visible: !themed.visible
        radius: root.size / 4
        color: Qt.alpha(Theme.red, 0.14)
        Icon {
            anchors.centerIn: parent
            symbol: "app.fill"
            size: root.size * 0.55
            color: Theme.red
        }
    }
}
