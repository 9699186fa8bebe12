import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQml.Models
import Tidvane

// The row of one developer finding: checkbox, title with its badges, reason,
// home-relative path, size, share of the group and the reveal button; a right
// click opens the context menu. Every text and state comes from the view
// model's row.
Item {
    id: row

    required property DevJunkModel viewModel
    required property string key
    required property string title
    required property string reason
    required property string pathText
    required property string sizeText
    required property string badgeText
    required property string badgeColor
    required property string inactivityText
    required property string groupColor
    required property real share
    required property bool checked
    required property bool checkEnabled
    required property bool isLast
    required property real rowOpacity
    required property var menuEntries

    implicitHeight: content.implicitHeight + 20

    DevJunkShape {
        anchors.fill: parent
        bottomRadius: row.isLast ? 12 : 0
        fillColor: Qt.alpha(Theme.primary, 0.035)
    }
    Rectangle {
        visible: !row.isLast
        anchors.left: parent.left
        anchors.leftMargin: 46
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.separator
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: row.openMenu()
    }

    // The context menu is made the first time it opens, and kept with the
    // row: a list makes and drops rows at every chip, letter and scroll, and
    // a menu made with each would cost more than the row itself.
    property AppMenu menu: null
    function openMenu() {
        if (!row.menu)
            row.menu = menuMaker.createObject(row)
        row.menu.popup()
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12
        opacity: row.rowOpacity

        HiddenLabelCheckBox {
            Layout.alignment: Qt.AlignTop
            text: "Selecionar " + row.title
            Accessible.name: text + ", " + row.sizeText
            checked: row.checked
            enabled: row.checkEnabled
            onToggled: {
                row.viewModel.setRowChecked(row.key, checked)
                // The model may refuse (busy): show its answer, not the click.
                checked = Qt.binding(() => row.checked)
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 5
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                PlainText {
                    Layout.fillWidth: implicitWidth > width
                    Layout.minimumWidth: 0
                    text: row.title
                    font.family: Theme.subheadline.family
                    font.pixelSize: Theme.subheadline.pixelSize
                    font.weight: Font.DemiBold
                    color: Theme.primary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                CapsuleBadge {
                    text: row.badgeText
                    // A list entry kept for reuse turns from a row into a
                    // header one role at a time: no badge colour meanwhile.
                    tint: Theme[row.badgeColor] ?? Theme.secondary
                    horizontalPadding: 7
                    verticalPadding: 2
                }
                CapsuleBadge {
                    visible: row.inactivityText.length > 0
                    text: row.inactivityText
                    tint: Theme.secondary
                    fillOpacity: 0
                    color: Qt.alpha(Theme.primary, 0.06)
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 10, weight: Font.Medium })
                    horizontalPadding: 6
                    verticalPadding: 2
                }
                Item { Layout.fillWidth: true }
            }
            PlainText {
                Layout.fillWidth: true
                text: row.reason
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            MiddleTruncatedText {
                Layout.fillWidth: true
                text: row.pathText
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.caption2.pixelSize
                color: Theme.tertiary
            }
        }
        Item { implicitWidth: 12; Layout.minimumWidth: 12 }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 6
            PlainText {
                Layout.alignment: Qt.AlignRight
                text: row.sizeText
                font.family: Theme.monospaceFamily
                font.pixelSize: Theme.subheadline.pixelSize
                font.weight: Font.Bold
                color: Theme.primary
            }
            Item {
                Layout.alignment: Qt.AlignRight
                implicitWidth: 72
                implicitHeight: 4
                Rectangle {
                    anchors.fill: parent
                    radius: 2
                    color: Qt.alpha(Theme.primary, 0.08)
                }
                Rectangle {
                    width: parent.width * row.share
                    height: parent.height
                    radius: 2
                    color: Theme[row.groupColor]
                }
            }
            IconButton {
                Layout.alignment: Qt.AlignRight
                buttonStyle: "borderless"
                controlSize: "small"
                iconOnly: true
                symbol: "magnifyingglass"
                text: "Mostrar na pasta"
                Accessible.name: "Mostrar " + row.title + " na pasta"
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: row.viewModel.reveal(row.key)
            }
        }
    }

    Component {
        id: menuMaker
        AppMenu {
            id: rowMenu
            objectName: "rowMenu"

            Instantiator {
                model: row.menuEntries
                delegate: AppMenuItem {
                    required property var modelData
                    readonly property bool divider: modelData.kind === "divider"
                    text: modelData.text
                    height: divider ? 9 : implicitHeight
                    enabled: !divider
                    Rectangle {
                        visible: parent.divider
                        anchors.centerIn: parent
                        width: parent.width - 12
                        height: 1
                        color: Theme.separator
                    }
                    onTriggered: modelData.kind === "reveal" ? row.viewModel.reveal(modelData.path)
                                                             : row.viewModel.protect(modelData.path)
                }
                onObjectAdded: (index, object) => rowMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => rowMenu.removeItem(object)
            }
        }
    }
}
