import QtQuick
import QtQuick.Layouts
import Tidvane

// The startup items section: the autostart entries and systemd units that
// start with the computer, filtered by scope, each with whether it starts, a
// pause or activate button (none on the machine's units and services), a
// reveal button and, for the user's own items, a move to the Trash.
// Everything shown is the scanner's; the rules are
// StartupItemsChannelViewModel's.
Item {
    id: root

    readonly property StartupItemsChannelViewModel viewModel: startup

    StartupItemsChannelViewModel { id: startup }

    Component.onCompleted: startup.appear()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        spacing: Theme.spacingXLarge

        ChannelHeaderView {
            channel: Navigation.StartupItems
            trailingBadgeText: startup.badgeText
            actionTitle: startup.actionTitle
            isLoading: startup.isLoading
            action: function() { startup.refresh() }
            Layout.fillWidth: true
        }

        StartupScopeChips {
            viewModel: startup
            Layout.fillWidth: true
        }

        StartupContent {
            viewModel: startup
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        SafetyNoticePill {
            text: "Serviços do sistema e da distribuição são apenas listados, para proteger a estabilidade do sistema."
            Layout.fillWidth: true
        }
    }
}
