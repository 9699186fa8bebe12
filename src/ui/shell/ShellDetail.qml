import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// The detail column: update banner, the way back to the overview, the
// section's screen and the status line.
Rectangle {
    id: root

    required property MainShell shell

    color: Theme.contentBackground

    // Gives the keyboard to the section's screen (ChannelScreen.focusScreen).
    function focusScreen() {
        screen.focusScreen()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        UpdateBanner {
            Layout.fillWidth: true
            visible: root.shell.showsUpdateBanner
            shell: root.shell
        }

        RowLayout {
            visible: root.shell.showsBackBar
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 12
            IconButton {
                text: "Visão geral"
                // Not the sidebar's row of the same name: this one goes back.
                Accessible.name: "Voltar para a Visão geral"
                symbol: "chevron.left"
                buttonStyle: "borderless"
                onClicked: root.shell.select(Navigation.Home)
            }
            Item {
                Layout.fillWidth: true
            }
        }

        ChannelScreen {
            id: screen
            Layout.fillWidth: true
            Layout.fillHeight: true
            shell: root.shell
        }

        StatusLine {
            Layout.fillWidth: true
            visible: root.shell.showsStatus
            shell: root.shell
        }
    }

    KeepFocusShown {
        area: screen
    }
}
