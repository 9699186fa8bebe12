import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The large files' filter bar: one chip per kind, wrapping onto a second
// line where the window is narrow, the age picker and the oldest-first
// switch, all bound to the screen's LargeFilesModel.
RowLayout {
    id: root

    required property LargeFilesModel viewModel

    spacing: Theme.spacingLarge

    // Takes what the picker and the switch leave; chips that do not fit wrap.
    Flow {
        id: chips
        spacing: Theme.spacingSmall + 2
        Layout.fillWidth: true
        // Its own width follows the space it gets, not the other way round.
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignVCenter

        Repeater {
            model: root.viewModel.categories

            AbstractButton {
                id: chip
                required property var modelData
                readonly property bool current: modelData.value === root.viewModel.selectedCategory
                readonly property color ink: current ? Theme.textOn(Theme.purple) : Theme.primary

                objectName: "categoryChip"
                text: modelData.text
                leftPadding: Theme.spacingMedium + 2
                rightPadding: Theme.spacingMedium + 2
                topPadding: Theme.spacingSmall + 2
                bottomPadding: Theme.spacingSmall + 2
                hoverEnabled: true
                // The button's own check is what Qt tells when accessibility
                // starts: it follows the chosen category, never a click.
                checkable: true
                checked: current
                onClicked: {
                    root.viewModel.selectedCategory = modelData.value
                    checked = Qt.binding(() => current)
                }

                Accessible.role: Accessible.RadioButton
                AccessibleChoice.exclusive: true
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: current
                Accessible.onPressAction: if (enabled) clicked()

                FocusRing { targetRadius: chip.height / 2 }

                contentItem: Row {
                    spacing: Theme.spacingSmall
                    Icon {
                        symbol: chip.modelData.symbol
                        size: Theme.caption.pixelSize + 2
                        color: chip.ink
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    PlainText {
                        text: chip.text
                        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize,
                                        weight: Font.DemiBold })
                        color: chip.ink
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    radius: height / 2
                    color: chip.current ? Theme.purple
                         : Qt.alpha(Theme.primary, chip.hovered ? 0.11 : 0.07)
                }
            }
        }
    }

    PopUpPicker {
        label: "Idade:"
        options: root.viewModel.ages
        currentValue: root.viewModel.selectedAge
        onSelected: value => root.viewModel.selectedAge = value
        Layout.fillWidth: false
        Layout.preferredWidth: Theme.agePickerWidth
    }

    ToggleSwitch {
        objectName: "oldestFirstSwitch"
        text: "Mais antigos primeiro"
        controlSize: "small"
        font: Theme.caption
        checked: root.viewModel.sortByOldestFirst
        onToggled: {
            root.viewModel.sortByOldestFirst = checked;
            checked = Qt.binding(() => root.viewModel.sortByOldestFirst);
        }
    }
}
