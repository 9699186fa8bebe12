import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// One developer resource: title and size, state badge, location, and the
// evidence behind its state under "Por que este resultado?".
GlassCard {
    id: root

    // A card map of DevelopmentResourcesModel: id, title, sizeText, badge,
    // state, path, evidence, guidance.
    required property var resource

    readonly property color stateColor: resource.state === "inUse" ? Theme.blue
                                      : resource.state === "preserved" ? Theme.green
                                      : resource.state === "review" ? Theme.orange : Theme.secondary

    material: Theme.materialRegular
    padding: 12
    cornerRadius: 16

    ColumnLayout {
        width: parent.width
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            PlainText {
                text: root.resource.title
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainText {
                visible: root.resource.sizeText !== ""
                text: root.resource.sizeText
                font: Theme.caption
                color: Theme.primary
            }
        }
        PlainText {
            text: root.resource.badge
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
            color: root.stateColor
        }
        SelectableText {
            visible: root.resource.path !== ""
            text: root.resource.path
            font: Theme.caption2
            color: Theme.secondary
            Layout.fillWidth: true
        }
        DisclosureGroup {
            text: "Por que este resultado?"
            font: Theme.caption
            Layout.fillWidth: true

            Column {
                id: evidenceColumn
                spacing: 5
                Layout.fillWidth: true
                width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
                Layout.topMargin: 4
                Repeater {
                    model: root.resource.evidence
                    PlainText {
                        required property string modelData
                        text: modelData
                        font: Theme.caption
                        color: Theme.primary
                        wrapMode: Text.Wrap
                        width: evidenceColumn.width
                    }
                }
                PlainText {
                    text: root.resource.guidance
                    font: Theme.caption
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    width: evidenceColumn.width
                }
                IconButton {
                    visible: root.resource.path !== ""
                    text: "Mostrar na pasta"
                    Accessible.name: "Mostrar " + root.resource.title + " na pasta"
                    controlSize: "small"
                    onClicked: Workspace.reveal(root.resource.path)
                }
            }
        }
    }
}
