import QtQuick
import QtQuick.Layouts
import Tidvane

// The local Docker engine: its images used by no container and its old
// build caches, each sent to the review sheet.
RowLayout {
    id: root

    required property DevJunkModel viewModel

    Icon {
        symbol: "shippingbox.and.arrow.backward.fill"
        size: Theme.subheadline.pixelSize + 3
        color: Theme.primary
    }
    PlainText {
        text: "Docker Engine Local"
        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
        color: Theme.primary
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    IconButton {
        objectName: "dockerImagesButton"
        text: root.viewModel.dockerImagesTitle
        controlSize: "small"
        enabled: root.viewModel.dockerImagesEnabled
        onClicked: root.viewModel.reviewDockerImages()
    }
    IconButton {
        objectName: "dockerCacheButton"
        text: "Limpar cache de builds Docker"
        controlSize: "small"
        enabled: root.viewModel.dockerCacheEnabled
        onClicked: root.viewModel.reviewDockerCache()
    }
}
