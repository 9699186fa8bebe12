import QtQuick
import QtQuick.Layouts
import Tidvane

// "Atualizações": the installed version, the manual and automatic checks,
// and either the available update or the updater's last status line.
Item {
    id: root

    required property SettingsViewModel model

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        SettingsCard {
            spacing: 12

            RowLayout {
                Layout.fillWidth: true

                Icon {
                    symbol: "sparkles"
                    size: Theme.title2.pixelSize + 4
                    color: Theme.blue
                    Layout.alignment: Qt.AlignVCenter
                }
                ColumnLayout {
                    spacing: Theme.spacingTiny
                    Layout.fillWidth: true

                    PlainText {
                        text: "Tidvane"
                        font: Theme.headline
                        color: Theme.primary
                    }
                    PlainText {
                        objectName: "installedVersion"
                        text: root.model.installedVersionText
                        font: Theme.caption
                        color: Theme.secondary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                IconButton {
                    objectName: "checkButton"
                    buttonStyle: "prominent"
                    text: "Buscar Atualizações"
                    symbol: "arrow.triangle.2.circlepath"
                    // While a check runs, only the spinner.
                    iconOnly: root.model.isChecking
                    busy: root.model.isChecking
                    enabled: root.model.checkEnabled
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: root.model.checkForUpdates()
                }
            }
            SettingsDivider {}
            RowLayout {
                spacing: Theme.spacingMedium
                Layout.fillWidth: true

                HiddenLabelCheckBox {
                    id: autoCheck
                    objectName: "autoCheckBox"
                    text: "Verificar atualizações automaticamente ao iniciar"
                    enabled: root.model.autoCheckEnabled
                    checked: root.model.autoCheckOnLaunch
                    onToggled: {
                        root.model.autoCheckOnLaunch = checked;
                        checked = Qt.binding(() => root.model.autoCheckOnLaunch);
                    }
                }
                PlainText {
                    text: autoCheck.text
                    font: Theme.subheadline
                    color: autoCheck.enabled ? Theme.primary : Theme.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    TapHandler {
                        enabled: autoCheck.enabled
                        onTapped: {
                            autoCheck.toggle();
                            autoCheck.toggled();
                        }
                    }
                }
            }
            PlainText {
                objectName: "updatesOffReason"
                visible: text !== ""
                text: root.model.updatesOffReason
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true

                PlainText {
                    objectName: "lastCheck"
                    visible: root.model.lastCheckText !== ""
                    text: root.model.lastCheckText
                    font: Theme.caption2
                    color: Theme.secondary
                }
                Item { Layout.fillWidth: true }
                IconButton {
                    objectName: "downloadsPageLink"
                    visible: root.model.hasDownloadsPage
                    text: "Página de downloads"
                    buttonStyle: "borderless"
                    tint: Theme.blue
                    font: Theme.caption
                    onClicked: root.model.openDownloadsPage()
                }
            }
        }

        SettingsUpdateCard {
            objectName: "updateCard"
            visible: root.model.showsUpdateCard
            model: root.model
        }

        RowLayout {
            objectName: "statusRow"
            visible: root.model.showsStatusRow
            spacing: Theme.spacingSmall + 2
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Layout.fillWidth: true

            Icon {
                symbol: "info.circle"
                size: Theme.caption.pixelSize + 2
                color: Theme.secondary
                Layout.alignment: Qt.AlignTop
            }
            PlainText {
                objectName: "statusText"
                text: root.model.statusText
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        Item { Layout.fillHeight: true }
    }
}
