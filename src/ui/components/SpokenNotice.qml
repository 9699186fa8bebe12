import QtQuick
import Tidvane

// Says `text` to a screen reader as it appears, whatever has the focus: a
// notification in the accessibility tree, drawn as nothing, that shows anew
// for each new text (a reader speaks a notification as it shows, and says
// nothing of a text that changes out of its focus). An empty text is said
// by nobody. Screens place it beside the text a sighted user sees change.
Item {
    id: root

    property string text

    width: 0
    height: 0
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: root.text

    function show() {
        visible = text !== ""
    }
    onTextChanged: {
        visible = false
        Qt.callLater(show)
    }
    Component.onCompleted: show()
}
