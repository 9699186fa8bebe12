import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// "O que mais ocupa espaço": the seven largest locations with their bars.
ColumnLayout {
    id: root

    required property HomeModel home

    spacing: 10

    LargestLocationsModel {
        id: largest
        home: root.home
    }

    PlainText {
        text: "O que mais ocupa espaço"
        font: Qt.font({ family: Theme.title3.family, pixelSize: Theme.title3.pixelSize, weight: Font.Bold })
        color: Theme.primary
    }

    GlassCard {
        padding: 0
        cornerRadius: 16
        Layout.fillWidth: true

        Column {
            id: largestColumn
            width: parent.width
            spacing: 0

            Repeater {
                model: largest.rows
                delegate: ColumnLayout {
                    id: row
                    required property string path
                    required property string title
                    required property string badgeText
                    required property string badgeTone
                    required property real barFraction
                    required property string sizeText
                    required property bool reviewable
                    required property string help
                    required property bool last
                    readonly property color tint: Theme[badgeTone]

                    objectName: "largestRow"
                    spacing: 0
                    width: largestColumn.width

                    RowLayout {
                        spacing: 12
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 9
                        Layout.bottomMargin: 9

                        ColumnLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            RowLayout {
                                spacing: 8
                                Layout.fillWidth: true
                                PlainText {
                                    text: row.title
                                    font: Qt.font({ family: Theme.subheadline.family, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                                    color: Theme.primary
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    Layout.fillWidth: implicitWidth > width
                                    Layout.maximumWidth: implicitWidth
                                }
                                CapsuleBadge {
                                    objectName: "largestBadge"
                                    text: row.badgeText
                                    tint: row.tint
                                    font: Qt.font({ family: Theme.caption2.family, pixelSize: Theme.caption2.pixelSize, weight: Font.DemiBold })
                                    horizontalPadding: 6
                                    verticalPadding: 2
                                }
                                Item { Layout.fillWidth: true }
                            }
                            Item {
                                implicitHeight: 4
                                Layout.fillWidth: true
                                Accessible.ignored: true
                                Rectangle {
                                    width: Math.max(4, parent.width * row.barFraction)
                                    height: parent.height
                                    radius: 2
                                    color: Qt.alpha(row.tint, 0.45)
                                }
                            }
                        }
                        PlainText {
                            text: row.sizeText
                            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                            color: Theme.primary
                            Layout.leftMargin: 12
                        }
                        IconButton {
                            visible: row.reviewable
                            objectName: "largestReviewButton"
                            text: "Revisar"
                            Accessible.name: "Revisar " + row.title
                            controlSize: "small"
                            enabled: largest.reviewEnabled
                            onClicked: largest.review(row.path)
                        }
                        IconButton {
                            visible: !row.reviewable
                            objectName: "largestRevealButton"
                            text: "Mostrar na pasta"
                            Accessible.name: "Mostrar " + row.title + " na pasta"
                            symbol: "magnifyingglass"
                            iconOnly: true
                            buttonStyle: "borderless"
                            onClicked: largest.reveal(row.path)
                            HelpTooltip { text: row.help }
                        }
                    }
                    Rectangle {
                        visible: !row.last
                        color: Theme.separator
                        implicitHeight: 1
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
