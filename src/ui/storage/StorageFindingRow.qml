import QtQuick
import QtQuick.Layouts
import Tidvane

// One measured location, read-only: title and size, the status badge, what
// removing it would cost, and its details behind "Ver detalhes". A delegate
// of StorageFindingListModel (every role is a required property). Wrapped
// texts sit in positioners, which follow their heights as they wrap.
// Compact, for a short window, "Ver detalhes" stands at the end of the
// status line instead of a line of its own; the details still open below
// what removing would cost.
Column {
    id: root

    required property string path
    required property string title
    required property string sizeText
    required property string statusText
    required property string statusSymbol
    required property bool selectable
    required property string consequence
    required property string reason
    required property bool sharedBlocks
    required property var issues

    // Whether "Ver detalhes" is open; it starts closed.
    property alias detailsExpanded: details.expanded
    property bool compact: false

    readonly property color statusColor: selectable ? Theme.blue : Theme.secondary

    spacing: 8

    Item {
        width: parent.width
        height: Math.max(titleText.implicitHeight, sizeLabel.implicitHeight)
        PlainText {
            id: titleText
            anchors.left: parent.left
            anchors.right: sizeLabel.left
            anchors.rightMargin: 16
            text: root.title
            font: Theme.headline
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        PlainText {
            id: sizeLabel
            anchors.right: parent.right
            text: root.sizeText
            font: Theme.subheadline
            color: Theme.primary
        }
    }
    Item {
        width: parent.width
        height: Math.max(status.implicitHeight, root.compact ? details.implicitHeight : 0)
        Row {
            id: status
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                symbol: root.statusSymbol
                size: Theme.caption.pixelSize + 2
                color: root.statusColor
                anchors.verticalCenter: parent.verticalCenter
            }
            PlainText {
                text: root.statusText
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                color: root.statusColor
            }
        }
        Item {
            id: statusLineSlot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: root.compact ? details.implicitWidth : 0
            height: root.compact ? details.implicitHeight : 0
        }
    }
    PlainText {
        objectName: "findingConsequence"
        text: root.consequence
        font: Theme.callout
        color: Theme.secondary
        wrapMode: Text.Wrap
        width: parent.width
    }
    Column {
        visible: !root.compact || details.expanded
        width: parent.width

        Item {
            id: ownLineSlot
            width: parent.width
            height: root.compact ? 0 : details.implicitHeight
        }

        // The label alone; what it shows stands below, in the column.
        DisclosureGroup {
            id: details
            objectName: "findingDetails"
            parent: root.compact ? statusLineSlot : ownLineSlot
            width: root.compact ? implicitWidth : parent.width
            text: "Ver detalhes"
            accessibleName: "Ver detalhes de " + root.title
            font: Theme.caption
            color: Theme.secondary
        }

        Column {
            visible: details.expanded
            topPadding: root.compact ? 0 : 6
            spacing: 8
            width: parent.width
            PlainText {
                text: root.reason
                font: Theme.caption
                color: Theme.primary
                wrapMode: Text.Wrap
                width: parent.width
            }
            SelectableText {
                text: root.path
                font: Theme.caption
                width: parent.width
            }
            PlainText {
                visible: root.sharedBlocks
                text: "Blocos compartilhados: ganho de espaço desconhecido. Não some cópias como espaço recuperável."
                font: Theme.caption
                color: Theme.primary
                wrapMode: Text.Wrap
                width: parent.width
            }
            Repeater {
                model: root.issues
                PlainText {
                    required property string modelData
                    text: modelData
                    font: Theme.caption
                    color: Theme.primary
                    wrapMode: Text.Wrap
                    width: parent.width
                }
            }
            IconButton {
                objectName: "revealFindingButton"
                text: "Mostrar na pasta"
                Accessible.name: "Mostrar " + root.title + " na pasta"
                controlSize: "small"
                onClicked: Workspace.reveal(root.path)
            }
        }
    }
}
