import QtQuick
import QtQuick.Layouts
import Tidvane

// "Seu computador agora": the four live tiles, as many columns as fit.
ColumnLayout {
    id: root

    spacing: 10

    DashboardMetrics {
        id: metrics
    }

    RowLayout {
        Layout.fillWidth: true
        PlainText {
            text: "Seu computador agora"
            font: Qt.font({ family: Theme.title3.family, pixelSize: Theme.title3.pixelSize, weight: Font.Bold })
            color: Theme.primary
            Layout.fillWidth: true
        }
        PlainText {
            text: "Atualiza a cada 3 s"
            font: Theme.caption
            color: Theme.secondary
        }
    }

    Grid {
        id: grid
        readonly property int count: metrics.columnCount(width)
        columns: count
        columnSpacing: 12
        rowSpacing: 12
        Layout.fillWidth: true

        Repeater {
            model: metrics.tiles
            delegate: Rectangle {
                id: tile
                required property string title
                required property string symbol
                required property string tone
                required property string value
                required property string detail
                readonly property color tint: Theme[tone]

                objectName: "metricTile"
                width: (grid.width - (grid.count - 1) * grid.columnSpacing) / grid.count
                implicitHeight: content.implicitHeight + 28
                radius: Theme.radiusTile
                color: Qt.alpha(tint, 0.08)
                border.width: 1
                border.color: Qt.alpha(tint, 0.18)

                Accessible.role: Accessible.StaticText
                Accessible.name: title + ", " + value + ", " + detail

                ColumnLayout {
                    id: content
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 7

                    RowLayout {
                        spacing: 5
                        Icon {
                            symbol: tile.symbol
                            size: Theme.caption.pixelSize + 2
                            color: tile.tint
                        }
                        PlainText {
                            text: tile.title
                            font: Qt.font({ family: Theme.caption.family, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                            color: tile.tint
                        }
                    }
                    PlainText {
                        objectName: "metricValue"
                        text: tile.value
                        font: Theme.metricValue
                        color: Theme.primary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    PlainText {
                        text: tile.detail
                        font: Theme.caption
                        color: Theme.secondary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
