import QtQuick

// A list that shows the top of its header goes on showing it when the header
// grows or shrinks (a disclosure opened or closed in it). Left to itself a
// ListView keeps its rows still and moves the header instead, so what the
// user just clicked would jump out of sight.
//
// The handlers sit in Connections inside a plain object and read every name
// through `root`. The functions of a Connections that is the root of its file
// run in the context of the file that uses it, where a name such as `list`
// is that file's own id; the engine then keeps where it found the name for
// every later run of the function, in any screen, so the next screen that
// used this read another of its objects there, or past the end of its ids,
// and crashed while its list was being made.
QtObject {
    id: root

    required property ListView list

    // As of the list's last scroll.
    property bool showedTop: true
    // The header changed height while the list showed its top: until the
    // list has settled, each new origin is the header's new top.
    property bool headerMoved: false

    readonly property Connections listChanges: Connections {
        target: root.list

        function onContentYChanged() {
            if (!root.headerMoved)
                root.showedTop = root.list.contentY <= root.list.originY - root.list.topMargin + 1
        }
        function onOriginYChanged() {
            if (root.headerMoved)
                root.list.contentY = root.list.originY - root.list.topMargin
        }
    }
    readonly property Connections headerChanges: Connections {
        target: root.list.headerItem

        function onHeightChanged() {
            root.headerMoved = root.showedTop
            if (!root.headerMoved)
                return
            // The list has moved its header before it tells of the new
            // height; a later layout may move the origin again.
            root.list.contentY = root.list.originY - root.list.topMargin
            root.settled.restart()
        }
    }
    // An origin that moves later moves for another reason (rows measured
    // while scrolling), and must not take the list back to its top.
    readonly property Timer settled: Timer {
        interval: 200
        onTriggered: root.headerMoved = false
    }
}
