import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// The tray popover's content, top to bottom: monitoring, an update of the
// app, the disk card, the three actions, the live readings, the apps using
// the most memory, and the links to the settings and to quit. The popover
// keeps nothing of its own: every value comes from its model.
FocusScope {
    id: root
    objectName: "menuBarPopoverView"

    readonly property int contentWidth: 320
    readonly property int padding: 14
    readonly property MenuBarPopoverModel model: popoverModel

    signal windowRequested()
    signal settingsRequested()
    signal applicationQuitRequested()

    implicitWidth: contentWidth
    implicitHeight: column.implicitHeight + 2 * padding

    MenuBarPopoverModel {
        id: popoverModel
        onWindowRequested: root.windowRequested()
        onSettingsRequested: root.settingsRequested()
        onApplicationQuitRequested: root.applicationQuitRequested()
    }

    ColumnLayout {
        id: column
        x: root.padding
        y: root.padding
        width: root.contentWidth - 2 * root.padding
        spacing: Theme.spacingLarge

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSmall + 2
            Icon {
                symbol: "sparkles"
                size: Theme.headline.pixelSize + 2
                color: Theme.primary
            }
            PlainText {
                text: "Tidvane"
                font: Theme.headline
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
            CapsuleBadge {
                objectName: "monitoringBadge"
                text: popoverModel.monitoringText
                tint: popoverModel.monitoring ? Theme.green : Theme.secondary
                fillOpacity: 0.18
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption2.pixelSize, weight: Font.DemiBold })
                horizontalPadding: 7
                verticalPadding: 2
            }
        }

        PopoverUpdateRow {
            model: popoverModel
            visible: popoverModel.showsUpdate
            Layout.fillWidth: true
        }

        PopoverDiskCard {
            model: popoverModel
            Layout.fillWidth: true
        }

        PopoverActionRow {
            model: popoverModel
            Layout.fillWidth: true
        }

        PopoverReadings {
            model: popoverModel
            Layout.fillWidth: true
        }

        PopoverMemoryUsers {
            id: memoryUsers
            model: popoverModel
            visible: memoryUsers.count > 0
            Layout.fillWidth: true
        }

        PlainText {
            objectName: "quitNotice"
            visible: text.length > 0
            text: popoverModel.quitNotice
            font: Theme.caption
            color: Theme.secondary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.separator
        }

        RowLayout {
            Layout.fillWidth: true
            IconButton {
                objectName: "settingsButton"
                buttonStyle: "borderless"
                text: "Ajustes"
                symbol: "gearshape"
                font: Theme.caption
                enabled: popoverModel.settingsAvailable
                onClicked: popoverModel.openSettings()
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "quitButton"
                buttonStyle: "borderless"
                text: "Sair"
                font: Theme.caption
                onClicked: popoverModel.quitTidvane()
            }
        }
    }

    // Narrower than the alert's own width: the popover is only 320 wide.
    QuitAppConfirmation {
        objectName: "quitConfirmation"
        width: root.contentWidth - 2 * root.padding
        appName: popoverModel.quitAppName
        shown: popoverModel.showsQuitConfirmation
        onConfirmClicked: popoverModel.confirmQuit()
        onCancelClicked: popoverModel.cancelQuit()
    }
}
