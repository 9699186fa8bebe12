import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQml.Models
import Tidvane

// The scrolling part of the developer screen: the header with the analysis
// button, the note on the sidebar's figure, the scan controls, the pills, the
// toolbar, the summary tiles, the banner of space held by open apps and the
// heavyweights panel, then each group's header and, while it is open, its
// rows (none under "Pesos pesados"), and the message of a filter that lists
// nothing. Headers and rows are the entries of one list, so only those in
// view are made. The header of the group under the top edge stays pinned
// there while its rows scroll by.
Item {
    id: root

    required property DevJunkModel viewModel

    // The gap below a group's last entry.
    readonly property real groupGap: 12

    // The key of the open group whose header has scrolled above the top edge
    // while some of its rows are still shown, and the content y where its
    // last row ends when that is in reach (else Infinity); "" when none.
    readonly property var pinned: {
        const top = list.contentY
        const first = list.itemAt(1, top + 1)
        if (!first || first.isListEntry !== true || !first.isOpen && first.isHeader)
            return { key: "", end: Infinity }
        if (first.isHeader && first.y >= top)
            return { key: "", end: Infinity }
        let end = Infinity
        if (first.endsGroup) {
            end = first.y + first.height - root.groupGap
        } else {
            const below = list.itemAt(1, top + pinnedHeader.implicitHeight)
            if (below && below.isListEntry === true) {
                if (below.groupKey !== first.groupKey)
                    end = below.y - root.groupGap
                else if (below.endsGroup)
                    end = below.y + below.height - root.groupGap
            }
        }
        if (end <= top)
            return { key: "", end: Infinity }
        return { key: first.groupKey, end: end }
    }

    // Each group's header texts and states, for the pinned copy: the list
    // keeps only the entries in view, and the pinned group's own header has
    // left it.
    Instantiator {
        id: groupTexts
        model: root.viewModel.groups
        delegate: QtObject {
            required property string key
            required property string title
            required property string subtitle
            required property string symbol
            required property string groupColor
            required property string totalText
            required property string countText
            required property bool countHighlighted
            required property int checkState
            required property bool checkEnabled
            required property string hint
        }
    }
    readonly property var pinnedGroup: {
        const key = root.pinned.key
        if (key === "")
            return null
        for (let i = 0; i < groupTexts.count; ++i) {
            const group = groupTexts.objectAt(i)
            if (group && group.key === key)
                return group
        }
        return null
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
    // A list hands the focus to an entry it makes anew even so (as the
    // search changes), and an entry is no stop of its own: the focus goes
    // back where it was, the search field in the header as the user types.
    property Item focusBeforeGroup: null
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const focused = root.Window.activeFocusItem
            if (focused && focused.isListEntry === true && root.focusBeforeGroup) {
                root.focusBeforeGroup.forceActiveFocus()
            } else {
                root.focusBeforeGroup = focused
                root.bringNextEntry(focused)
            }
        }
    }

    // Tab and Shift+Tab go on to the next entry's controls, which the list
    // may not have made yet: it makes entries ahead only in the way it last
    // scrolled. Once the keyboard is in an entry, the entry next to it in the
    // way the keyboard goes is brought into view, so the next key finds it.
    property int keyboardEntry: -1
    function bringNextEntry(focused) {
        let entry = focused
        while (entry && entry.isListEntry !== true)
            entry = entry.parent
        const byKeyboard = focused && (focused.focusReason === undefined
                                       || focused.focusReason === Qt.TabFocusReason
                                       || focused.focusReason === Qt.BacktabFocusReason)
        if (!entry || entry.parent !== list.contentItem || !byKeyboard) {
            root.keyboardEntry = -1
            return
        }
        const up = root.keyboardEntry >= 0 && entry.index < root.keyboardEntry
        root.keyboardEntry = entry.index
        const next = entry.index + (up ? -1 : 1)
        if (next >= 0 && next < list.count && list.itemAtIndex(next) === null)
            list.positionViewAtIndex(next, ListView.Contain)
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
        boundsBehavior: Flickable.StopAtBounds
        // No current entry: the list would give it the focus at every change
        // of its entries, taking it from the header's controls.
        currentIndex: -1
        model: root.viewModel.showsGroups ? root.viewModel.entries : null
        // An entry that scrolls out is kept for the next that scrolls in: a
        // row made anew for every row of a page costs the page its frame.
        reuseItems: true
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

        delegate: DevJunkListEntry {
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
        visible: root.pinnedGroup !== null

        DevJunkGroupHeader {
            id: pinnedHeader
            objectName: "pinnedGroupHeader"
            tabStops: false
            readonly property var group: root.pinnedGroup
            width: parent.width
            // Pushed up by the next group as the pinned one's last rows leave.
            y: Math.min(0, root.pinned.end - list.contentY - height)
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
