import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The search field and the order of the app list. The clear button shows
// while the search holds any character, spaces too. Where the field beside
// the order could not show its hint in full (a small window), the order goes
// under the field.
GridLayout {
    id: root

    required property UninstallerModel viewModel

    // From widths no layout changes (the hint, not the typed text), so that
    // typing never moves the order.
    readonly property bool stacked: width < hint.advanceWidth + Theme.body.pixelSize + 2 + Theme.spacingMedium
                                            + 2 * Theme.spacingLarge + columnSpacing + order.implicitWidth

    columns: stacked ? 1 : 2
    columnSpacing: Theme.spacingLarge
    rowSpacing: Theme.spacingMedium

    TextMetrics {
        id: hint
        font: field.font
        text: field.placeholderText
    }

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
                // A name of its own: the placeholder goes once something is typed.
                Accessible.name: "Buscar apps"
                // Read on focus and as it changes: what was typed, once there is some.
                Accessible.description: text !== "" ? text : placeholderText
                Accessible.searchEdit: true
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
        id: order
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
