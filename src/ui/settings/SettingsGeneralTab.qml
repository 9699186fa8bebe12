import QtQuick
import QtQuick.Layouts
import Tidvane

// "Geral & Segurança": what the cleanup destination means, the Trash
// watcher and the app's version. Linux asks no permission to read the disk:
// there is no permissions card.
Item {
    id: root

    required property SettingsViewModel model

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 18

        SettingsCard {
            spacing: 12

            PlainText {
                text: "Destino da limpeza"
                font: Theme.headline
                color: Theme.primary
            }
            PlainText {
                text: "Você escolhe o destino em cada limpeza. Com pouco espaço livre, a revisão já sugere apagar direto, porque a Lixeira continua ocupando o disco. Apagar de vez sempre exige segurar o botão; o Docker não usa a Lixeira."
                font: Theme.callout
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        SettingsCard {
            spacing: 10

            SettingsSwitchRow {
                objectName: "trashWatcherRow"
                title: "Restos de aplicativos na Lixeira"
                titleFont: Theme.headline
                explanation: "Detecta automaticamente quando um AppImage ou um atalho .desktop é jogado na Lixeira pelo gerenciador de arquivos e oferece limpar os restos que o aplicativo deixou."
                checked: root.model.trashWatcherEnabled
                onToggled: value => root.model.trashWatcherEnabled = value
                Layout.fillWidth: true
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true

            PlainText {
                objectName: "versionLine"
                text: root.model.versionLine
                font: Theme.versionLine
                color: Theme.secondary
            }
            Item { Layout.fillWidth: true }
            PlainText {
                text: "Dados da análise neste computador"
                font: Theme.caption2
                color: Theme.secondary
            }
        }
    }
}
