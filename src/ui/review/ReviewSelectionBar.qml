import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Select all or none, and the search of a long file review.
RowLayout {
    id: root

    required property ReviewSheetModel reviewModel

    spacing: 10
    enabled: root.reviewModel.selectionBarEnabled

    // Where the focus rests as the review opens: the total is read with it.
    function takeFocus() {
        if (!selectAllButton.enabled || !selectAllButton.visible) return false
        selectAllButton.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    IconButton {
        id: selectAllButton
        objectName: "selectAllButton"
        text: root.reviewModel.selectAllTitle
        Accessible.description: root.reviewModel.spokenTotal
        controlSize: "small"
        onClicked: root.reviewModel.toggleAll()
    }

    TextField {
        visible: root.reviewModel.showsSearch
        placeholderText: "Buscar por nome ou pasta"
        // A name of its own: the placeholder goes once something is typed.
        Accessible.name: "Buscar itens da revisão"
        Accessible.description: placeholderText
        Accessible.searchEdit: true
        text: root.reviewModel.search
        font: Theme.controlSmall
        color: Theme.primary
        placeholderTextColor: Theme.tertiary
        implicitHeight: Theme.controlHeightSmall
        verticalAlignment: TextInput.AlignVCenter
        Layout.preferredWidth: 260
        onTextEdited: root.reviewModel.search = text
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
