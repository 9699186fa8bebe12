import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// The main cleanup action, analyse again, and the main window.
RowLayout {
    id: root

    required property MenuBarPopoverModel model

    spacing: Theme.spacingMedium

    IconButton {
        objectName: "mainButton"
        Layout.fillWidth: true
        buttonStyle: "prominent"
        tint: Theme.green
        symbol: "sparkles"
        text: root.model.mainButtonTitle
        font: Theme.callout
        titleWeight: Font.DemiBold
        enabled: root.model.canAnalyze
        onClicked: root.model.performMainAction()
    }
    IconButton {
        objectName: "analyzeButton"
        text: "Analisar"
        symbol: "arrow.clockwise"
        iconOnly: true
        enabled: root.model.canAnalyze
        onClicked: root.model.analyze()
        HelpTooltip { text: "Analisar de novo" }
    }
    IconButton {
        objectName: "openButton"
        text: "Abrir"
        symbol: "macwindow"
        iconOnly: true
        onClicked: root.model.openWindow()
        HelpTooltip { text: "Abrir a janela do Tidvane" }
    }
}
