import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// One tab of the settings window: its symbol over its title.
TabButton {
    id: control

    required property string symbol

    hoverEnabled: true
    topPadding: Theme.spacingSmall + 2
    bottomPadding: Theme.spacingSmall + 2
    // Narrow sides, so that "Geral & Segurança" fits in a fifth of the window.
    leftPadding: Theme.spacingTiny
    rightPadding: Theme.spacingTiny
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: checked
    // Qt's own Press action neither checks the tab nor emits a click.
    Accessible.onPressAction: {
        if (!enabled)
            return
        checked = true
        clicked()
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingTiny

        Icon {
            symbol: control.symbol
            size: Theme.title3.pixelSize + 5
            color: control.checked ? Theme.blue : Theme.secondary
            Layout.alignment: Qt.AlignHCenter
        }
        PlainText {
            // The tab's own name says it.
            Accessible.ignored: true
            text: control.text
            font: Theme.caption
            color: control.checked ? Theme.blue : Theme.primary
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
    background: Rectangle {
        radius: Theme.radiusMedium
        color: control.checked ? Theme.controlFill : control.hovered ? Theme.hoverFill : "transparent"
    }

    FocusRing {}
}
