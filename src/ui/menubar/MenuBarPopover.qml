import QtQuick
import QtQuick.Window
import Tidvane

// The tray popover's window: frameless, exactly as wide as its content and as
// tall, above other windows but off the taskbar. It goes away on Escape and
// when it loses focus, as a panel under a tray icon does; the app places and
// shows it (TrayPopover) and hears what it asks for through its signals.
Window {
    id: window
    objectName: "menuBarPopover"
    title: "Tidvane"
    flags: Qt.Tool | Qt.FramelessWindowHint
    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: Theme.windowBackground

    signal windowRequested()
    signal settingsRequested()
    signal applicationQuitRequested()

    onVisibleChanged: visible ? view.model.shown() : view.model.hidden()
    onActiveChanged: if (!active && visible) window.hide()

    MenuBarPopoverView {
        id: view
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: window.hide()
        onWindowRequested: window.windowRequested()
        onSettingsRequested: window.settingsRequested()
        onApplicationQuitRequested: window.applicationQuitRequested()
    }

    // The edge a frameless window lacks.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Theme.separator
    }
}
