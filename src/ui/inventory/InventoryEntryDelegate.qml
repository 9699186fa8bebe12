import QtQuick
import QtQuick.Layouts
import Tidvane

// One row of the inventory's list: a review group's disclosure label
// ("Exigem atenção · 3"), or a finding's card with its checkbox under an
// open group. Every role of InventoryEntryListModel is a required property.
Item {
    id: entry

    property InventoryModel viewModel
    // Tighter gaps and cards, for a short window.
    property bool compact: false

    required property string kind
    required property string group
    required property string headerText
    required property bool open
    required property bool firstCard
    required property bool checked
    required property bool checkEnabled
    required property string checkLabel
    required property string path
    required property string title
    required property string sizeText
    required property string statusText
    required property string statusSymbol
    required property bool selectable
    required property string consequence
    required property string reason
    required property bool sharedBlocks
    required property var issues

    // Sections stand 18 apart, the first card 10 below its label, cards 12
    // apart; in a short window 12, 8 and 8.
    readonly property real topGap: kind === "group" ? (compact ? 12 : 18)
                                                    : firstCard ? (compact ? 8 : 10) : (compact ? 8 : 12)

    implicitHeight: topGap + loader.implicitHeight

    Loader {
        id: loader
        y: entry.topGap
        width: parent.width
        sourceComponent: entry.kind === "group" ? groupLabel : findingCard
    }

    Component {
        id: groupLabel
        DisclosureGroup {
            objectName: "groupLabel"
            text: entry.headerText
            font: Theme.headline
            expanded: entry.open
            onExpandedChanged: entry.viewModel.setGroupExpanded(entry.group, expanded)
        }
    }

    Component {
        id: findingCard
        GlassCard {
            objectName: "findingCard"
            material: Theme.materialRegular
            padding: entry.compact ? 12 : 16
            cornerRadius: 16

            RowLayout {
                width: parent.width
                spacing: 12

                HiddenLabelCheckBox {
                    objectName: "findingCheckBox"
                    text: entry.checkLabel
                    checked: entry.checked
                    enabled: entry.checkEnabled
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    onToggled: {
                        entry.viewModel.setChecked(entry.path, checked)
                        checked = Qt.binding(() => entry.checked)
                    }
                }
                StorageFindingRow {
                    path: entry.path
                    title: entry.title
                    sizeText: entry.sizeText
                    statusText: entry.statusText
                    statusSymbol: entry.statusSymbol
                    selectable: entry.selectable
                    consequence: entry.consequence
                    reason: entry.reason
                    sharedBlocks: entry.sharedBlocks
                    issues: entry.issues
                    compact: entry.compact
                    Layout.fillWidth: true
                }
            }
        }
    }
}
