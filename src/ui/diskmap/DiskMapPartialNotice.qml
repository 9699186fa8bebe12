import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// Under a folder that was not read whole: a collapsed orange notice that
// lists, when opened, what could not be measured, in the order found (the
// list may be empty).
DisclosureGroup {
    id: root

    property var issues: []

    objectName: "diskMapPartialNotice"
    text: "Mapa parcial · alguns locais não puderam ser medidos"
    font: Theme.caption
    color: Theme.orange
    contentTopPadding: Theme.spacingSmall

    ScrollView {
        clip: true
        contentWidth: availableWidth
        implicitHeight: Math.min(issueColumn.implicitHeight, Theme.noticeContentMaxHeight)
        Layout.fillWidth: true
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            id: issueColumn
            width: parent.width
            spacing: Theme.spacingSmall + 2
            Repeater {
                model: root.issues
                PlainText {
                    required property string modelData
                    text: modelData
                    font: Theme.caption
                    color: Theme.orange
                    wrapMode: Text.Wrap
                    width: issueColumn.width
                }
            }
        }
    }
}
