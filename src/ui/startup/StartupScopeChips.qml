import QtQuick
import QtQuick.Controls.Basic
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// "Todos" and one chip per scope, each with its count over all jobs; the
// chosen one is filled yellow.
Row {
    id: chips

    required property StartupItemsChannelViewModel viewModel

    spacing: Theme.spacingMedium

    Repeater {
        model: chips.viewModel.chips
        delegate: AbstractButton {
            id: chip
            required property var modelData
            readonly property bool chosen: modelData.selected

            objectName: "scopeChip" + modelData.scope
            text: modelData.text
            padding: 0
            leftPadding: Theme.spacingLarge
            rightPadding: Theme.spacingLarge
            topPadding: Theme.spacingSmall + 2
            bottomPadding: Theme.spacingSmall + 2
            hoverEnabled: true
            // The button's own check is what Qt tells when accessibility
            // starts: it follows the chosen scope, never a click.
            checkable: true
            checked: chosen
            Accessible.role: Accessible.RadioButton
            AccessibleChoice.exclusive: true
            Accessible.name: text
            Accessible.checkable: true
            Accessible.checked: chosen
            Accessible.onPressAction: if (enabled) clicked()

            FocusRing { targetRadius: chip.height / 2 }

            contentItem: PlainText {
                text: chip.text
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                color: chip.chosen ? Theme.textOn(Theme.yellow) : Theme.primary
            }
            background: Rectangle {
                radius: height / 2
                color: chip.chosen ? Theme.yellow : Qt.alpha(Theme.primary, chip.hovered ? 0.12 : 0.07)
            }
            onClicked: {
                chips.viewModel.selectScope(modelData.scope)
                checked = Qt.binding(() => chosen)
            }
        }
    }
}
