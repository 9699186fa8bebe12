import QtQuick
import QtQuick.Layouts
import Tidvane

// What the developer screen shows before its first analysis: what it will
// find, and the button that starts the analysis.
ColumnLayout {
    id: root

    required property DevJunkModel viewModel

    spacing: 18

    Item { Layout.fillHeight: true }
    Icon {
        symbol: "hammer.circle.fill"
        size: 56
        color: Theme.mint
        Layout.alignment: Qt.AlignHCenter
    }
    PlainText {
        text: "Veja o que o desenvolvimento deixou no disco"
        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.title2.pixelSize, weight: Font.Bold })
        color: Theme.primary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    PlainText {
        text: "Android, node_modules e builds de projetos, ambientes virtuais Python, versões antigas no mise e os caches do Claude, Codex e Antigravity — agrupados por ferramenta, com o que é seguro já separado."
        font: Theme.callout
        color: Theme.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.maximumWidth: 620
        Layout.alignment: Qt.AlignHCenter
    }
    IconButton {
        objectName: "firstRunAnalyzeButton"
        text: "Analisar agora"
        symbol: "magnifyingglass"
        buttonStyle: "prominent"
        controlSize: "large"
        font: Theme.headline
        horizontalPadding: Theme.spacingLarge
        Layout.alignment: Qt.AlignHCenter
        onClicked: root.viewModel.analyze()
    }
    Item { Layout.fillHeight: true }
}
