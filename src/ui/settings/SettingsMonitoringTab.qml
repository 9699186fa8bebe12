import QtQuick
import QtQuick.Layouts
import Tidvane

// "Monitoramento": automatic analysis, background monitoring and its
// threshold, automatic cleanup, the menu-bar reading and the login item.
SettingsScrollTab {
    id: root

    required property SettingsViewModel model

    SettingsCard {
        spacing: 12

        SettingsSwitchRow {
            objectName: "autoScanRow"
            title: "Analisar ao abrir"
            explanation: "O resultado já aparece pronto quando a janela abre. A análise só lê o disco."
            checked: root.model.autoScanOnLaunch
            onToggled: value => root.model.autoScanOnLaunch = value
            Layout.fillWidth: true
        }
        SettingsDivider {}
        SettingsSwitchRow {
            objectName: "monitoringRow"
            title: "Monitorar em segundo plano"
            explanation: "Refaz a análise de tempos em tempos e avisa quando o espaço livre ficar abaixo do limite."
            checked: root.model.monitoringEnabled
            onToggled: value => root.model.monitoringEnabled = value
            Layout.fillWidth: true
        }
        RowLayout {
            objectName: "thresholdRow"
            enabled: root.model.thresholdEnabled
            Layout.fillWidth: true

            PlainText {
                text: "Avisar quando houver menos de"
                font: Theme.subheadline
                color: Theme.primary
                opacity: parent.enabled ? 1 : 0.45
            }
            PopUpPicker {
                objectName: "thresholdPicker"
                label: "Limite de espaço livre"
                labelVisible: false
                options: root.model.thresholdOptions
                currentValue: root.model.lowSpaceThresholdGB
                onSelected: value => root.model.lowSpaceThresholdGB = value
                Layout.fillWidth: false
                Layout.preferredWidth: Theme.thresholdPickerWidth
            }
            Item { Layout.fillWidth: true }
        }
        SettingsNotice {
            objectName: "notificationsNotice"
            visible: root.model.showsNotificationsNotice
            symbol: "bell.slash"
            text: "Nenhum serviço de notificações respondeu nesta sessão: os avisos do Tidvane não aparecem."
            tint: Theme.orange
            Layout.fillWidth: true
        }
    }

    SettingsCard {
        spacing: 8

        SettingsSwitchRow {
            objectName: "autoCleanSafeRow"
            enabled: root.model.autoCleanSafeEnabled
            title: "Limpeza automática do que é seguro"
            explanation: "Quando o espaço ficar abaixo do limite, apaga sozinho apenas caches, logs e temporários que os apps recriam. Projetos, builds, sessões de IA, emuladores e Docker nunca entram. Cada item é conferido de novo e o que estiver em uso é mantido."
            checked: root.model.autoCleanSafe
            onToggled: value => root.model.autoCleanSafe = value
            Layout.fillWidth: true
        }
        SettingsDivider {}
        SettingsSwitchRow {
            objectName: "idleProjectsRow"
            enabled: root.model.autoCleanIdleProjectsEnabled
            title: "Incluir builds de projetos parados"
            explanation: root.model.idleProjectsExplanation
            checked: root.model.autoCleanIdleProjects
            onToggled: value => root.model.autoCleanIdleProjects = value
            Layout.fillWidth: true
        }
        SettingsNotice {
            objectName: "lastAutomaticAction"
            visible: root.model.lastAutomaticActionText !== ""
            symbol: "wand.and.stars"
            text: root.model.lastAutomaticActionText
            Layout.fillWidth: true
        }
    }

    SettingsCard {
        spacing: 12

        SettingsSwitchRow {
            objectName: "menuBarDiskRow"
            title: "Mostrar espaço livre no ícone da bandeja"
            explanation: "Desligado, o ícone da bandeja mostra o uso do processador."
            checked: root.model.showDiskInMenuBar
            onToggled: value => root.model.showDiskInMenuBar = value
            Layout.fillWidth: true
        }
        SettingsDivider {}
        SettingsSwitchRow {
            objectName: "loginRow"
            title: "Abrir ao iniciar a sessão"
            explanation: "Mantém o monitor ativo sem precisar abrir o app manualmente."
            checked: root.model.launchAtLogin
            onToggled: value => root.model.launchAtLogin = value
            Layout.fillWidth: true
        }
        SettingsNotice {
            objectName: "loginMessage"
            visible: root.model.loginItemMessage !== ""
            text: root.model.loginItemMessage
            tint: Theme.orange
            Layout.fillWidth: true
        }
    }
}
