import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The available update: its version and title, its size, its notes, the
// download's progress and the buttons that install it or show its page.
SettingsCard {
    id: root

    required property SettingsViewModel model

    spacing: 10

    RowLayout {
        Layout.fillWidth: true

        Icon {
            symbol: "arrow.down.circle.fill"
            size: Theme.title3.pixelSize + 4
            color: Theme.green
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: Theme.spacingTiny
            Layout.fillWidth: true

            PlainText {
                objectName: "updateHeadline"
                text: root.model.updateHeadline
                font: Theme.headline
                color: Theme.green
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainText {
                text: root.model.updateTitle
                font: Theme.caption
                color: Theme.secondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        PlainText {
            objectName: "updateSize"
            visible: root.model.updateSizeText !== ""
            text: root.model.updateSizeText
            font: Theme.captionMono
            color: Theme.secondary
            Layout.alignment: Qt.AlignVCenter
        }
    }

    Rectangle {
        objectName: "releaseNotes"
        visible: root.model.releaseNotes !== ""
        color: Qt.alpha(Theme.primary, 0.04)
        radius: Theme.radiusMedium
        implicitHeight: Theme.releaseNotesHeight
        Layout.fillWidth: true

        ScrollView {
            id: notes
            anchors.fill: parent
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            clip: true

            PlainText {
                width: notes.availableWidth
                padding: 8
                text: root.model.releaseNotes
                font: Theme.captionMono
                color: Theme.primary
                wrapMode: Text.Wrap
            }
        }
    }

    ColumnLayout {
        objectName: "downloadProgress"
        visible: root.model.isDownloading
        spacing: Theme.spacingSmall
        Layout.fillWidth: true

        ProgressBar {
            id: bar
            from: 0
            to: 1
            value: root.model.downloadProgress
            Layout.fillWidth: true
            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Theme.controlFill
            }
            contentItem: Item {
                implicitHeight: 6
                Rectangle {
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: Theme.green
                }
            }
        }
        PlainText {
            objectName: "downloadText"
            text: root.model.downloadText
            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption2.pixelSize })
            color: Theme.secondary
        }
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        IconButton {
            objectName: "installButton"
            buttonStyle: "prominent"
            tint: Theme.green
            symbol: "bolt.fill"
            titleWeight: Font.DemiBold
            text: root.model.installTitle
            enabled: root.model.installEnabled
            onClicked: root.model.installUpdate()
        }
        IconButton {
            objectName: "updatePageButton"
            text: "Ver página de downloads"
            onClicked: root.model.openUpdatePage()
        }
        Item { Layout.fillWidth: true }
    }
}
