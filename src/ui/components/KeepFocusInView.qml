import QtQuick

// The control the keyboard reaches inside `flickable` (a list or a scrolled
// pane) scrolls into view, so that the focus ring of every Tab stop shows.
// The handler sits in a Connections inside a plain object and reads every
// name through `root` (see KeepHeaderTopInView.qml for why).
QtObject {
    id: root

    required property Flickable flickable

    readonly property Connections focusChanges: Connections {
        target: root.flickable.Window.window

        function onActiveFocusItemChanged() {
            const flickable = root.flickable
            const focused = flickable.Window.activeFocusItem
            let item = focused
            while (item && item.parent !== flickable.contentItem)
                item = item.parent
            if (!item || !flickable.visible)
                return
            const place = focused.mapToItem(flickable.contentItem, 0, 0, focused.width, focused.height)
            const margin = 8
            let y = flickable.contentY
            if (place.y - margin < y)
                y = place.y - margin
            else if (place.y + place.height + margin > y + flickable.height)
                y = place.y + place.height + margin - flickable.height
            flickable.contentY = Math.max(flickable.originY,
                                          Math.min(y, flickable.originY + flickable.contentHeight - flickable.height))
        }
    }
}
