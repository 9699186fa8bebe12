import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// A newer version of the app is available; it goes away only when the
// updater clears it.
Rectangle {
    id: root

    required property MainShell shell

    implicitHeight: row.implicitHeight + 20
    color: Qt.alpha(Theme.blue, 0.08)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: Theme.spacingMedium

        Icon {
            symbol: "arrow.down.circle.fill"
            size: 18
            color: Theme.blue
        }
        PlainText {
            Layout.fillWidth: true
            text: root.shell.updateText
            font: Theme.callout
            color: Theme.primary
            elide: Text.ElideRight
        }
        IconButton {
            text: root.shell.updateButtonTitle
            enabled: root.shell.updateButtonEnabled
            onClicked: root.shell.installUpdate()
        }
    }
}
