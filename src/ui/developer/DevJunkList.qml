import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The scrolling part of the developer screen: the summary tiles, the banner
// of space held by open apps and the heavyweights panel, then one section
// per group (none under "Pesos pesados"), and the message of a filter that
// lists nothing.
ListView {
    id: list

    required property DevJunkModel viewModel

    objectName: "devList"
    clip: true
    spacing: 12
    boundsBehavior: Flickable.StopAtBounds
    model: viewModel.showsGroups ? viewModel.groups : null
    ScrollBar.vertical: ScrollBar {}

    header: ColumnLayout {
        width: list.width
        spacing: 12

        DevJunkSummaryTiles {
            viewModel: list.viewModel
            Layout.fillWidth: true
        }
        DevJunkBlockedBanner {
            visible: list.viewModel.bannerShown
            viewModel: list.viewModel
            Layout.fillWidth: true
        }
        DevHeavyweightsPanel {
            visible: list.viewModel.heavyweightsShown
            viewModel: list.viewModel
            Layout.fillWidth: true
        }
        // Space before the first group.
        Item { implicitHeight: 0 }
    }

    delegate: DevJunkGroupSection {
        width: ListView.view.width
        viewModel: list.viewModel
    }

    footer: Item {
        width: list.width
        implicitHeight: list.viewModel.emptyShown ? empty.implicitHeight + 48 : 0
        EmptyContentView {
            id: empty
            objectName: "emptyFilterMessage"
            visible: list.viewModel.emptyShown
            anchors.centerIn: parent
            width: Math.min(parent.width, Theme.emptyContentWidth)
            symbol: list.viewModel.emptySymbol
            title: list.viewModel.emptyTitle
            description: list.viewModel.emptyDescription
        }
    }
}
