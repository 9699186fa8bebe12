import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// "Limpeza": the idle period and the folders that are never cleaned.
SettingsScrollTab {
    id: root

    required property SettingsViewModel model

    SettingsCard {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            PlainText {
                text: "Considerar parado depois de"
                font: Theme.subheadlineSemibold
                color: Theme.primary
            }
            PopUpPicker {
                objectName: "idleDaysPicker"
                label: "Prazo sem uso"
                labelVisible: false
                options: root.model.idleDayOptions
                currentValue: root.model.idleDays
                onSelected: value => root.model.idleDays = value
                Layout.fillWidth: false
                Layout.preferredWidth: Theme.idlePickerWidth
            }
            Item { Layout.fillWidth: true }
        }
        PlainText {
            text: "Vale para builds e dependências de projetos sem alteração, emuladores Android que não foram iniciados e imagens Docker sem container. O que passa do prazo entra em “Limpar agora”, já marcado, e você confirma antes de apagar."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    SettingsCard {
        id: protectedCard
        spacing: 10

        RowLayout {
            Layout.fillWidth: true

            ColumnLayout {
                spacing: Theme.spacingTiny
                Layout.fillWidth: true

                PlainText {
                    text: "Pastas que nunca devem ser limpas"
                    font: Theme.subheadlineSemibold
                    color: Theme.primary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                PlainText {
                    text: "Nada dentro delas é sugerido, marcado ou apagado, nem pela limpeza automática."
                    font: Theme.caption
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            IconButton {
                objectName: "addProtectedFolder"
                text: "Adicionar…"
                symbol: "plus"
                Layout.alignment: Qt.AlignVCenter
                onClicked: root.model.chooseProtectedFolders()
            }
        }
        PlainText {
            objectName: "noProtectedFolders"
            visible: root.model.showsNoProtectedFolders
            text: "Nenhuma pasta protegida. Você também pode clicar com o botão direito em um item de Dev, IA & Projetos e escolher “Nunca limpar”."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Column {
            id: protectedColumn
            visible: protectedRows.count > 0
            spacing: protectedCard.spacing
            Layout.fillWidth: true
            width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
            Repeater {
                id: protectedRows
                model: root.model.protectedFolders
                delegate: SettingsProtectedFolderRow {
                    onUnprotect: path => root.model.unprotect(path)
                    width: protectedColumn.width
                }
            }
        }
    }
}
