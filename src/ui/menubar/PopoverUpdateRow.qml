import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// A newer version of the app, with its install button; it stays as long as
// the updater offers the update.
Rectangle {
    id: root

    required property MenuBarPopoverModel model

    implicitHeight: row.implicitHeight + 2 * Theme.spacingMedium
    radius: Theme.radiusMedium
    color: Qt.alpha(Theme.blue, 0.1)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spacingMedium
        spacing: 6

        Icon {
            symbol: "arrow.down.circle.fill"
            size: Theme.caption.pixelSize + 4
            color: Theme.blue
        }
        PlainText {
            Layout.fillWidth: true
            text: root.model.updateText
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
            color: Theme.primary
            elide: Text.ElideRight
        }
        IconButton {
            objectName: "installUpdateButton"
            text: "Instalar"
            controlSize: "small"
            enabled: root.model.canInstallUpdate
            onClicked: root.model.installUpdate()
        }
    }
}
