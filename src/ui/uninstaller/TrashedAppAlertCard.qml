import QtQuick
import QtQuick.Layouts
import Tidvane

// An app the user moved to the Trash whose files stayed in the Library, with
// a button that opens the review of those files.
GlassCard {
    id: card

    required property string alertId
    required property string title
    required property string detail
    required property string buttonTitle

    signal cleanClicked()

    objectName: "trashedAppAlert"
    padding: Theme.spacingLarge
    cornerRadius: Theme.radiusLarge

    RowLayout {
        width: parent.width
        spacing: Theme.spacingLarge

        Icon {
            symbol: "bell.badge.fill"
            size: Theme.title3.pixelSize + 3
            color: Theme.orange
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: Theme.spacingTiny
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            PlainText {
                text: card.title
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
                color: Theme.primary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            PlainText {
                text: card.detail
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        IconButton {
            objectName: "cleanAlertButton"
            text: card.buttonTitle
            symbol: "sparkles"
            buttonStyle: "prominent"
            tint: Theme.orange
            font: Theme.caption
            titleWeight: Font.DemiBold
            onClicked: card.cleanClicked()
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
