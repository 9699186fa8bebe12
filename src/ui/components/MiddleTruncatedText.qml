import QtQuick
import Tidvane

// One line of text shortened in the middle when it does not fit, so both the
// start and the end of a path or an identifier stay readable. A path gives
// way in its folders, so the name at its end stays whole while it fits.
Item {
    id: root

    property string text
    property alias font: label.font
    property alias color: label.color
    // Whether what is drawn is shorter than `text`.
    readonly property bool truncated: label.text !== text || label.truncated

    implicitWidth: Math.ceil(whole.advanceWidth)
    implicitHeight: label.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    TextMetrics {
        id: whole
        font: label.font
        text: root.text
    }

    PlainText {
        id: label
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        text: Texts.elidedPath(root.text, font, root.width)
        wholeText: root.text
        cut: root.truncated
        font: Theme.body
        color: Theme.primary
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        // Only a width the measure above got wrong by a fraction is cut here.
        elide: Text.ElideMiddle
        Accessible.ignored: true
    }
}
