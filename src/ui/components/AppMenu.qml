import QtQuick
import QtQuick.Controls.Basic
import Tidvane

// A menu of the app, in the theme's colours (ThemeMenu's palette), with
// AppMenuItem entries for its actions. It is as wide as its widest entry, so
// no title and no shortcut is ever cut.
ThemeMenu {
    id: menu

    readonly property real widestEntry: {
        let widest = 0;
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i);
            if (entry && entry.visible)
                widest = Math.max(widest, entry.implicitWidth);
        }
        return widest;
    }

    font: Theme.controlRegular
    padding: Theme.spacingSmall
    implicitWidth: Math.max(implicitBackgroundWidth, widestEntry + leftPadding + rightPadding)

    delegate: AppMenuItem {}

    // A screen reader names an open menu (F10, Alt and a letter) by its
    // title as shown (AccessibleDisclosure's interfaces read it).
    readonly property string shownTitle: title.replace(/&(.)/g, "$1")

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: Theme.controlHeightRegular
        radius: Theme.radiusMedium
        color: Theme.contentBackground
        border.width: 1
        border.color: Theme.separator
    }
}
