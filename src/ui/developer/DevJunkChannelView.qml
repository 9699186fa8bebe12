import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The "Dev, IA & Projetos" section: the header with the analysis button and
// the first-run state until an analysis runs, then the list (headed by the
// header, the note on the sidebar's figure, the scan controls, the pills, the
// toolbar, the tiles, the blocked banner and the heavyweights panel, then the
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
        // A short window gives its height to the rows.
        anchors.topMargin: screen.height < 640 ? Theme.spacingLarge : Theme.spacingXXLarge
        anchors.bottomMargin: screen.height < 640 ? Theme.spacingLarge : Theme.spacingXXLarge
        spacing: Theme.spacingLarge

        // Before the first analysis; after it the list's own copy heads the list.
        ChannelHeaderView {
            objectName: "devHeader"
            visible: devModel.showsFirstRun
            Layout.fillWidth: true
            channel: Navigation.DevAndAI
            trailingBadgeText: devModel.headerBadge
            actionTitle: devModel.headerActionTitle
            isLoading: devModel.scanning
            action: function() { devModel.analyze() }
        }

        DevJunkFirstRun {
            objectName: "devFirstRun"
            visible: devModel.showsFirstRun
            viewModel: devModel
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        // The header, the note on the sidebar's figure, the scan controls,
        // the pills and the toolbar head the list and scroll with it, so a
        // short window still shows the rows.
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
