import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The developer-tool resources an analysis identified, read-only, in one
// collapsible block grouped by kind. `resources` is the DevelopmentResourcesModel
// the embedding screen fills; with no resources the view takes no space.
DisclosureGroup {
    id: root

    required property DevelopmentResourcesModel resources

    visible: resources.isShown
    text: resources.title
    font: Theme.headline
    contentTopPadding: 8

    Column {
        id: groupColumn
        spacing: 12
        Layout.fillWidth: true
        width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width

        PlainText {
            text: root.resources.note
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            width: groupColumn.width
        }
        Repeater {
            model: root.resources.groups
            DisclosureGroup {
                id: group
                required property string title
                required property var cards
                required property int index

                text: title
                font: Theme.subheadline
                // The group's flag lives in the model, keyed by kind, so an
                // update of the list leaves open groups open.
                Component.onCompleted: expanded = root.resources.groups.isExpanded(index)
                onExpandedChanged: root.resources.groups.setExpanded(index, expanded)
                width: groupColumn.width

                Column {
                    id: cardColumn
                    spacing: 8
                    Layout.fillWidth: true
                    width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
                    Layout.topMargin: 8
                    Repeater {
                        model: group.cards
                        DevelopmentResourceCard {
                            required property var modelData
                            resource: modelData
                            width: cardColumn.width
                        }
                    }
                }
            }
        }
    }
}
