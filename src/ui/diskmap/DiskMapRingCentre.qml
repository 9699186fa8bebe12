import QtQuick
import QtQuick.Layouts
import Tidvane

// The middle of the ring chart: the folder's total and name, or, while a
// node is hovered (on an arc or in the list), that node's symbol, name and
// size, with "Clique para abrir" for a folder. Plain byte texts only.
ColumnLayout {
    id: root

    required property DiskMapRingChartModel chart

    spacing: Theme.spacingSmall

    // The folder.
    PlainText {
        visible: !root.chart.showsHovered
        text: "MAPEADO"
        font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption2.pixelSize, weight: Font.Bold })
        color: Theme.secondary
        Layout.alignment: Qt.AlignHCenter
    }
    PlainText {
        objectName: "ringTotal"
        visible: !root.chart.showsHovered
        text: root.chart.totalText
        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.title.pixelSize, weight: Font.Bold })
        color: Theme.cyan
        Layout.alignment: Qt.AlignHCenter
    }
    PlainText {
        visible: !root.chart.showsHovered
        text: root.chart.rootName
        font: Theme.caption
        color: Theme.secondary
        elide: Text.ElideMiddle
        horizontalAlignment: Text.AlignHCenter
        Layout.maximumWidth: Theme.ringCentreTextWidth
        Layout.alignment: Qt.AlignHCenter
    }

    // The hovered node.
    Icon {
        visible: root.chart.showsHovered
        symbol: root.chart.hoveredSymbol
        size: Theme.title2.pixelSize
        color: Theme.cyan
        Layout.alignment: Qt.AlignHCenter
    }
    PlainText {
        objectName: "ringHoveredName"
        visible: root.chart.showsHovered
        text: root.chart.hoveredName
        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.headline.pixelSize, weight: Font.DemiBold })
        color: Theme.primary
        elide: Text.ElideMiddle
        horizontalAlignment: Text.AlignHCenter
        Layout.maximumWidth: Theme.ringCentreTextWidth
        Layout.alignment: Qt.AlignHCenter
    }
    PlainText {
        visible: root.chart.showsHovered
        text: root.chart.hoveredSizeText
        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.title2.pixelSize, weight: Font.Bold })
        color: Theme.primary
        Layout.alignment: Qt.AlignHCenter
    }
    PlainText {
        visible: root.chart.showsHovered && root.chart.hoveredHint !== ""
        text: root.chart.hoveredHint
        font: Theme.caption2
        color: Theme.secondary
        Layout.alignment: Qt.AlignHCenter
    }
}
