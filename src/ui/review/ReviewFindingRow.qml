import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// One finding of a file review: checkbox, title, explanation, size and the
// details it unfolds. Blocked rows are inert and shown only while their
// disclosure is open. The first row of a group carries the group's header
// above it, so the keyboard reaches the header's checkbox, then the rows
// below it, in the order they are read.
Item {
    id: root

    required property ReviewSheetModel reviewModel
    required property int index
    required property string section
    required property string path
    required property string title
    required property string folder
    required property string explanation
    required property string sizeText
    required property string reason
    required property var notes
    required property bool selectable
    required property bool selected
    required property bool blocked
    required property bool expanded

    readonly property bool shown: !blocked || reviewModel.showBlocked
    readonly property bool startsSection: ListView.section !== ListView.previousSection
    readonly property real headerHeight: startsSection ? header.implicitHeight : 0

    visible: shown || startsSection

    // Takes the keyboard focus on the row's checkbox, with the ring a Tab
    // shows; false when the row is hidden or its checkbox inert.
    function focusCheckBox() {
        if (!shown || !checkBox.enabled) return false
        checkBox.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    implicitHeight: headerHeight + (shown ? content.implicitHeight + 16 + 1 : 0)

    // Made only for the row that starts its group: the others show none.
    Loader {
        id: header
        active: root.startsSection
        width: root.width
        sourceComponent: ReviewSectionHeader {
            section: root.section
            reviewModel: root.reviewModel
        }
    }

    ColumnLayout {
        id: content
        visible: root.shown
        opacity: root.selectable ? 1 : 0.6
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: root.headerHeight + 8
        spacing: 6

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            HiddenLabelCheckBox {
                id: checkBox
                objectName: "findingCheckBox"
                text: "Selecionar " + root.title
                Accessible.name: text + ", " + root.sizeText
                // The total the header shows, read as it changes with a tick;
                // only on the box that has the focus, so that a change tells
                // one object, not every box of the list.
                Accessible.description: activeFocus ? root.reviewModel.spokenTotal : ""
                checked: root.selected
                enabled: !root.blocked && !root.reviewModel.cleaning
                Layout.alignment: Qt.AlignTop
                onToggled: root.reviewModel.toggle(root.path, checked, true)
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                MiddleTruncatedText {
                    text: root.title
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                    Layout.fillWidth: true
                }
                MiddleTruncatedText {
                    objectName: "reviewRowFolder"
                    visible: root.folder !== ""
                    text: root.folder
                    font: Theme.caption
                    color: Theme.secondary
                    Layout.fillWidth: true
                }
                PlainText {
                    text: root.explanation
                    font: Theme.caption
                    color: Theme.secondary
                    wrapMode: root.expanded ? Text.Wrap : Text.NoWrap
                    maximumLineCount: root.expanded ? 1000 : 1
                    elide: root.expanded ? Text.ElideNone : Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            PlainText {
                text: root.sizeText
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Medium, features: { "tnum": 1 } })
                color: Theme.primary
                Layout.alignment: Qt.AlignTop
            }
            IconButton {
                objectName: "findingDetailsButton"
                buttonStyle: "borderless"
                iconOnly: true
                controlSize: "small"
                symbol: root.expanded ? "chevron.up" : "info.circle"
                text: root.expanded ? "Ocultar detalhes" : "Ver detalhes"
                Accessible.name: text + " de " + root.title
                ToolTip.text: root.expanded ? "Ocultar detalhes" : "Ver caminho e motivo"
                AccessibleDisclosure.expanded: root.expanded
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Layout.alignment: Qt.AlignTop
                onClicked: root.reviewModel.findings.toggleExpanded(root.index)
            }
        }

        ColumnLayout {
            objectName: "findingDetails"
            visible: root.expanded
            spacing: 4
            Layout.fillWidth: true
            Layout.leftMargin: 32
            PlainText {
                text: root.reason
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            SelectableText {
                text: root.path
                font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption2.pixelSize })
                color: Theme.secondary
                wrapMode: TextEdit.WrapAnywhere
                Layout.fillWidth: true
            }
            Column {
                id: noteColumn
                visible: noteRows.count > 0
                spacing: 4
                Layout.fillWidth: true
                width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
                Repeater {
                    id: noteRows
                    model: root.notes
                    PlainText {
                        required property string modelData
                        text: modelData
                        font: Theme.caption
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                        width: noteColumn.width
                    }
                }
            }
            IconButton {
                buttonStyle: "borderless"
                controlSize: "small"
                text: "Mostrar na pasta"
                Accessible.name: "Mostrar " + root.title + " na pasta"
                tint: Theme.blue
                onClicked: root.reviewModel.reveal(root.path)
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 44
        height: 1
        color: Theme.separator
        visible: root.shown
    }
}
