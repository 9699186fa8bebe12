import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The scrolling part of the developer screen: the header with the analysis
// button, the note on the sidebar's figure, the scan controls, the pills, the
// toolbar, the summary tiles, the banner of space held by open apps and the
// heavyweights panel, then one section per group (none under "Pesos
// pesados"), and the message of a filter that lists nothing. The header of
// the group under the top edge stays pinned there while its rows scroll by.
Item {
    id: root

    required property DevJunkModel viewModel

    // The open group whose header has scrolled above the top edge while some
    // of its rows are still shown; null when none.
    readonly property var pinned: {
        const section = list.itemAt(1, list.contentY + 1)
        return section && section.y < list.contentY && section.model.isOpen ? section : null
    }

    // A new search or filter shows its result from the top: a list
    // scrolled down past what the new result holds would show a blank area
    // in place of the groups, or of the message that nothing matched.
    Connections {
        target: root.viewModel
        function onSearchChanged() { root.showFromTop() }
        function onActiveFilterChanged() { root.showFromTop() }
    }
    function showFromTop() {
        list.positionViewAtBeginning()
        // The groups and the header (a pill hides the heavyweights panel)
        // change in the same step, after this signal, and the list keeps
        // its rows still through them: it goes to its top again once they
        // have, by a timer the list owns.
        fromTopAfterChange.restart()
    }
    // A list hands the focus to a group it makes anew even so (as the
    // search changes), and a group is no stop of its own: the focus goes
    // back where it was, the search field in the header as the user types.
    property Item focusBeforeGroup: null
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const focused = root.Window.activeFocusItem
            if (focused && focused.isGroupSection === true && root.focusBeforeGroup)
                root.focusBeforeGroup.forceActiveFocus()
            else
                root.focusBeforeGroup = focused
        }
    }

    Timer {
        id: fromTopAfterChange
        interval: 0
        onTriggered: list.positionViewAtBeginning()
    }

    ListView {
        id: list
        objectName: "devList"
        anchors.fill: parent
        clip: true
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        // No current group: the list would give it the focus at every change
        // of its groups, taking it from the header's controls.
        currentIndex: -1
        model: root.viewModel.showsGroups ? root.viewModel.groups : null
        ScrollBar.vertical: ScrollBar {}

        KeepFocusInView { flickable: list }
        KeepHeaderTopInView { list: list }

        header: ColumnLayout {
            width: list.width
            spacing: 12

            ChannelHeaderView {
                objectName: "devHeader"
                Layout.fillWidth: true
                channel: Navigation.DevAndAI
                trailingBadgeText: root.viewModel.headerBadge
                actionTitle: root.viewModel.headerActionTitle
                isLoading: root.viewModel.scanning
                action: function() { root.viewModel.analyze() }
            }
            PlainText {
                objectName: "sidebarNote"
                visible: text !== ""
                Layout.fillWidth: true
                text: root.viewModel.sidebarNote
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
            }
            ScanControls {
                area: ScanControlsModel.Storage
                Layout.fillWidth: true
            }
            DevJunkFilterBar {
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
            DevJunkToolbar {
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
            DevJunkSummaryTiles {
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
            DevJunkBlockedBanner {
                visible: root.viewModel.bannerShown
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
            DevHeavyweightsPanel {
                visible: root.viewModel.heavyweightsShown
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
            // Space before the first group.
            Item { implicitHeight: 0 }
        }

        delegate: DevJunkGroupSection {
            width: ListView.view.width
            viewModel: root.viewModel
        }

        footer: Item {
            width: list.width
            implicitHeight: root.viewModel.emptyShown ? empty.implicitHeight + 48 : 0
            EmptyContentView {
                id: empty
                objectName: "emptyFilterMessage"
                visible: root.viewModel.emptyShown
                anchors.centerIn: parent
                width: Math.min(parent.width, Theme.emptyContentWidth)
                symbol: root.viewModel.emptySymbol
                title: root.viewModel.emptyTitle
                description: root.viewModel.emptyDescription
            }
        }
    }

    Item {
        anchors.fill: list
        clip: true
        visible: root.pinned !== null

        DevJunkGroupHeader {
            objectName: "pinnedGroupHeader"
            tabStops: false
            readonly property var group: root.pinned ? root.pinned.model : null
            width: parent.width
            // Pushed up by the next group as the pinned one's last rows leave.
            y: root.pinned ? Math.min(0, root.pinned.y + root.pinned.height - list.contentY - height) : 0
            viewModel: root.viewModel
            key: group ? group.key : ""
            title: group ? group.title : ""
            subtitle: group ? group.subtitle : ""
            symbol: group ? group.symbol : ""
            groupColor: group ? group.groupColor : "blue"
            totalText: group ? group.totalText : ""
            countText: group ? group.countText : ""
            countHighlighted: group ? group.countHighlighted : false
            checkState: group ? group.checkState : Qt.Unchecked
            checkEnabled: group ? group.checkEnabled : false
            isOpen: true
            hint: group ? group.hint : ""
        }
    }
}
