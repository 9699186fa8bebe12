import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// The main window: the section sidebar beside the detail area, the app's
// menu commands in the window's menu bar, and the review sheet whenever the
// scanner publishes a review request. Closing it only hides it.
ApplicationWindow {
    id: window
    objectName: "main"
    title: "Tidvane"
    // Small enough to tile to half of a 1920-pixel screen with its frame,
    // and to fit a 1366 × 768 laptop under its panels.
    minimumWidth: 900
    minimumHeight: 600
    // The first size and place fit the screen less its panels.
    readonly property rect firstGeometry: mainShell.firstWindowGeometry(window, Qt.size(minimumWidth, minimumHeight))
    x: firstGeometry.x
    y: firstGeometry.y
    width: firstGeometry.width
    height: firstGeometry.height
    visible: true
    color: Theme.windowBackground

    // Brings the window forward (tray, a second start, a notification, a review request).
    function present() {
        mainShell.present(window)
    }

    // The settings window, asked for from outside the window (the tray popover).
    function openSettings() {
        settings.open()
    }

    MainShell {
        id: mainShell
    }

    menuBar: ShellMenuBar {
        shell: mainShell
        settingsAvailable: settings.available
        onSettingsRequested: settings.open()
        onSectionChosen: detail.focusScreen()
    }

    // The services' first work (the guardian's launch analysis, an update
    // check) waits for the window's frame, so the window shows at once.
    onVisibleChanged: if (visible) mainShell.startAfterNextFrame(window)
    Component.onCompleted: if (visible) mainShell.startAfterNextFrame(window)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ShellSidebar {
            shell: mainShell
            Layout.preferredWidth: 240
            Layout.minimumWidth: 220
            Layout.maximumWidth: 270
            Layout.fillHeight: true
            settingsAvailable: settings.available
            onSettingsRequested: settings.open()
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.separator
        }

        ShellDetail {
            id: detail
            shell: mainShell
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    ShellReview {
        shell: mainShell
        onShowWindow: window.present()
    }

    ShellSettings {
        id: settings
        shell: mainShell
    }
}
