import QtQuick
import QtQuick.Layouts
import Tidvane

// Installs every update that is not ignored, one after the other.
GlassCard {
    id: card

    required property AppUpdaterModel model

    padding: 14
    cornerRadius: 14

    RowLayout {
        width: parent.width
        spacing: Theme.spacingMedium

        Icon {
            symbol: "arrow.down.circle.fill"
            size: Theme.title2.pixelSize + 4
            color: Theme.green
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            PlainText {
                text: card.model.updateAllTitle
                font: Qt.font({ family: Theme.subheadline.family, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
                color: Theme.primary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            PlainText {
                text: "Instala as atualizações do Flatpak automaticamente."
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        IconButton {
            objectName: "updateAllButton"
            text: card.model.updateAllButtonText
            symbol: "bolt.fill"
            buttonStyle: "prominent"
            tint: Theme.green
            titleWeight: Font.DemiBold
            horizontalPadding: 12
            verticalPadding: 6
            enabled: card.model.updateAllEnabled
            Layout.alignment: Qt.AlignVCenter
            onClicked: card.model.installAll()
        }
    }
}
