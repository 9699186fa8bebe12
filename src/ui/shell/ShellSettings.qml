import QtQuick
import QtQuick.Controls
import Tidvane

// The settings window, once its screen is part of the app; until then the
// commands that open it are off.
Item {
    id: root

    required property MainShell shell
    readonly property bool available: shell.settingsSource.toString() !== ""

    function open() {
        if (!available)
            return
        loader.active = true
        settingsWindow.show()
        settingsWindow.raise()
        settingsWindow.requestActivate()
    }

    Window {
        id: settingsWindow
        title: "Ajustes"
        width: 620
        height: 560
        color: Theme.windowBackground

        Loader {
            id: loader
            anchors.fill: parent
            active: false
            source: root.shell.settingsSource
        }
    }
}
