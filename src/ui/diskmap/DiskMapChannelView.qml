import QtQuick
import QtQuick.Layouts
import Tidvane

// The Disk Map section: one folder at a time as a ring chart and a list of
// its items, largest first, with the folders entered so far as breadcrumbs.
// Read only: every map is the scanner's; the rules are
// DiskMapChannelViewModel's.
Item {
    id: root

    readonly property DiskMapChannelViewModel viewModel: diskMap
    // A short window gives its height to the item list.
    readonly property bool isShort: height < 640

    DiskMapChannelViewModel { id: diskMap }

    Component.onCompleted: diskMap.appear()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        anchors.topMargin: root.isShort ? Theme.spacingLarge : Theme.spacingXXLarge
        anchors.bottomMargin: root.isShort ? Theme.spacingLarge : Theme.spacingXXLarge
        spacing: root.isShort ? Theme.spacingLarge : Theme.spacingXLarge

        ChannelHeaderView {
            channel: Navigation.DiskMap
            trailingBadgeText: diskMap.badgeText
            actionTitle: diskMap.actionTitle
            isLoading: diskMap.isMapping
            action: function() { diskMap.remapHome() }
            Layout.fillWidth: true
        }

        ScanControls {
            area: ScanControlsModel.Map
            Layout.fillWidth: true
        }

        DiskMapNavigationBar {
            viewModel: diskMap
            Layout.fillWidth: true
        }

        DiskMapContent {
            viewModel: diskMap
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        DiskMapPartialNotice {
            visible: diskMap.showsPartialNotice
            issues: diskMap.issues
            Layout.fillWidth: true
        }

        SafetyNoticePill {
            text: "Inclui pastas ocultas. Links e outros volumes não são percorridos; vínculos físicos são contados uma vez por nível. Mapa somente de leitura."
            Layout.fillWidth: true
        }
    }
}
