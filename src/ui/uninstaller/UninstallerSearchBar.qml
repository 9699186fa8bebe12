import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The search field and the order of the app list. The clear button shows
// while the search holds any character, spaces too.
RowLayout {
    id: root

    required property UninstallerModel viewModel

    spacing: Theme.spacingLarge

    Rectangle {
        implicitHeight: field.implicitHeight + 2 * Theme.spacingMedium
        radius: Theme.radiusControl
        color: Theme.materialRegular
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter

        FocusRing {
            target: field
            targetRadius: Theme.radiusControl
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacingLarge
            anchors.rightMargin: Theme.spacingLarge
            spacing: Theme.spacingMedium

            Icon {
                symbol: "magnifyingglass"
                size: Theme.body.pixelSize + 2
                color: Theme.secondary
                Layout.alignment: Qt.AlignVCenter
                Accessible.ignored: true
            }
            TextField {
                id: field
                objectName: "searchField"
                text: root.viewModel.searchText
                onTextEdited: root.viewModel.searchText = text
                placeholderText: "Buscar app por nome ou identificador..."
                placeholderTextColor: Theme.tertiary
                font: Theme.body
                color: Theme.primary
                selectByMouse: true
                padding: 0
                background: null
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            IconButton {
                objectName: "clearSearchButton"
                visible: root.viewModel.searchText !== ""
                text: "Limpar busca"
                symbol: "xmark.circle.fill"
                iconOnly: true
                buttonStyle: "borderless"
                onClicked: root.viewModel.clearSearch()
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    RowLayout {
        spacing: Theme.spacingMedium
        Layout.fillWidth: false
        Layout.alignment: Qt.AlignVCenter

        PlainText {
            text: "Ordenar por:"
            font: Theme.controlRegular
            color: Theme.primary
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true
        }
        SegmentedPicker {
            objectName: "sortPicker"
            label: "Ordenar por:"
            options: root.viewModel.sortOptions
            currentValue: root.viewModel.sortOption
            onSelected: value => root.viewModel.sortOption = value
            // The segments alone take this width, so that "Último uso" is never cut.
            Layout.preferredWidth: Theme.appSortPickerWidth
        }
    }
}
