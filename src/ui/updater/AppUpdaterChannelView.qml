import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The app updater section: updates of other apps found through Flatpak (and
// the other sources, where a system has them), to ignore, reactivate or install. Each
// time it is shown it checks, unless a list is known or a check runs.
Item {
    id: root

    AppUpdaterModel {
        id: updaterModel
    }

    Component.onCompleted: if (visible) updaterModel.appeared()
    onVisibleChanged: if (visible) updaterModel.appeared()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        ChannelHeaderView {
            channel: Navigation.AppUpdater
            trailingBadgeText: updaterModel.badgeText
            actionTitle: updaterModel.actionTitle
            isLoading: updaterModel.isLoading
            action: function() { updaterModel.scanForUpdates() }
            Layout.fillWidth: true
        }

        AppUpdateAllCard {
            visible: updaterModel.showsUpdateAll
            model: updaterModel
            Layout.fillWidth: true
        }

        // Updates other sources found are listed; a source that failed says so.
        RowLayout {
            objectName: "checkFailureNotice"
            visible: updaterModel.mainArea === AppUpdaterModel.List && updaterModel.checkFailureText !== ""
            spacing: Theme.spacingMedium
            Layout.fillWidth: true
            Icon {
                symbol: "exclamationmark.triangle.fill"
                size: Theme.caption.pixelSize + 4
                color: Theme.orange
                Accessible.ignored: true
            }
            PlainText {
                text: updaterModel.checkFailureText
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "busyView"
                visible: updaterModel.mainArea === AppUpdaterModel.Busy
                anchors.centerIn: parent
                width: Math.min(parent.width, 520)
                spacing: 12
                ProgressIndicator {
                    controlSize: "large"
                    running: parent.visible
                    Layout.alignment: Qt.AlignHCenter
                }
                PlainText {
                    text: "Consultando atualizações no Flatpak..."
                    font: Theme.subheadline
                    color: Theme.secondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            ListView {
                id: updateList
                objectName: "appList"
                visible: updaterModel.mainArea === AppUpdaterModel.List
                anchors.fill: parent
                clip: true
                spacing: 10
                topMargin: 4
                bottomMargin: 4
                model: updaterModel.apps
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                KeepFocusInView { flickable: updateList }

                delegate: AppUpdateCard {
                    width: ListView.view.width
                    updater: updaterModel
                }
            }

            EmptyContentView {
                objectName: "emptyView"
                visible: updaterModel.mainArea === AppUpdaterModel.Empty
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                symbol: "checkmark.seal.fill"
                title: "Tudo em dia!"
                description: "Nenhum aplicativo tem versão mais nova pendente no Flatpak."
            }

            EmptyContentView {
                objectName: "noSourcesView"
                visible: updaterModel.mainArea === AppUpdaterModel.NoSources
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                symbol: "info.circle"
                title: "Nenhuma fonte de atualização"
                description: "O Flatpak não está instalado e nenhum aplicativo traz uma fonte de atualização que possa ser consultada. AppImages não são verificados."
            }

            EmptyContentView {
                objectName: "checkFailedView"
                visible: updaterModel.mainArea === AppUpdaterModel.CheckFailed
                anchors.centerIn: parent
                width: Math.min(parent.width, 460)
                symbol: "exclamationmark.triangle.fill"
                title: "A busca de atualizações falhou"
                description: updaterModel.checkFailureText
            }
        }

        SafetyNoticePill {
            text: "Fonte suportada em tempo real: Flatpak (flatpak update)."
            Layout.fillWidth: true
        }
    }
}
