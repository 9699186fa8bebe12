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

    // The style's title, read by a screen reader as it is shown: "&" marks
    // the letter Alt opens the menu with, "&&" stands for "&".
    delegate: MenuBarItem {
        Accessible.name: text.replace(/&(.)/g, "$1")
    }

    // The desktop's keys: F10 opens the first menu, Alt and a title's
    // underlined letter ("&") opens its menu, Escape closes it and hands the
    // keyboard back to where it was.
    AppMenu {
        title: "&Tidvane"
        onAboutToShow: root.menuOpening()
        onOpened: root.lightFirstEntry(this)
        onClosed: root.menuClosed()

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
        title: "&Navegar"
        onAboutToShow: root.menuOpening()
        onOpened: root.lightFirstEntry(this)
        onClosed: root.menuClosed()

        Instantiator {
            model: root.shell.navigationCommands
            delegate: AppMenuItem {
                required property var modelData
                action: Action {
                    text: modelData.menuText
                    shortcut: modelData.shortcut
                    onTriggered: root.choose(modelData.section)
                }
            }
            onObjectAdded: (index, object) => navigate.insertItem(index, object)
            onObjectRemoved: (index, object) => navigate.removeItem(object)
        }
    }

    // The control that had the keyboard before a menu opened; it gets it back
    // when the menus close.
    property Item focusBeforeMenus: null

    // A section chosen from "Navegar" or by its Ctrl and digit: the keyboard
    // goes into the section's screen (`sectionChosen`), once the menu has
    // closed when it was open, so that a screen reader says where the user
    // landed and Tab goes on from there, not back in the sidebar.
    signal sectionChosen()
    property bool sectionPending: false
    function choose(section) {
        root.shell.select(section)
        if (navigate.visible) {
            root.sectionPending = true
        } else {
            root.sectionChosen()
        }
    }

    function menuOpening() {
        const focused = root.Window.activeFocusItem
        if (focused && !root.holds(focused))
            root.focusBeforeMenus = focused
    }

    // Whether `item` is the bar, one of its titles or inside an open menu.
    function holds(item) {
        for (let i = 0; i < root.count; ++i) {
            const title = root.itemAt(i)
            if (item === title || (title.menu && title.menu.contentItem && isInside(item, title.menu.contentItem)))
                return true
        }
        return item === root
    }
    function isInside(item, ancestor) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }

    function menuClosed() {
        // Another menu of the bar took over (Left, Right, the pointer).
        for (let i = 0; i < root.count; ++i) {
            const menu = root.menuAt(i)
            if (menu && menu.visible)
                return
        }
        // Nothing stays lit under the pointer's absence, and the keyboard
        // goes back where it was.
        for (let i = 0; i < root.count; ++i) {
            const title = root.itemAt(i)
            if (title && !title.hovered)
                title.highlighted = false
        }
        if (root.sectionPending)
            root.sectionChosen()
        else if (root.focusBeforeMenus)
            root.focusBeforeMenus.forceActiveFocus()
        root.sectionPending = false
        root.focusBeforeMenus = null
    }

    // An open menu lights its first entry that can be chosen and gives it
    // the keyboard, as the desktop's menus do: a screen reader is told of the
    // focus and says the entry in its menu ("Navegar").
    function lightFirstEntry(menu) {
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry && entry.enabled && entry.visible && entry.shownText !== undefined) {
                menu.currentIndex = i
                return
            }
        }
    }

    // F10 opens the first menu.
    function openMenu(index) {
        const title = root.itemAt(index)
        if (!title)
            return
        root.menuOpening()
        title.triggered()
    }
    readonly property Shortcut firstMenuShortcut: Shortcut {
        sequence: "F10"
        onActivated: root.openMenu(0)
    }

    // The keypad's Enter does what Return does.
    readonly property Shortcut enterShortcut: Shortcut {
        sequence: "Ctrl+Enter"
        enabled: cleanRecommended.enabled
        onActivated: cleanRecommended.trigger()
    }
}
