import QtQuick
import QtQuick.Layouts
import Tidvane

// A card of the settings window, its rows stacked at the leading edge with
// `spacing` (the card's own) between them.
GlassCard {
    id: card

    default property alias rows: column.data

    material: Theme.materialRegular
    padding: Theme.spacingXLarge
    cornerRadius: Theme.radiusCard
    spacing: Theme.spacingLarge
    Layout.fillWidth: true

    ColumnLayout {
        id: column
        width: card.availableWidth
        spacing: card.spacing
    }
}
