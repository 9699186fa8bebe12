import QtQuick
import QtQuick.Layouts
import Tidvane

// One row of the flat duplicates list: a group's header or one of its copies.
// The rows of a group together draw its card: each row shows its slice of a
// GlassCard (rounded at the header's top and the last copy's bottom), and
// the last copy leaves the gap before the next card.
Item {
    id: row

    required property bool isHeader
    required property string groupId
    required property string fileId
    required property bool isLastGroup
    required property string title
    required property string selectedText
    required property string name
    required property string path
    required property string displayPath
    required property string dateText
    required property string badgeText
    required property string badgeTint
    required property bool isMarked
    required property bool isLastCopy
    required property string note
    // On a copy, its group's title and selected size, read with its box.
    property string groupText: ""

    signal markToggled(bool checked)

    // Room on each side for the card's shadow.
    readonly property real inset: Theme.spacingMedium
    readonly property real padding: Theme.spacingLarge + 2
    readonly property real gapAfter: !isHeader && isLastCopy && !isLastGroup ? Theme.spacingLarge : 0
    readonly property real topSpace: isHeader ? padding : Theme.spacingMedium
    readonly property real bottomSpace: isHeader || isLastCopy ? padding : 0
    readonly property real cardHeight: height - gapAfter
    // How far the card runs on past this slice, hidden by the clip.
    readonly property real overrun: 2 * Theme.radiusCard

    implicitHeight: topSpace + (isHeader ? header.implicitHeight : copyLine.implicitHeight) + bottomSpace + gapAfter

    Item {
        anchors.fill: parent
        clip: true

        GlassCard {
            x: row.inset
            y: row.isHeader ? 0 : -row.overrun
            width: parent.width - 2 * row.inset
            height: row.cardHeight + (row.isHeader ? 0 : row.overrun) + (row.isLastCopy && !row.isHeader ? 0 : row.overrun)
            padding: 0
            cornerRadius: Theme.radiusCard
        }
    }

    ColumnLayout {
        id: header
        visible: row.isHeader
        // A screen reader finds each group by its header, as the eye does.
        Accessible.role: Accessible.Heading
        Accessible.name: (row.selectedText === "" ? row.title : row.title + " · " + row.selectedText)
                         + (row.note === "" ? "" : ". " + row.note)
        x: row.inset + row.padding
        y: row.topSpace
        width: row.width - 2 * (row.inset + row.padding)
        spacing: Theme.spacingMedium

        RowLayout {
            spacing: Theme.spacingMedium
            Layout.fillWidth: true

            Icon {
                symbol: "doc.on.doc.fill"
                size: Theme.subheadline.pixelSize + 4
                color: Theme.teal
                Layout.alignment: Qt.AlignVCenter
                Accessible.ignored: true
            }
            PlainText {
                objectName: "groupTitle"
                text: row.title
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            PlainText {
                objectName: "groupSelected"
                text: row.selectedText
                font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
                color: Theme.teal
                Layout.alignment: Qt.AlignVCenter
            }
        }
        PlainText {
            objectName: "groupNote"
            visible: row.note !== ""
            text: row.note
            font: Theme.caption
            color: Theme.orange
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Rectangle {
            implicitHeight: 1
            color: Theme.separator
            Layout.fillWidth: true
        }
    }

    DuplicateCopyLine {
        id: copyLine
        visible: !row.isHeader
        x: row.inset + row.padding
        y: row.topSpace
        width: row.width - 2 * (row.inset + row.padding)
        name: row.name
        path: row.path
        displayPath: row.displayPath
        dateText: row.dateText
        badgeText: row.badgeText
        badgeTint: row.badgeTint
        isMarked: row.isMarked
        groupText: row.groupText
        onMarkToggled: checked => row.markToggled(checked)
    }
}
