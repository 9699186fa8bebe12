import QtQuick
import QtQuick.Layouts
import Tidvane

// The inventory's bottom bar: how many findings are chosen (hidden ones
// included), the two selection buttons, and the review button.
RowLayout {
    id: root

    required property InventoryModel viewModel

    spacing: Theme.spacingLarge

    ColumnLayout {
        spacing: 6
        Layout.alignment: Qt.AlignVCenter

        PlainText {
            objectName: "selectedCount"
            text: root.viewModel.selectedCountText
            font: Theme.headline
            color: Theme.primary
        }
        PlainText {
            text: "A próxima etapa mostra o destino. Nenhum arquivo foi apagado."
            font: Theme.caption
            color: Theme.secondary
        }
        RowLayout {
            spacing: Theme.spacingMedium
            IconButton {
                objectName: "selectRecommendedButton"
                text: "Selecionar recomendados deste filtro"
                controlSize: "small"
                enabled: root.viewModel.selectionButtonsEnabled
                onClicked: root.viewModel.selectRecommended()
            }
            IconButton {
                objectName: "clearSelectionButton"
                text: "Desmarcar tudo"
                controlSize: "small"
                enabled: root.viewModel.selectionButtonsEnabled
                onClicked: root.viewModel.clearSelection()
            }
        }
    }

    Item { Layout.fillWidth: true }

    IconButton {
        objectName: "reviewButton"
        text: root.viewModel.reviewTitle
        buttonStyle: "prominent"
        titleWeight: Font.DemiBold
        horizontalPadding: Theme.spacingLarge + 2
        verticalPadding: Theme.spacingMedium
        enabled: root.viewModel.reviewEnabled
        onClicked: root.viewModel.review()
        Layout.alignment: Qt.AlignVCenter
    }
}
