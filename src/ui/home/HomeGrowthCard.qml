import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// What grew since the previous analysis, and how free space changed.
ColumnLayout {
    id: root

    required property HomeModel home

    visible: growth.shown
    spacing: 10

    GrowthCardModel {
        id: growth
        home: root.home
    }

    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        PlainText {
            objectName: "growthHeader"
            text: growth.headerText
            font: Qt.font({ family: Theme.title3.family, pixelSize: Theme.title3.pixelSize, weight: Font.Bold })
            color: Theme.primary
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        PlainText {
            objectName: "freeSpaceLine"
            visible: growth.showsFreeSpace
            text: growth.freeSpaceText
            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption.pixelSize })
            color: growth.freeSpaceFell ? Theme.orange : Theme.secondary
        }
    }

    GlassCard {
        visible: growth.hasRows
        padding: 0
        cornerRadius: 16
        Layout.fillWidth: true

        Column {
            id: growthColumn
            width: parent.width
            spacing: 0

            Repeater {
                model: growth.rows
                delegate: ColumnLayout {
                    id: row
                    required property string path
                    required property string title
                    required property bool isNew
                    required property string pathText
                    required property string deltaText
                    required property bool reviewable
                    required property string help
                    required property bool last

                    spacing: 0
                    width: growthColumn.width

                    RowLayout {
                        spacing: 12
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 9
                        Layout.bottomMargin: 9

                        Icon {
                            symbol: row.isNew ? "plus.circle.fill" : "arrow.up.right.circle.fill"
                            size: Theme.title3.pixelSize + 3
                            color: Theme.orange
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            RowLayout {
                                spacing: 6
                                Layout.fillWidth: true
                                PlainText {
                                    text: row.title
                                    font: Qt.font({ family: Theme.subheadline.family, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                                    color: Theme.primary
                                    elide: Text.ElideRight
                                    Layout.fillWidth: implicitWidth > width
                                    Layout.maximumWidth: implicitWidth
                                }
                                CapsuleBadge {
                                    visible: row.isNew
                                    text: "Novo"
                                    tint: Theme.orange
                                    fillOpacity: 0.18
                                    font: Qt.font({ family: Theme.caption2.family, pixelSize: Theme.caption2.pixelSize, weight: Font.Bold })
                                    horizontalPadding: 6
                                    verticalPadding: 1
                                }
                                Item { Layout.fillWidth: true }
                            }
                            MiddleTruncatedText {
                                text: row.pathText
                                font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption2.pixelSize })
                                color: Theme.tertiary
                                Layout.fillWidth: true
                            }
                        }
                        PlainText {
                            text: row.deltaText
                            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                            color: Theme.orange
                        }
                        IconButton {
                            visible: row.reviewable
                            objectName: "growthReviewButton"
                            text: "Revisar"
                            Accessible.name: "Revisar " + row.title
                            controlSize: "small"
                            enabled: growth.actionsEnabled
                            onClicked: growth.review(row.path)
                        }
                        IconButton {
                            visible: !row.reviewable
                            objectName: "growthRevealButton"
                            text: "Mostrar na pasta"
                            Accessible.name: "Mostrar " + row.title + " na pasta"
                            symbol: "magnifyingglass"
                            iconOnly: true
                            buttonStyle: "borderless"
                            onClicked: growth.reveal(row.path)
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

    PlainText {
        visible: growth.hasRows
        text: "Compara locais lidos por completo nas duas análises; \"Novo\" não existia na anterior. Crescer não significa que é lixo."
        font: Theme.caption
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    PlainText {
        visible: !growth.hasRows
        text: "Nenhum local medido cresceu 100 MB ou mais."
        font: Theme.subheadline
        color: Theme.secondary
        Layout.fillWidth: true
    }
}
