import QtQuick
import QtQuick.Controls.Basic
import Tidvane

// The help text of the item it is placed in, shown after the pointer rests
// on that item. Placed as a child: `HelpTooltip { text: "..." }`.
Item {
    id: root

    property string text

    anchors.fill: parent

    HoverHandler { id: hover }

    ToolTip {
        id: tip
        visible: hover.hovered && root.text !== ""
        delay: 600
        text: root.text
        font: Theme.callout
        padding: Theme.spacingSmall + 2
        // A plain Text, not PlainText: PlainText shows its cut text through
        // this tooltip, and this tooltip's text wraps, never cut.
        contentItem: Text {
            textFormat: Text.PlainText
            text: tip.text
            font: tip.font
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        background: Rectangle {
            color: Theme.contentBackground
            radius: Theme.radiusSmall
            border.width: 1
            border.color: Theme.separator
        }
    }
}
