import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// One sidebar row per section: symbol, title and badge, highlighted in the
// section's accent colour while it is the selected one.
ColumnLayout {
    id: root

    required property MainShell shell
    property var sections: []

    spacing: 4

    Repeater {
        model: root.sections
        delegate: AbstractButton {
            id: row

            required property var modelData
            readonly property int section: modelData.section
            readonly property bool current: root.shell.section === section
            readonly property string badge: section === Navigation.Trash ? root.shell.trashBadge
                                          : section === Navigation.DevAndAI ? root.shell.devBadge : ""
            readonly property color accent: Theme[header.accentColorName]

            Layout.fillWidth: true
            implicitHeight: content.implicitHeight + 16
            checkable: false
            Accessible.name: modelData.title
            Accessible.role: Accessible.PageTab
            Accessible.selected: current
            onClicked: root.shell.select(section)

            ChannelHeaderViewModel {
                id: header
                channel: row.section
            }

            background: Rectangle {
                radius: 9
                color: row.current ? Qt.alpha(row.accent, 0.16)
                     : row.hovered ? Theme.hoverFill : "transparent"
            }

            contentItem: RowLayout {
                id: content
                spacing: 10

                Item {
                    Layout.leftMargin: 10
                    implicitWidth: 20
                    implicitHeight: 20
                    Icon {
                        anchors.centerIn: parent
                        symbol: row.modelData.symbol
                        size: 17
                        color: row.accent
                    }
                }
                PlainText {
                    Layout.fillWidth: true
                    text: row.modelData.title
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                    color: Theme.primary
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.round(Theme.subheadline.pixelSize * 0.8)
                    maximumLineCount: 1
                }
                Label {
                    visible: row.badge !== ""
                    textFormat: Text.PlainText
                    Layout.rightMargin: 10
                    text: row.badge
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption2.pixelSize, weight: Font.DemiBold })
                    color: Theme.secondary
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 2
                    bottomPadding: 2
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.alpha(Theme.primary, 0.08)
                    }
                }
                Item {
                    visible: row.badge === ""
                    Layout.rightMargin: 10
                }
            }
        }
    }
}
