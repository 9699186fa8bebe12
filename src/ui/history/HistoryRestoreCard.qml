import QtQuick
import QtQuick.Layouts
import Tidvane

// The receipts of the last cleanup that used the Trash: restore them, or
// look at the Trash.
GlassCard {
    id: card

    required property HistoryModel model

    cornerRadius: 16

    ColumnLayout {
        width: parent.width
        spacing: 10

        PlainText {
            text: "Recibos de restauração disponíveis"
            font: Theme.headline
            color: Theme.primary
            Layout.fillWidth: true
        }
        PlainText {
            text: card.model.receiptText
            font: Theme.callout
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        IconButton {
            objectName: "restoreButton"
            text: "Verificar e restaurar última operação"
            enabled: card.model.restoreEnabled
            onClicked: card.model.restoreLastOperation()
        }
        IconButton {
            objectName: "showTrashButton"
            text: "Ver Lixeira"
            onClicked: card.model.showTrash()
        }
    }
}
