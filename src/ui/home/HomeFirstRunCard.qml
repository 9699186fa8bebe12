import QtQuick
import QtQuick.Layouts
import Tidvane

// Before the first analysis: what the analysis does, and the button that
// starts it (the same work as the disk card's button).
GlassCard {
    id: card

    required property HomeModel model

    padding: 24
    cornerRadius: 16

    ColumnLayout {
        width: parent.width
        spacing: 12

        Icon {
            symbol: "sparkles"
            size: Theme.firstRunSymbol
            color: Theme.blue
            Layout.alignment: Qt.AlignHCenter
        }
        PlainText {
            text: "Descubra o que dá para liberar"
            font: Qt.font({ family: Theme.title2.family, pixelSize: Theme.title2.pixelSize, weight: Font.Bold })
            color: Theme.primary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PlainText {
            text: "A análise leva alguns segundos e só lê o disco. Depois você libera o que é seguro com um clique e escolhe o resto."
            font: Theme.callout
            color: Theme.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.maximumWidth: Theme.firstRunTextWidth
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
        }
        IconButton {
            id: start
            objectName: "firstRunAnalyzeButton"
            text: "Analisar agora"
            symbol: "magnifyingglass"
            buttonStyle: "prominent"
            controlSize: "large"
            titleWeight: Font.DemiBold
            horizontalPadding: Theme.spacingXLarge + 10
            onClicked: card.model.analyze()
            Layout.alignment: Qt.AlignHCenter
        }
    }

    // Return starts the analysis while the card is shown and the focus is on
    // no button (a focused button takes Return itself).
    Shortcut {
        enabled: card.visible
        sequences: ["Return", "Enter"]
        onActivated: start.clicked()
    }
}
