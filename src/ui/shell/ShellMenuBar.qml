import QtQuick
import QtQuick.Controls
import Tidvane

// The app's commands: "Tidvane" (analysis, recommended cleanup, settings,
// quit) and "Navegar", one entry per section.
MenuBar {
    id: root

    required property MainShell shell
    property bool settingsAvailable: false
    signal settingsRequested()

    // The bar and its menus draw in the app's palette, light or dark, not
    // in the platform's.
    palette.button: Theme.windowBackground
    palette.buttonText: Theme.primary
    palette.window: Theme.contentBackground
    palette.windowText: Theme.primary
    palette.base: Theme.contentBackground
    palette.text: Theme.primary
    palette.highlight: Theme.blue
    palette.highlightedText: Theme.onAccent
    palette.light: Theme.contentBackground
    palette.midlight: Theme.separator
    palette.mid: Theme.separator
    palette.dark: Theme.separator

    AppMenu {
        title: "Tidvane"

        Action {
            text: "Analisar agora"
            shortcut: "Ctrl+R"
            enabled: root.shell.canAnalyze
            onTriggered: root.shell.analyzeNow()
        }
        Action {
            id: cleanRecommended
            text: "Limpar o recomendado…"
            shortcut: "Ctrl+Return"
            enabled: root.shell.canCleanRecommended
            onTriggered: root.shell.cleanRecommended()
        }
        MenuSeparator {}
        Action {
            text: "Ajustes…"
            shortcut: "Ctrl+,"
            enabled: root.settingsAvailable
            onTriggered: root.settingsRequested()
        }
        MenuSeparator {}
        Action {
            text: "Sair"
            shortcut: "Ctrl+Q"
            onTriggered: Qt.quit()
        }
    }

    AppMenu {
        id: navigate
        objectName: "navigateMenu"
        title: "Navegar"

        Instantiator {
            model: root.shell.navigationCommands
            delegate: AppMenuItem {
                required property var modelData
                action: Action {
                    text: modelData.menuText
                    shortcut: modelData.shortcut
                    onTriggered: root.shell.select(modelData.section)
                }
            }
            onObjectAdded: (index, object) => navigate.insertItem(index, object)
            onObjectRemoved: (index, object) => navigate.removeItem(object)
        }
    }

    // The keypad's Enter does what Return does.
    readonly property Shortcut enterShortcut: Shortcut {
        sequence: "Ctrl+Enter"
        enabled: cleanRecommended.enabled
        onActivated: cleanRecommended.trigger()
    }
}
