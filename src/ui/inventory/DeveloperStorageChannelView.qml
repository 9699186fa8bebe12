import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The full inventory: every finding of the last analysis, narrowed by tool
// and search and sorted into review groups, with the Docker and simulator
// cards; ticked findings go to the review sheet. It serves both the
// "Inventário completo" and the "Lixo do Sistema" sections, and its header
// always reads "Inventário completo". Nothing is removed here.
Item {
    id: root

    // The section the shell opened it for; the screen reads the same for both.
    property int channel: Navigation.DeveloperStorage
    // An action the section may hand over; held and never invoked.
    property var reviewCaches: null
    // The screen's own view model, for tests and screenshots.
    readonly property alias viewModel: inventory
    // A short window gives its height to the findings: tighter margins, a
    // folded bottom bar and more compact cards.
    readonly property bool isShort: height < 640

    InventoryModel { id: inventory }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        anchors.topMargin: root.isShort ? Theme.spacingLarge : Theme.spacingXXLarge
        anchors.bottomMargin: root.isShort ? Theme.spacingLarge : Theme.spacingXXLarge
        spacing: root.isShort ? Theme.spacingMedium : Theme.spacingXLarge

        // The header and the filters head the list and scroll with it, above
        // the coverage, the resources and the cards, so a short window still
        // shows the findings.
        ListView {
            id: list
            objectName: "inventoryList"
            clip: true
            bottomMargin: Theme.spacingSmall
            boundsBehavior: Flickable.StopAtBounds
            model: inventory.entries
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            KeepFocusInView { flickable: list }
            KeepHeaderTopInView { list: list }

            header: ColumnLayout {
                width: list.width
                spacing: Theme.spacingXLarge

                ChannelHeaderView {
                    objectName: "inventoryHeader"
                    channel: Navigation.DeveloperStorage
                    actionTitle: inventory.actionTitle
                    isLoading: inventory.isScanning
                    action: function() { inventory.analyze() }
                    Layout.fillWidth: true
                }

                InventoryFilterRow {
                    viewModel: inventory
                    Layout.fillWidth: true
                }

                InventoryListHeader {
                    viewModel: inventory
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacingSmall
                    Layout.leftMargin: Theme.spacingSmall
                    Layout.rightMargin: Theme.spacingLarge - Theme.spacingSmall
                }
            }
            delegate: InventoryEntryDelegate {
                x: Theme.spacingSmall
                width: list.width - Theme.spacingLarge
                viewModel: inventory
                compact: root.isShort
            }
        }

        Rectangle {
            color: Theme.separator
            implicitHeight: 1
            Layout.fillWidth: true
        }

        InventoryBottomBar {
            viewModel: inventory
            folded: root.isShort
            Layout.fillWidth: true
        }
    }
}
