import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The history section: what grew, the restore of the last Trash operation,
// the result of every cleanup and the summarized lifetime records. Shown,
// it starts nothing.
Item {
    id: root

    HistoryModel {
        id: history
    }

    KeepFocusInView { flickable: scroll.contentItem }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Item {
            width: scroll.availableWidth
            implicitHeight: column.implicitHeight + 2 * 28

            ColumnLayout {
                id: column
                x: 28 + Math.max(0, (parent.width - 56 - width) / 2)
                y: 28
                width: Math.min(1100, parent.width - 56)
                spacing: 20

                ChannelHeaderView {
                    channel: Navigation.History
                    Layout.fillWidth: true
                }

                HistoryGrowthCard {
                    model: history
                    Layout.fillWidth: true
                }

                HistoryRestoreCard {
                    visible: history.showsRestoreCard
                    model: history
                    Layout.fillWidth: true
                }

                PlainText {
                    text: "Resultados das limpezas"
                    font: Qt.font({ family: Theme.title2.family, pixelSize: Theme.title2.pixelSize, weight: Font.Bold })
                    color: Theme.primary
                    Layout.fillWidth: true
                }

                PlainText {
                    objectName: "noActivitiesText"
                    visible: history.showsNoActivities
                    text: "As próximas operações aparecerão aqui, com os itens removidos, preservados e as falhas."
                    font: Theme.body
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }

                Column {
                    id: activityColumn
                    visible: activityRows.count > 0
                    spacing: 20
                    Layout.fillWidth: true
                    width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
                    Repeater {
                        id: activityRows
                        model: history.activities
                        delegate: HistoryActivityCard {
                            width: activityColumn.width
                        }
                    }
                }

                HistoryRecordsGroup {
                    visible: history.showsRecords
                    records: history.records
                    Layout.fillWidth: true
                }
            }
        }
    }
}
