import QtQuick
import QtQuick.Layouts
import Tidvane

// Processor, memory, and battery or network, sharing the width equally.
RowLayout {
    id: root

    required property MenuBarPopoverModel model

    spacing: Theme.spacingMedium

    PopoverReadingTile {
        objectName: "cpuTile"
        title: "CPU"
        symbol: "cpu.fill"
        tint: Theme.blue
        value: root.model.cpuText
    }
    PopoverReadingTile {
        objectName: "memoryTile"
        title: "Memória"
        symbol: "memorychip.fill"
        tint: Theme.purple
        value: root.model.memoryText
    }
    PopoverReadingTile {
        objectName: "thirdTile"
        title: root.model.thirdTileTitle
        symbol: root.model.thirdTileSymbol
        tint: Theme.green
        value: root.model.thirdTileText
    }
}
