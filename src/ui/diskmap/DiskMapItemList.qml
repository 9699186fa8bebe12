import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The card listing the items of the folder on screen, largest first, or why
// there are none: a folder read whole and empty, or one that could not be read.
GlassCard {
    id: card

    required property DiskMapChannelViewModel viewModel

    padding: Theme.spacingXLarge
    cornerRadius: Theme.diskMapCardRadius

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacingMedium + 2

        RowLayout {
            spacing: Theme.spacingMedium
            Layout.fillWidth: true
            PlainText {
                objectName: "diskMapListTitle"
                text: card.viewModel.listTitle
                font: Theme.headline
                color: Theme.primary
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            PlainText {
                objectName: "diskMapItemCount"
                text: card.viewModel.itemCountText
                font: Theme.caption
                color: Theme.secondary
            }
        }

        Rectangle {
            implicitHeight: 1
            color: Theme.separator
            Layout.fillWidth: true
        }

        ListView {
            id: itemList
            objectName: "diskMapItems"
            visible: card.viewModel.items.count > 0
            clip: true
            spacing: Theme.spacingMedium
            boundsBehavior: Flickable.StopAtBounds
            model: card.viewModel.items
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            Layout.fillWidth: true
            Layout.fillHeight: true

            KeepFocusInView { flickable: itemList }

            delegate: DiskMapItemRow {
                width: ListView.view.width
                onEntered: card.viewModel.hoverItem(key)
                onExited: card.viewModel.leaveItem()
                onOpenClicked: card.viewModel.openItem(key)
                onRevealClicked: card.viewModel.revealItem(key)
            }
        }

        Item {
            visible: card.viewModel.items.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyContentView {
                objectName: "diskMapEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width, Theme.emptyContentWidth)
                symbol: "folder"
                title: card.viewModel.emptyTitle
                description: "Use a barra de navegação acima para voltar ao nível anterior."
            }
        }
    }
}
