import QtQuick
import QtQuick.Layouts
import Tidvane

// The clickable header of one developer group: select-all checkbox, the
// group's icon, title and subtitle, its selectable total and count, and the
// chevron. Every text and state comes from the view model's group row.
Item {
    id: header

    required property DevJunkModel viewModel
    required property string key
    required property string title
    required property string subtitle
    required property string symbol
    required property string groupColor
    required property string totalText
    required property string countText
    required property bool countHighlighted
    required property int checkState
    required property bool checkEnabled
    required property bool isOpen
    required property string hint

    readonly property color tint: Theme[groupColor]

    implicitHeight: row.implicitHeight + 20
    implicitWidth: row.implicitWidth + 28

    // The pinned copy over the list repeats a header the list holds: only
    // the list's own is a Tab stop.
    property bool tabStops: true
    // Off while the list hands this header to another group: its chevron
    // takes the other's place at once instead of turning.
    property bool animated: true

    function toggleOpen() {
        header.viewModel.toggleGroupOpen(header.key)
    }

    // Opened and closed from the keyboard as by a click.
    activeFocusOnTab: tabStops
    Keys.onSpacePressed: event => { if (!event.isAutoRepeat) toggleOpen() }
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) toggleOpen() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) toggleOpen() }

    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + totalText + ", " + countText
    Accessible.description: hint
    AccessibleDisclosure.expanded: isOpen
    Accessible.onPressAction: toggleOpen()

    FocusRing { targetRadius: 12 }

    DevJunkShape {
        anchors.fill: parent
        topRadius: 12
        bottomRadius: header.isOpen ? 0 : 12
        fillColor: Theme.windowBackground
    }
    DevJunkShape {
        anchors.fill: parent
        topRadius: 12
        bottomRadius: header.isOpen ? 0 : 12
        fillColor: Qt.alpha(Theme.primary, 0.08)
        borderColor: Qt.alpha(Theme.primary, 0.1)
    }

    MouseArea {
        anchors.fill: parent
        onClicked: header.toggleOpen()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12

        GroupCheckBox {
            activeFocusOnTab: header.tabStops
            text: "Selecionar " + header.title
            checkState: header.checkState
            enabled: header.checkEnabled
            onGroupToggled: chosen => {
                header.viewModel.setGroupChecked(header.key, chosen)
                // The model may refuse (busy): show its answer, not the click.
                checkState = Qt.binding(() => header.checkState)
            }
        }
        Rectangle {
            implicitWidth: 34
            implicitHeight: 34
            radius: 9
            color: Qt.alpha(header.tint, 0.14)
            Icon {
                anchors.centerIn: parent
                symbol: header.symbol
                size: Theme.title3.pixelSize + 3
                color: header.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2
            PlainText {
                Layout.fillWidth: true
                text: header.title
                font: Theme.headline
                color: Theme.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainText {
                Layout.fillWidth: true
                text: header.subtitle
                font: Theme.caption
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Item { Layout.minimumWidth: 8; implicitWidth: 8 }
        ColumnLayout {
            spacing: 2
            PlainText {
                Layout.alignment: Qt.AlignRight
                text: header.totalText
                font: Theme.headline
                color: Theme.primary
            }
            PlainText {
                Layout.alignment: Qt.AlignRight
                text: header.countText
                font: Theme.caption
                color: header.countHighlighted ? Theme.blue : Theme.secondary
            }
        }
        Icon {
            symbol: "chevron.right"
            size: 14
            color: Theme.secondary
            rotation: header.isOpen ? 90 : 0
            Behavior on rotation {
                enabled: header.animated
                SpringAnimation { spring: 4; damping: 0.85 }
            }
        }
    }
}
