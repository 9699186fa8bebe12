import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// A tab whose cards scroll when they are taller than the window: a column
// spaced 14 and inset 20 on every side.
ScrollView {
    id: scroll

    default property alias cards: column.data

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    KeepFocusInView { flickable: scroll.contentItem }

    Item {
        width: scroll.availableWidth
        implicitHeight: column.implicitHeight + 2 * 20

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: parent.width - 2 * 20
            spacing: 14
        }
    }
}
