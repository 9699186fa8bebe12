import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// Tells the user that some sizes on the screen were measured only in part:
// one orange, collapsible line listing each issue once. With no issues it
// is hidden and takes no space.
DisclosureGroup {
    id: root

    // The issue texts of the screen's measurements, in any order, repeats allowed.
    property var issues: []

    visible: notice.isShown
    text: notice.label
    font: Theme.caption
    color: Theme.orange

    MeasurementCoverageNoticeModel {
        id: notice
        issues: root.issues
    }

    Flickable {
        id: scroller
        clip: true
        contentWidth: width
        contentHeight: lines.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, Theme.noticeContentMaxHeight)
        Layout.topMargin: Theme.spacingSmall

        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: lines
            width: scroller.width - (scroller.contentHeight > scroller.height ? Theme.spacingLarge : 0)
            spacing: 5

            PlainText {
                text: notice.caveat
                font: Theme.caption
                color: Theme.orange
                wrapMode: Text.Wrap
                width: lines.width
            }
            Repeater {
                model: notice.distinctIssues
                SelectableText {
                    required property string modelData
                    text: modelData
                    font: Theme.caption
                    color: Theme.orange
                    width: lines.width
                }
            }
        }
    }
}
