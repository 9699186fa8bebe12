import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// An entry of the app's menus, in the theme's colours: a check mark when it
// is checkable, its title in full, and its keyboard shortcut at the right
// edge. The menu around it (AppMenu) is as wide as its widest entry.
MenuItem {
    id: control

    // The shortcut shown at the right; the action's own shortcut by default.
    property string shortcutText: action && action.shortcut ? String(action.shortcut) : ""

    // The title as shown: "&" marks a mnemonic and "&&" stands for "&".
    readonly property string shownText: text.replace(/&(.)/g, "$1")
    // A screen reader reads the title as shown, not its mnemonic marks, and
    // the shortcut after it (Qt Quick 6.4 tells a reader no key binding).
    Accessible.name: shownText
    Accessible.description: shortcutText
    // Qt gives a menu entry no Press action of its own: a screen reader's
    // Press chooses it as Return does.
    Accessible.onPressAction: {
        if (!enabled)
            return
        if (action)
            action.trigger(control)
        else
            clicked()
    }
    readonly property color ink: highlighted ? Theme.textOn(Theme.blue) : enabled ? Theme.primary : Theme.secondary

    font: Theme.controlRegular
    topPadding: Theme.spacingSmall
    bottomPadding: Theme.spacingSmall
    leftPadding: Theme.spacingMedium
    rightPadding: Theme.spacingLarge
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(Theme.controlHeightSmall + Theme.spacingSmall,
                             implicitContentHeight + topPadding + bottomPadding)

    indicator: null
    arrow: null

    contentItem: RowLayout {
        spacing: Theme.spacingSmall + 2

        Item {
            implicitWidth: Theme.body.pixelSize
            implicitHeight: Theme.body.pixelSize
            Layout.alignment: Qt.AlignVCenter
            Icon {
                anchors.centerIn: parent
                visible: control.checkable && control.checked
                symbol: "checkmark"
                size: Theme.body.pixelSize
                color: control.ink
            }
        }
        PlainText {
            objectName: "menuEntryTitle"
            text: control.shownText
            font: control.font
            color: control.ink
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        PlainText {
            visible: control.shortcutText !== ""
            text: control.shortcutText
            font: control.font
            color: control.highlighted ? Theme.textOn(Theme.blue) : Theme.secondary
            Layout.leftMargin: Theme.spacingXLarge
            Layout.alignment: Qt.AlignVCenter
        }
    }

    background: Rectangle {
        radius: Theme.radiusSmall
        color: control.highlighted ? Theme.blue : "transparent"
    }
}
