import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The status and control strip under a screen's scan button, for one long
// read of the scanner: `area` is ScanControlsModel.Storage, .Map or
// .Duplicates. It starts no read; the screen's own button does.
ColumnLayout {
    id: root

    property int area: ScanControlsModel.Storage
    readonly property alias model: scanModel

    spacing: 6

    ScanControlsModel {
        id: scanModel
        area: root.area
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        ScanActivityLine {
            visible: scanModel.scanning
            controls: scanModel
            Layout.fillWidth: true
        }
        // Anchored, not a layout: a layout hidden during a read kept the
        // text where it stood before the symbol came, under the symbol.
        Item {
            visible: !scanModel.scanning
            implicitHeight: Math.max(summarySymbol.implicitHeight, summaryText.implicitHeight)
            Layout.fillWidth: true
            Icon {
                id: summarySymbol
                objectName: "scanSummarySymbol"
                visible: scanModel.summarySymbol !== ""
                symbol: scanModel.summarySymbol
                size: Theme.caption.pixelSize + 2
                color: Theme.secondary
                anchors.verticalCenter: parent.verticalCenter
            }
            PlainText {
                id: summaryText
                objectName: "scanSummaryText"
                x: summarySymbol.visible ? summarySymbol.width + 5 : 0
                width: parent.width - x
                anchors.verticalCenter: parent.verticalCenter
                text: scanModel.summaryText
                font: Theme.caption
                color: Theme.secondary
                elide: Text.ElideRight
            }
        }
        IconButton {
            visible: scanModel.scanning
            text: "Pausar"
            symbol: "pause.fill"
            controlSize: "small"
            onClicked: scanModel.pause()
        }
        IconButton {
            visible: scanModel.continueShown
            text: "Continuar"
            symbol: "play.fill"
            controlSize: "small"
            onClicked: scanModel.continueScan()
            HelpTooltip { text: "Retoma de onde a leitura parou, reaproveitando o que já foi medido" }
        }
        ScanOptionsMenu {
            controls: scanModel
        }
    }

    Column {
        id: addedRootColumn
        visible: addedRoots.count > 0
        spacing: 6
        Layout.fillWidth: true
        width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
        Repeater {
            id: addedRoots
            model: scanModel.additionalRoots
            AddedFolderChip {
                required property string modelData
                path: modelData
                removable: scanModel.menuEnabled
                onRemoveClicked: scanModel.removeAdditionalRoot(modelData)
                width: addedRootColumn.width
            }
        }
    }

    SelectableText {
        visible: scanModel.duplicateRootsLine !== ""
        text: scanModel.duplicateRootsLine
        font: Theme.caption
        color: Theme.secondary
        Layout.fillWidth: true
    }
}
