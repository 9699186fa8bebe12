import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Marking and unmarking, the blocked findings, opening every group and the
// search. Disabled as a whole while the scanner analyses or cleans. The
// marking buttons and the rest share one row where the screen is wide enough
// for both, else the rest goes to a second row, aligned right.
GridLayout {
    id: root

    required property DevJunkModel viewModel

    columns: width >= marking.implicitWidth + Theme.spacingMedium + 8 + viewing.implicitWidth ? 2 : 1
    columnSpacing: Theme.spacingMedium
    rowSpacing: Theme.spacingSmall
    enabled: !viewModel.busy

    RowLayout {
        id: marking
        spacing: Theme.spacingMedium
        Layout.fillWidth: true

        IconButton {
            objectName: "markRecommendedButton"
            text: "Marcar recomendados"
            symbol: "wand.and.stars"
            buttonStyle: "prominent"
            controlSize: "small"
            tint: Theme.green
            enabled: root.viewModel.markRecommendedEnabled
            onClicked: root.viewModel.markRecommended()
            HelpTooltip { text: root.viewModel.markRecommendedHelp }
        }
        IconButton {
            objectName: "markVisibleButton"
            text: "Marcar visíveis"
            controlSize: "small"
            onClicked: root.viewModel.markVisible()
        }
        IconButton {
            objectName: "clearButton"
            text: "Desmarcar"
            controlSize: "small"
            enabled: root.viewModel.clearEnabled
            onClicked: root.viewModel.clearSelection()
        }
    }
    RowLayout {
        id: viewing
        spacing: Theme.spacingMedium
        Layout.alignment: Qt.AlignRight

        RowLayout {
            spacing: Theme.spacingSmall + 2
            HiddenLabelCheckBox {
                objectName: "showBlockedCheckBox"
                text: "Protegidos e em uso"
                checked: root.viewModel.showBlocked
                onToggled: {
                    root.viewModel.showBlocked = checked
                    // The banner's button changes it too: keep following the model.
                    checked = Qt.binding(() => root.viewModel.showBlocked)
                }
            }
            PlainText {
                text: "Protegidos e em uso"
                font: Theme.controlSmall
                color: Theme.primary
                opacity: root.enabled ? 1 : 0.45
                TapHandler { onTapped: root.viewModel.showBlocked = !root.viewModel.showBlocked }
                HelpTooltip { text: "Mostra também o que não pode ser removido agora e o motivo" }
            }
        }
        IconButton {
            id: expandAll
            readonly property string label: root.viewModel.allGroupsCollapsed ? "Expandir grupos" : "Recolher grupos"
            objectName: "expandAllButton"
            text: label
            symbol: root.viewModel.allGroupsCollapsed ? "rectangle.expand.vertical" : "rectangle.compress.vertical"
            buttonStyle: "borderless"
            controlSize: "small"
            iconOnly: true
            onClicked: root.viewModel.toggleAllGroups()
            HelpTooltip { text: expandAll.label }
        }
        TextField {
            objectName: "searchField"
            placeholderText: "Buscar projeto ou pasta"
            // A name of its own: the placeholder goes once something is typed.
            Accessible.name: "Buscar projetos e pastas"
            // Read on focus and whenever it changes while the field has the
            // keyboard: what was typed, or that it found nothing.
            Accessible.description: root.viewModel.emptyTitle !== "" && text !== "" ? root.viewModel.emptyTitle
                                  : text !== "" ? text : placeholderText
            Accessible.searchEdit: true
            text: root.viewModel.search
            font: Theme.controlSmall
            color: Theme.primary
            placeholderTextColor: Theme.tertiary
            implicitHeight: Theme.controlHeightSmall
            verticalAlignment: TextInput.AlignVCenter
            Layout.minimumWidth: 110
            Layout.preferredWidth: 190
            Layout.maximumWidth: 190
            onTextEdited: root.viewModel.search = text
            background: Rectangle {
                radius: Theme.radiusSmall
                color: Theme.contentBackground
                border.width: 1
                border.color: Theme.separator
            }

            FocusRing { targetRadius: Theme.radiusSmall }
        }
    }
}
