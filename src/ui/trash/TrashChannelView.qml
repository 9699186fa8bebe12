import QtQuick
import QtQuick.Layouts
import Tidvane

// The Trash section: what lies in the Trash and its size, a way to look at
// an item in the file manager (restoring happens there), and emptying the
// whole Trash once the hold button has been held. Everything shown is the
// scanner's; the rules are TrashChannelViewModel's.
Item {
    id: root

    readonly property TrashChannelViewModel viewModel: trash

    TrashChannelViewModel { id: trash }

    Component.onCompleted: trash.appear()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        spacing: Theme.spacingXLarge

        ChannelHeaderView {
            channel: Navigation.Trash
            trailingBadgeText: trash.badgeText
            actionTitle: trash.actionTitle
            isLoading: trash.isLoading
            action: function() { trash.refresh() }
            Layout.fillWidth: true
        }

        TrashContent {
            viewModel: trash
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        TrashEmptyBar {
            viewModel: trash
            Layout.fillWidth: true
        }
    }
}
