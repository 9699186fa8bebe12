import QtQuick
import QtQuick.Layouts
import Tidvane

// One lifetime cleanup record: where it came from, how many items and when,
// and the bytes it processed.
Rectangle {
    id: root

    required property int index
    required property string channelTitle
    required property string detailText
    required property string freedText

    objectName: "historyRow"
    implicitHeight: row.implicitHeight + 2 * Theme.spacingMedium
    color: index % 2 === 0 ? Theme.materialRegular : "transparent"
    radius: Theme.radiusMedium

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingLarge
        anchors.rightMargin: Theme.spacingLarge

        ColumnLayout {
            spacing: Theme.spacingTiny
            Layout.fillWidth: true

            PlainText {
                text: root.channelTitle
                font: Theme.subheadlineSemibold
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainText {
                text: root.detailText
                font: Theme.caption2
                color: Theme.secondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        PlainText {
            text: root.freedText
            font: Theme.subheadlineMonoBold
            color: Theme.green
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
