import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// A push button with an optional symbol before its title, in one of three
// styles ("bordered", "prominent" for bordered prominent, "borderless") and
// three control sizes ("small", "regular", "large"). `iconOnly` shows only the
// symbol and keeps the title for assistive technologies; `busy` puts a small
// spinner in the symbol's place.
Button {
    id: control

    property string buttonStyle: "bordered"
    property string controlSize: "regular"
    // The tint; when unset, bordered and borderless titles use the primary
    // colour and prominent buttons the blue accent.
    property color tint: "transparent"
    property string symbol: ""
    property bool iconOnly: false
    property bool busy: false
    // A weight for the title other than the font's own (Font.Medium, ...).
    property int titleWeight: font.weight

    readonly property bool tinted: tint.a > 0
    readonly property bool prominent: buttonStyle === "prominent"
    readonly property bool borderless: buttonStyle === "borderless"
    readonly property color fillColor: tinted ? tint : Theme.blue
    // The title's colour on a prominent fill.
    property color prominentLabelColor: Theme.textOn(fillColor)
    readonly property color labelColor: prominent ? prominentLabelColor
                                      : tinted ? tint
                                      : borderless ? Theme.secondary : Theme.primary
    readonly property real minimumHeight: controlSize === "small" ? Theme.controlHeightSmall
                                        : controlSize === "large" ? Theme.controlHeightLarge
                                        : Theme.controlHeightRegular

    font: controlSize === "small" ? Theme.controlSmall : controlSize === "large" ? Theme.controlLarge
                                                                                : Theme.controlRegular
    spacing: Theme.spacingSmall + 2
    horizontalPadding: borderless ? Theme.spacingTiny
                     : controlSize === "small" ? Theme.spacingMedium
                     : controlSize === "large" ? Theme.spacingXLarge : Theme.spacingLarge
    verticalPadding: borderless ? Theme.spacingTiny : Theme.spacingTiny + 1
    implicitHeight: Math.max(borderless ? 0 : minimumHeight, implicitContentHeight + topPadding + bottomPadding)
    opacity: enabled ? 1 : 0.45
    hoverEnabled: true
    // A layout never squeezes a button's title.
    Layout.minimumWidth: implicitWidth

    Accessible.name: text
    // Qt's own Press action emits no click on a plain button.
    Accessible.onPressAction: if (enabled) clicked()
    // A key held on it presses it once: the repeats of a held Space are not
    // presses (each of Qt's would be another click).
    Keys.onPressed: event => { if (event.isAutoRepeat) event.accepted = true }
    Keys.onReleased: event => { if (event.isAutoRepeat) event.accepted = true }

    contentItem: RowLayout {
        spacing: control.spacing

        // Made only while busy: most buttons never are, and a spinner made
        // for each button of a long list costs more than the button.
        Loader {
            active: control.busy
            visible: control.busy
            Layout.preferredWidth: control.font.pixelSize + 2
            Layout.preferredHeight: control.font.pixelSize + 2
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: ProgressIndicator {
                controlSize: "small"
                color: control.labelColor
            }
        }
        Icon {
            visible: !control.busy && control.symbol !== ""
            symbol: control.symbol
            size: control.font.pixelSize + 3
            color: control.labelColor
            Layout.alignment: Qt.AlignVCenter
        }
        PlainText {
            visible: !control.iconOnly
            // The button's own name says it.
            Accessible.ignored: true
            text: control.text
            font: Qt.font({ family: control.font.family, pixelSize: control.font.pixelSize,
                            weight: control.titleWeight })
            color: control.labelColor
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }

    background: Rectangle {
        visible: !control.borderless || control.hovered || control.down
        radius: Theme.radiusMedium
        color: {
            if (control.prominent)
                return control.down ? Qt.darker(control.fillColor, 1.15) : control.fillColor;
            if (control.borderless)
                return control.down ? Theme.controlFill : Theme.hoverFill;
            // The fills are translucent: a stronger primary tint reads as pressed in both palettes.
            return control.down ? Qt.alpha(Theme.primary, 0.16)
                 : control.hovered ? Qt.alpha(Theme.primary, 0.09) : Theme.controlFill;
        }
        border.width: control.buttonStyle === "bordered" ? 1 : 0
        border.color: Theme.separator
    }

    FocusRing {}
}
