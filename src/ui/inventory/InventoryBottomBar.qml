import QtQuick
import QtQuick.Layouts
import Tidvane

// The inventory's bottom bar: how many findings are chosen (hidden ones
// included), the two selection buttons, and the review button. Folded, for a
// short window, it takes two lines instead of three: the count with its
// note beside it, then the selection buttons with the review button.
GridLayout {
    id: root

    required property InventoryModel viewModel
    property bool folded: false

    columns: 3
    columnSpacing: Theme.spacingLarge
    rowSpacing: 6

    PlainText {
        objectName: "selectedCount"
        text: root.viewModel.selectedCountText
        font: Theme.headline
        color: Theme.primary
        Layout.row: 0
        Layout.column: 0
        Layout.alignment: root.folded ? Qt.AlignLeft | Qt.AlignBaseline : Qt.AlignLeft | Qt.AlignVCenter
    }
    PlainText {
        objectName: "selectionNote"
        text: "A próxima etapa mostra o destino. Nenhum arquivo foi apagado."
        font: Theme.caption
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.row: root.folded ? 0 : 1
        Layout.column: root.folded ? 1 : 0
        Layout.columnSpan: root.folded ? 2 : 1
        Layout.fillWidth: root.folded
        Layout.alignment: root.folded ? Qt.AlignLeft | Qt.AlignBaseline : Qt.AlignLeft | Qt.AlignVCenter
    }
    RowLayout {
        spacing: Theme.spacingMedium
        Layout.row: root.folded ? 1 : 2
        Layout.column: 0
        Layout.columnSpan: root.folded ? 2 : 1
        // Folded, the line takes the width the review button leaves.
        Layout.fillWidth: root.folded
        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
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
        Item {
            visible: root.folded
            Layout.fillWidth: true
        }
    }

    // The flexible space between the three lines and the review button.
    Item {
        visible: !root.folded
        Layout.row: 0
        Layout.column: 1
        Layout.rowSpan: 3
        Layout.fillWidth: true
    }

    IconButton {
        objectName: "reviewButton"
        text: root.viewModel.reviewTitle
        buttonStyle: "prominent"
        titleWeight: Font.DemiBold
        horizontalPadding: Theme.spacingLarge + 2
        verticalPadding: Theme.spacingMedium
        enabled: root.viewModel.reviewEnabled
        onClicked: root.viewModel.review()
        Layout.row: root.folded ? 1 : 0
        Layout.column: 2
        Layout.rowSpan: root.folded ? 1 : 3
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
    }
}
