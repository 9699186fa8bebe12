import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// A pop-up menu button with its label before it ("Idade:"). `options` is a
// list of { text, value }; the option whose value equals `currentValue` is
// shown, and choosing one reports its value through `selected` (the caller
// updates `currentValue`).
RowLayout {
    id: root

    property string label
    // False: the label only names the picker for assistive technologies.
    property bool labelVisible: true
    property var options: []
    property var currentValue

    signal selected(var value)

    spacing: Theme.spacingSmall + 2

    PlainText {
        visible: root.label !== "" && root.labelVisible
        text: root.label
        font: Theme.controlRegular
        color: Theme.primary
        Layout.alignment: Qt.AlignVCenter
        Accessible.ignored: true
    }

    ComboBox {
        id: box
        objectName: "popUpPickerBox"
        model: root.options
        textRole: "text"
        valueRole: "value"
        // Read again once the entries are there: a binding on the value alone
        // runs before the box has its entries and would never mark one.
        currentIndex: count > 0 ? indexOfValue(root.currentValue) : -1
        font: Theme.controlRegular
        hoverEnabled: true
        leftPadding: Theme.spacingMedium
        rightPadding: Theme.spacingMedium
        implicitHeight: Theme.controlHeightRegular
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        opacity: enabled ? 1 : 0.45

        Accessible.name: root.label
        // The option it shows: Qt Quick 6.4 gives a combo box no value a
        // screen reader reads, and says a description as it changes.
        Accessible.description: displayText

        FocusRing {}

        onActivated: index => {
            const value = root.options[index].value;
            // The caller decides; the shown option follows currentValue again.
            currentIndex = Qt.binding(() => count > 0 ? indexOfValue(root.currentValue) : -1);
            if (value !== root.currentValue) root.selected(value);
        }

        contentItem: PlainText {
            rightPadding: arrow.width + Theme.spacingSmall
            text: box.displayText
            font: box.font
            color: Theme.primary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: Icon {
            id: arrow
            x: box.width - width - Theme.spacingSmall - 2
            y: (box.height - height) / 2
            symbol: "chevron.up.chevron.down"
            size: box.font.pixelSize + 2
            color: Theme.secondary
        }
        background: Rectangle {
            radius: Theme.radiusMedium
            color: box.down ? Qt.alpha(Theme.primary, 0.16) : box.hovered ? Qt.alpha(Theme.primary, 0.09)
                                                                       : Theme.controlFill
            border.width: 1
            border.color: Theme.separator
        }
        delegate: ItemDelegate {
            id: option
            required property int index
            required property var modelData
            width: box.width
            padding: Theme.spacingSmall + 2
            leftPadding: Theme.spacingMedium
            highlighted: box.highlightedIndex === index
            contentItem: PlainText {
                text: option.modelData.text
                font: box.font
                color: option.highlighted ? Theme.textOn(Theme.blue) : Theme.primary
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: option.highlighted ? Theme.blue : "transparent"
            }
        }
        popup: Popup {
            y: box.height + Theme.spacingTiny
            width: box.width
            padding: Theme.spacingSmall
            implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: box.popup.visible ? box.delegateModel : null
                currentIndex: box.highlightedIndex
            }
            background: Rectangle {
                radius: Theme.radiusMedium
                color: Theme.contentBackground
                border.width: 1
                border.color: Theme.separator
            }
        }
    }
}
