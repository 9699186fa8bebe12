import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The "Dev, IA & Projetos" section: the header with the analysis button, the
// first-run state until an analysis runs, then the scan controls, the pills,
// the toolbar, the list (tiles, blocked banner, heavyweights panel and the
// groups) and the cleanup bar. Nothing is removed here but through the
// panel's own removals and the review sheet.
Item {
    id: screen

    // The screen's own view model, for the shell's tests and screenshots.
    readonly property alias viewModel: devModel

    DevJunkModel {
        id: devModel
    }

    // Command-Delete of the other desktop; a focused text field keeps
    // Ctrl+Backspace for its own word deletion.
    Shortcut {
        sequence: "Ctrl+Backspace"
        enabled: !devModel.showsFirstRun && !(screen.Window.activeFocusItem instanceof TextInput)
        onActivated: devModel.cleanUp()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        spacing: Theme.spacingLarge

        ChannelHeaderView {
            objectName: "devHeader"
            Layout.fillWidth: true
            channel: Navigation.DevAndAI
            trailingBadgeText: devModel.headerBadge
            actionTitle: devModel.headerActionTitle
            isLoading: devModel.scanning
            action: function() { devModel.analyze() }
        }
        PlainText {
            objectName: "sidebarNote"
            visible: text !== ""
            Layout.fillWidth: true
            text: devModel.sidebarNote
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
        }

        DevJunkFirstRun {
            objectName: "devFirstRun"
            visible: devModel.showsFirstRun
            viewModel: devModel
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        ScanControls {
            visible: !devModel.showsFirstRun
            area: ScanControlsModel.Storage
            Layout.fillWidth: true
        }
        DevJunkFilterBar {
            visible: !devModel.showsFirstRun
            viewModel: devModel
            Layout.fillWidth: true
        }
        DevJunkToolbar {
            visible: !devModel.showsFirstRun
            viewModel: devModel
            Layout.fillWidth: true
        }
        DevJunkList {
            visible: !devModel.showsFirstRun
            viewModel: devModel
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        DevJunkCleanupBar {
            visible: !devModel.showsFirstRun
            viewModel: devModel
            Layout.fillWidth: true
        }
    }
}
