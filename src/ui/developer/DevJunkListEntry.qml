import QtQuick
import Tidvane

// One entry of the developer list: a group's header, or a row of an open
// group under it, followed by the group's gap when it is the group's last.
// Every role of the view model's entry list is a required property.
Item {
    id: entry

    required property DevJunkModel viewModel

    required property bool isHeader
    required property string groupKey
    required property bool endsGroup
    required property string key
    required property string title
    required property string groupColor
    required property bool checkEnabled
    required property string reason
    required property string pathText
    required property string sizeText
    required property string badgeText
    required property string badgeColor
    required property string inactivityText
    required property real share
    required property bool checked
    required property bool isLast
    required property real rowOpacity
    required property var menuEntries
    required property string subtitle
    required property string symbol
    required property string totalText
    required property string countText
    required property bool countHighlighted
    required property int checkState
    required property bool isOpen
    required property string hint

    // Its list's focus keeper tells it from a stop of its own.
    readonly property bool isListEntry: true
    required property int index

    // Kept aside by the list for the next entry that scrolls in: the roles
    // it is handed then are another entry's, not a change to animate.
    property bool pooled: false
    // The list only stops drawing an entry it sets aside: hidden, it is no
    // Tab stop and no object of the accessible tree with another's texts.
    visible: !pooled
    ListView.onPooled: pooled = true
    ListView.onReused: {
        pooled = false
        keepListOrder()
    }

    // Tab walks the list in its own order as it scrolls (DevListOrder).
    function keepListOrder() {
        DevListOrder.keep(entry)
    }
    onIndexChanged: keepListOrder()
    onParentChanged: keepListOrder()
    Component.onCompleted: keepListOrder()

    implicitHeight: content.implicitHeight + (endsGroup ? 12 : 0)

    Loader {
        id: content
        width: parent.width
        sourceComponent: entry.isHeader ? headerMaker : rowMaker
    }

    Component {
        id: headerMaker
        DevJunkGroupHeader {
            objectName: "groupHeader"
            viewModel: entry.viewModel
            key: entry.key
            title: entry.title
            subtitle: entry.subtitle
            symbol: entry.symbol
            groupColor: entry.groupColor
            totalText: entry.totalText
            countText: entry.countText
            countHighlighted: entry.countHighlighted
            checkState: entry.checkState
            checkEnabled: entry.checkEnabled
            isOpen: entry.isOpen
            hint: entry.hint
            animated: !entry.pooled
        }
    }

    Component {
        id: rowMaker
        DevJunkRow {
            objectName: "devJunkRow"
            viewModel: entry.viewModel
            key: entry.key
            title: entry.title
            reason: entry.reason
            pathText: entry.pathText
            sizeText: entry.sizeText
            badgeText: entry.badgeText
            badgeColor: entry.badgeColor
            inactivityText: entry.inactivityText
            groupColor: entry.groupColor
            share: entry.share
            checked: entry.checked
            checkEnabled: entry.checkEnabled
            isLast: entry.isLast
            rowOpacity: entry.rowOpacity
            menuEntries: entry.menuEntries
        }
    }
}
