import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The uninstaller section: the installed apps with what each left in the
// Library, searched and ordered, one of them in the detail pane with its
// uninstall review, the Trash watcher's alerts above, and a bundle dropped
// from the file manager inspected and selected. Nothing is removed here.
Item {
    id: root

    // The screen's own view model, for the shell's tests and screenshots.
    readonly property alias viewModel: uninstaller
    // A drag of files is over the screen: the dashed frame shows.
    property bool isDropTargeted: false
    // A short window gives its height to the apps.
    readonly property bool isShort: height < 640

    UninstallerModel { id: uninstaller }

    Component.onCompleted: uninstaller.appeared()
    onVisibleChanged: if (visible) uninstaller.appeared()

    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onContainsDragChanged: root.isDropTargeted = containsDrag
        onDropped: drop => {
            if (uninstaller.drop(drop.urls)) drop.accept(Qt.CopyAction);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        anchors.topMargin: root.isShort ? Theme.spacingLarge : Theme.spacingXXLarge
        anchors.bottomMargin: root.isShort ? Theme.spacingLarge : Theme.spacingXXLarge
        spacing: root.isShort ? Theme.spacingLarge : Theme.spacingXLarge

        MeasurementCoverageNotice {
            issues: uninstaller.issues
            Layout.fillWidth: true
        }

        ChannelHeaderView {
            channel: Navigation.Uninstaller
            trailingBadgeText: uninstaller.badgeText
            actionTitle: uninstaller.actionTitle
            isLoading: uninstaller.isScanning
            action: function() { uninstaller.rescan() }
            Layout.fillWidth: true
        }

        Column {
            id: alertColumn
            visible: alertRows.count > 0
            spacing: Theme.spacingXLarge
            Layout.fillWidth: true
            width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
            Repeater {
                id: alertRows
                model: uninstaller.alerts

                TrashedAppAlertCard {
                    width: alertColumn.width
                    onCleanClicked: uninstaller.cleanAlert(alertId)
                }
            }
        }

        UninstallerSearchBar {
            viewModel: uninstaller
            Layout.fillWidth: true
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyContentView {
                objectName: "busyView"
                visible: uninstaller.content === UninstallerModel.Loading
                anchors.centerIn: parent
                width: Math.min(parent.width, Theme.busyContentWidth)
                text: "Mapeando aplicativos instalados e os arquivos de cada um..."
            }

            RowLayout {
                visible: uninstaller.content === UninstallerModel.ListAndDetail
                anchors.fill: parent
                spacing: Theme.spacingLarge + 6

                // A small window leaves the detail most of the room.
                UninstallerAppList {
                    viewModel: uninstaller
                    compact: root.isShort
                    Layout.preferredWidth: Math.min(Theme.appListWidth, Math.round(parent.width * 0.4))
                    Layout.fillHeight: true
                }

                GlassCard {
                    padding: Theme.spacingLarge + 6
                    cornerRadius: Theme.appPanelRadius
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    UninstallerDetailPane {
                        viewModel: uninstaller
                        anchors.fill: parent
                    }
                }
            }
        }

        // The header's subtitle already tells of the drag and drop.
        SafetyNoticePill {
            objectName: "dropTip"
            visible: !root.isShort
            text: "Dica: Arraste um AppImage ou um atalho .desktop do gerenciador de arquivos para cá para inspecionar e desinstalar com todos os seus restos."
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
        }
    }

    UninstallerDropFrame {
        objectName: "dropFrame"
        anchors.fill: parent
        anchors.margins: Theme.spacingMedium
        shown: root.isDropTargeted
    }

    QuitAppConfirmation {
        objectName: "quitConfirmation"
        appName: uninstaller.quitConfirmationAppName
        shown: uninstaller.quitConfirmationShown
        onConfirmClicked: uninstaller.confirmQuit()
        onCancelClicked: uninstaller.cancelQuit()
    }
}
