import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// "Outras ferramentas": shortcut tiles to six other sections.
ColumnLayout {
    id: root

    spacing: 12

    DashboardTools {
        id: tools
    }

    PlainText {
        text: "Outras ferramentas"
        font: Qt.font({ family: Theme.title3.family, pixelSize: Theme.title3.pixelSize, weight: Font.Bold })
        color: Theme.primary
        Layout.fillWidth: true
    }

    Grid {
        id: grid
        readonly property int count: tools.columnCount(width)
        columns: count
        columnSpacing: 10
        rowSpacing: 10
        Layout.fillWidth: true

        Repeater {
            model: tools.shortcuts
            delegate: AbstractButton {
                id: tile
                required property int section
                required property string title
                required property string description
                required property string symbol
                required property string tone
                readonly property color tint: Theme[tone]

                objectName: "toolShortcut"
                width: (grid.width - (grid.count - 1) * grid.columnSpacing) / grid.count
                padding: 11
                hoverEnabled: true
                Accessible.name: title
                Accessible.description: description
                // Qt's own Press action emits no click on a plain button.
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: tools.open(section)

                FocusRing { targetRadius: Theme.radiusTile }

                background: Rectangle {
                    radius: Theme.radiusTile
                    color: Qt.alpha(tile.tint, tile.down ? 0.14 : tile.hovered ? 0.10 : 0.06)
                    border.width: 1
                    border.color: Qt.alpha(tile.tint, 0.16)
                }

                contentItem: RowLayout {
                    spacing: 12
                    implicitHeight: Math.max(40, Math.max(iconTile.height, texts.implicitHeight))

                    Rectangle {
                        id: iconTile
                        width: Theme.shortcutIconTile
                        height: Theme.shortcutIconTile
                        radius: 9
                        color: Qt.alpha(tile.tint, 0.14)
                        Layout.preferredWidth: Theme.shortcutIconTile
                        Layout.preferredHeight: Theme.shortcutIconTile
                        Icon {
                            anchors.centerIn: parent
                            symbol: tile.symbol
                            size: Theme.title3.pixelSize + 2
                            color: tile.tint
                        }
                    }
                    ColumnLayout {
                        id: texts
                        spacing: 2
                        Layout.fillWidth: true
                        PlainText {
                            text: tile.title
                            font: Qt.font({ family: Theme.subheadline.family, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                            color: Theme.primary
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        PlainText {
                            text: tile.description
                            font: Theme.caption
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    Icon {
                        symbol: "chevron.right"
                        size: Theme.caption.pixelSize + 1
                        color: tile.tint
                    }
                }
            }
        }
    }
}
