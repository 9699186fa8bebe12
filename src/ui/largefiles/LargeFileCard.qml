import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// One large file: its checkbox, the kind's tile, name and path, how long ago
// it was opened, its size, and the buttons that open it (a plain document
// only; anything else is shown in its folder) and show it in its folder.
GlassCard {
    id: card

    required property string fileId
    required property string name
    required property string path
    required property string displayPath
    required property string symbol
    required property string ageText
    required property string sizeText
    required property bool isSelected

    signal selectionToggled(bool checked)

    padding: Theme.spacingLarge
    cornerRadius: Theme.radiusLarge

    RowLayout {
        width: parent.width
        spacing: Theme.spacingLarge

        HiddenLabelCheckBox {
            objectName: "fileCheckBox"
            text: "Selecionar " + card.name
            Accessible.name: text + ", " + card.sizeText + ", " + card.ageText
            checked: card.isSelected
            onToggled: {
                card.selectionToggled(checked);
                checked = Qt.binding(() => card.isSelected);
            }
            Layout.alignment: Qt.AlignVCenter
        }

        Rectangle {
            implicitWidth: Theme.fileRowIconTile
            implicitHeight: Theme.fileRowIconTile
            radius: Theme.radiusMedium
            color: Qt.alpha(Theme.purple, 0.14)
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true
            Icon {
                anchors.centerIn: parent
                symbol: card.symbol
                size: Theme.rowIconSymbol
                color: Theme.purple
            }
        }

        ColumnLayout {
            spacing: Theme.spacingTiny
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            PlainText {
                text: card.name
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize,
                                weight: Font.DemiBold })
                color: Theme.primary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            MiddleTruncatedText {
                text: card.displayPath
                font: Theme.caption2
                color: Theme.secondary
                Layout.fillWidth: true
            }
        }

        CapsuleBadge {
            text: card.ageText
            tint: Theme.secondary
            fillOpacity: 0.08
            font: Theme.caption
            horizontalPadding: Theme.spacingMedium
            verticalPadding: Theme.spacingTiny + 1
            Layout.alignment: Qt.AlignVCenter
        }

        PlainText {
            text: card.sizeText
            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.subheadline.pixelSize,
                            weight: Font.Bold })
            color: Theme.primary
            horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: Theme.rowSizeColumn
            Layout.alignment: Qt.AlignVCenter
        }

        IconButton {
            objectName: "openButton"
            text: "Pré-visualizar ou abrir arquivo"
            Accessible.name: text + " " + card.name
            symbol: "eye"
            iconOnly: true
            controlSize: "small"
            // What kept the file from opening (no application for its kind, gone) is said here.
            onClicked: {
                const problem = Workspace.openFile(card.path)
                if (problem !== "")
                    ToolTip.show(problem, 6000)
            }
            Layout.alignment: Qt.AlignVCenter
            HelpTooltip { text: parent.text }
        }
        IconButton {
            objectName: "revealButton"
            text: "Mostrar na pasta"
            Accessible.name: "Mostrar " + card.name + " na pasta"
            symbol: "magnifyingglass"
            iconOnly: true
            controlSize: "small"
            onClicked: Workspace.reveal(card.path)
            Layout.alignment: Qt.AlignVCenter
            HelpTooltip { text: parent.text }
        }
    }
}
