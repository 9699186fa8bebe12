import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The inventory's tool picker ("Aplicativo") and its search field.
RowLayout {
    id: root

    required property InventoryModel viewModel

    spacing: Theme.spacingLarge

    SegmentedPicker {
        objectName: "environmentPicker"
        label: "Aplicativo"
        options: root.viewModel.environmentOptions
        currentValue: root.viewModel.environment
        onSelected: value => root.viewModel.environment = value
        Layout.alignment: Qt.AlignVCenter
    }

    TextField {
        objectName: "searchField"
        placeholderText: "Buscar item"
        // A name of its own: the placeholder goes once something is typed.
        Accessible.name: "Buscar itens do armazenamento"
        // Read on focus and as it changes: what was typed, once there is some.
        Accessible.description: text !== "" ? text : placeholderText
        Accessible.searchEdit: true
        text: root.viewModel.search
        font: Theme.controlRegular
        color: Theme.primary
        placeholderTextColor: Theme.tertiary
        implicitHeight: Theme.controlHeightRegular
        verticalAlignment: TextInput.AlignVCenter
        Layout.maximumWidth: 190
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        onTextEdited: root.viewModel.search = text
        background: Rectangle {
            radius: Theme.radiusSmall
            color: Theme.contentBackground
            border.width: 1
            border.color: Theme.separator
        }

        FocusRing { targetRadius: Theme.radiusSmall }
    }

    Item { Layout.fillWidth: true }
}
