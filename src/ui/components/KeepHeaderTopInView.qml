import QtQuick

// A list that shows the top of its header goes on showing it when the header
// grows or shrinks (a disclosure opened or closed in it). Left to itself a
// ListView keeps its rows still and moves the header instead, so what the
// user just clicked would jump out of sight.
Connections {
    id: root

    required property ListView list

    // As of the list's last scroll.
    property bool showedTop: true
    // The header changed height while the list showed its top: the list's
    // next new origin, which follows within a frame, is the header's new top.
    property bool headerMoved: false

    readonly property Connections headerChanges: Connections {
        target: root.list.headerItem

        function onHeightChanged() {
            root.headerMoved = root.showedTop
            if (root.headerMoved)
                root.settled.restart()
        }
    }
    // An origin that moves later moves for another reason (rows measured
    // while scrolling), and must not take the list back to its top.
    readonly property Timer settled: Timer {
        interval: 200
        onTriggered: root.headerMoved = false
    }

    target: list

    function onContentYChanged() {
        if (!headerMoved)
            showedTop = list.contentY <= list.originY - list.topMargin + 1
    }
    function onOriginYChanged() {
        if (headerMoved)
            list.contentY = list.originY - list.topMargin
    }
}
