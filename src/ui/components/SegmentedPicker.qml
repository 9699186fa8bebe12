import QtQuick
import QtQuick.Controls.Basic
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// A row of mutually exclusive segments. `options` is a list of
// { text, value }, optionally with `disabled: true` and `why` (said to
// assistive technologies) for a segment that cannot be picked now; the
// segment whose value equals `currentValue` is shown
// selected, and a click reports its value through `selected` (the caller
// updates `currentValue`). `label` is not drawn; it names the picker for
// assistive technologies.
Control {
    id: root

    property string label
    property var options: []
    property var currentValue
    // "small", "regular" or "large".
    property string controlSize: "regular"

    signal selected(var value)

    readonly property real segmentHeight: controlSize === "small" ? Theme.controlHeightSmall
                                        : controlSize === "large" ? Theme.controlHeightLarge
                                        : Theme.controlHeightRegular

    font: controlSize === "small" ? Theme.controlSmall : controlSize === "large" ? Theme.controlLarge
                                                                                : Theme.controlRegular
    padding: 2
    implicitWidth: segments.naturalWidth + leftPadding + rightPadding
    implicitHeight: Math.max(segmentHeight, implicitContentHeight + topPadding + bottomPadding)
    opacity: enabled ? 1 : 0.45


    background: Rectangle {
        radius: Theme.radiusMedium
        color: Theme.segmentTrack
        border.width: 1
        border.color: Theme.separator
    }

    contentItem: Row {
        id: segments
        // The group a screen reader names the segments by (Qt Quick 6.4 puts
        // its own role on a Control, whatever its QML says: the row holds it).
        Accessible.role: Accessible.Grouping
        Accessible.name: root.label
        // The segments' own widths and the gaps between them; a wider picker
        // shares the rest among the segments in proportion to their widths.
        readonly property real gaps: spacing * Math.max(0, segmentRows.count - 1)
        readonly property real naturalWidth: {
            let sum = gaps;
            for (let i = 0; i < children.length; ++i)
                sum += children[i].implicitWidth;
            return sum;
        }
        spacing: 2

        Repeater {
            id: segmentRows
            model: root.options

            AbstractButton {
                id: segment
                required property var modelData
                readonly property bool isCurrent: modelData.value === root.currentValue

                text: modelData.text
                enabled: modelData.disabled !== true
                opacity: enabled ? 1 : 0.45
                font: root.font
                hoverEnabled: true
                horizontalPadding: root.controlSize === "small" ? Theme.spacingMedium : Theme.spacingLarge
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: root.segmentHeight - 2 * root.padding
                width: implicitWidth * (segments.width - segments.gaps) / Math.max(1, segments.naturalWidth - segments.gaps)
                height: segments.height
                // The button's own check is what Qt tells when accessibility
                // starts: it follows the current value, never a click.
                checkable: true
                checked: isCurrent
                onClicked: {
                    if (!isCurrent)
                        root.selected(modelData.value)
                    checked = Qt.binding(() => isCurrent)
                }

                Accessible.role: Accessible.RadioButton
                AccessibleChoice.exclusive: true
                Accessible.name: text
                Accessible.description: modelData.why !== undefined ? modelData.why : ""

                FocusRing { targetRadius: Theme.radiusMedium - 2 }
                Accessible.checkable: true
                Accessible.checked: isCurrent
                Accessible.selectable: true
                Accessible.selected: isCurrent
                // Qt's own Press action emits no click on a plain button.
                Accessible.onPressAction: if (enabled) clicked()

                background: Rectangle {
                    radius: Theme.radiusMedium - 2
                    color: segment.isCurrent ? Theme.segmentSelected
                         : segment.down ? Theme.controlFill
                         : segment.hovered ? Theme.hoverFill : "transparent"
                }
                contentItem: PlainText {
                    text: segment.text
                    font: segment.font
                    color: segment.isCurrent ? Theme.textOn(Theme.segmentSelected) : Theme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }
}
