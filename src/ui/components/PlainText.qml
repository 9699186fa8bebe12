import QtQuick
import Tidvane

// Text shown as it is written. Names of files, folders, apps, versions and
// processes come from outside: a "<b>" or an "<img src=…>" in one is part of
// the name, never markup to draw or an address to fetch. Every screen text is
// one of these; a text that really wants markup says so and escapes what it
// puts in from outside.
//
// A text cut short (elided, or shortened by its caller) shows its whole text
// in a tooltip when the pointer rests on it, so nothing is out of reach.
Text {
    id: root

    // The text before it was shortened, for a caller that shortens it itself.
    property string wholeText: text
    // Whether what is drawn is less than `wholeText`.
    property bool cut: truncated

    textFormat: Text.PlainText

    // What the eye reads, a screen reader reads: in full where it is cut.
    Accessible.role: Accessible.StaticText
    Accessible.name: wholeText
    // An empty line is nothing to read.
    Accessible.ignored: wholeText === ""

    // Most texts are never cut: the tooltip's holder is made the first time
    // one is, after the layout that cut it, and holds the tooltip only while
    // it is (a tooltip's own text wraps, never cut).
    property Item wholeTextTip: null
    function makeWholeTextTip() {
        // A text its list has already let go of (off the scene, about to be
        // deleted) makes nothing: its context may be gone.
        if (!wholeTextTip && cut && wholeText !== "" && root.parent !== null)
            wholeTextTip = wholeTextTipHolder.createObject(root)
    }
    // After the layout, by a timer the text owns: unlike Qt.callLater, it dies
    // with the text and never runs for a deleted one.
    Timer {
        id: tipAfterLayout
        interval: 0
        onTriggered: root.makeWholeTextTip()
    }
    onCutChanged: tipAfterLayout.restart()
    onWholeTextChanged: tipAfterLayout.restart()
    Component.onCompleted: tipAfterLayout.restart()

    Component {
        id: wholeTextTipHolder
        Loader {
            objectName: "wholeTextTip"
            anchors.fill: parent
            active: root.cut && root.wholeText !== ""
            sourceComponent: HelpTooltip { text: root.wholeText }
        }
    }
}
