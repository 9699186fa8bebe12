import QtQuick
import QtQuick.Layouts
import Tidvane

// The card around the ring chart: its title, the chart of the folder on
// screen and the hint. When the screen is too short or too narrow for the
// whole chart, the chart is drawn smaller; it keeps its own coordinates, so
// pointing at an arc means the same at any size.
GlassCard {
    id: card

    required property DiskMapChannelViewModel viewModel
    // The height the card may take at most.
    property real heightLimit: chartSide
    // The width the card may take at most.
    property real widthLimit: chartSide + leftPadding + rightPadding

    readonly property real chartSide: card.viewModel.ring.side
    // What the card can give the chart once its title and hint are placed.
    readonly property real roomForChart: heightLimit - topPadding - bottomPadding - title.implicitHeight
                                         - hint.implicitHeight - 2 * column.spacing
    readonly property real chartScale: Math.max(0.5, Math.min(1, roomForChart / chartSide,
                                                              (widthLimit - leftPadding - rightPadding) / chartSide))

    padding: Theme.diskMapCardPadding
    cornerRadius: Theme.diskMapCardRadius
    implicitWidth: chartSide * chartScale + leftPadding + rightPadding
    Layout.preferredWidth: implicitWidth

    ColumnLayout {
        id: column
        width: parent.width
        spacing: Theme.spacingLarge

        PlainText {
            id: title
            text: "Mapa de Anéis por Nível de Pasta"
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
            color: Theme.secondary
            Layout.alignment: Qt.AlignHCenter
        }

        Item {
            implicitWidth: card.chartSide * card.chartScale
            implicitHeight: card.chartSide * card.chartScale
            Layout.alignment: Qt.AlignHCenter

            DiskMapRingChart {
                chart: card.viewModel.ring
                scale: card.chartScale
                transformOrigin: Item.TopLeft
            }
        }

        PlainText {
            id: hint
            text: "Passe o mouse sobre os arcos ou clique em uma pasta para mergulhar."
            font: Theme.caption2
            color: Theme.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
