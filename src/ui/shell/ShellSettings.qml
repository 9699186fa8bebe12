import QtQuick
import QtQuick.Controls
import Tidvane

// The settings window, once its screen is part of the app; until then the
// commands that open it are off. There is one such window: opening it again
// brings it forward. It opens centred over the main window, kept on screen,
// and stays tied to it. Its content is made each time it opens and dropped when
// it closes, so it always opens on its first tab. Escape (when nothing
// inside takes it, such as an open pop-up) and Ctrl+W close it.
Item {
    id: root

    required property MainShell shell
    readonly property bool available: shell.settingsSource.toString() !== ""
    readonly property alias window: settingsWindow
    // The SettingsView while the window is open; null while it is closed.
    readonly property alias content: loader.item

    function open() {
        if (!available)
            return
        loader.active = true
        // A dialog of the main window, over its middle and on its screen;
        // one already open stays where the user left it.
        if (!settingsWindow.visible)
            root.shell.placeOver(settingsWindow, root.Window.window)
        root.shell.present(settingsWindow)
    }

    Window {
        id: settingsWindow
        objectName: "settingsWindow"
        title: "Ajustes"
        width: Theme.settingsWindowWidth
        height: Theme.settingsWindowHeight
        minimumWidth: Theme.settingsWindowWidth
        maximumWidth: Theme.settingsWindowWidth
        minimumHeight: Theme.settingsWindowHeight
        maximumHeight: Theme.settingsWindowHeight
        color: Theme.windowBackground

        onVisibleChanged: if (!visible) loader.active = false

        Shortcut {
            sequence: "Ctrl+W"
            onActivated: settingsWindow.close()
        }

        Item {
            anchors.fill: parent
            focus: true
            Keys.onEscapePressed: settingsWindow.close()

            Loader {
                id: loader
                anchors.fill: parent
                active: false
                focus: true
                source: root.shell.settingsSource
            }
        }
    }
}
