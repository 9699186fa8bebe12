import QtQuick
import Tidvane

// Read-only text the user can select and copy; it wraps at its width.
TextEdit {
    font: Theme.body
    color: Theme.primary
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    persistentSelection: false
    selectionColor: Theme.selectionFill
    selectedTextColor: Theme.primary
    activeFocusOnPress: true
}
