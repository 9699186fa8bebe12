import QtQuick
import QtQuick.Layouts
import Tidvane

// Space held by apps that are open, by the process that holds it, with the
// button that shows or hides the blocked findings. Stays enabled while busy.
Rectangle {
    id: root

    required property DevJunkModel viewModel

    objectName: "blockedBanner"
    radius: 10
    color: Qt.alpha(Theme.blue, 0.07)
    implicitHeight: row.implicitHeight + 20

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Icon {
            symbol: "lock.fill"
            size: Theme.caption.pixelSize + 3
            color: Theme.blue
        }
        Text {
            objectName: "blockedBannerText"
            text: root.viewModel.bannerText
            textFormat: Text.StyledText
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        IconButton {
            objectName: "blockedBannerButton"
            text: root.viewModel.bannerButtonTitle
            controlSize: "small"
            onClicked: root.viewModel.toggleShowBlocked()
        }
    }
}
