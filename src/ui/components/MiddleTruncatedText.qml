import QtQuick
import Tidvane

// One line of text shortened in the middle when it does not fit, so both the
// start and the end of a path or an identifier stay readable.
PlainText {
    font: Theme.body
    color: Theme.primary
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideMiddle
}
