import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// One sidebar row per section: symbol, title and badge, highlighted in the
// section's accent colour while it is the selected one. Up and Down on a
// focused row ask for the row above or below (`stepRequested`); the sidebar
// selects that section and hands the focus to its row (`focusSection`).
ColumnLayout {
    id: root

    required property MainShell shell
    property var sections: []
    // Less room above and below each title, for a short window.
    property bool compact: false

    signal stepRequested(int section, int step)

    // Gives the keyboard focus to the row of `section`; false when this list has none.
    function focusSection(section) {
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i);
            if (row && row.section === section) {
                row.forceActiveFocus(Qt.TabFocusReason);
                return true;
            }
        }
        return false;
    }

    spacing: 4

    Repeater {
        id: rows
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
            implicitHeight: content.implicitHeight + (root.compact ? 10 : 16)
            checkable: false
            Accessible.name: modelData.title
            // The badge's figure, read after the name (the Trash's size,
            // what Dev, IA & Projetos can free).
            Accessible.description: badge
            Accessible.role: Accessible.PageTab
            Accessible.selected: current
            // Qt's own Press action emits no click on a plain button.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: root.shell.select(section)
            Keys.onUpPressed: root.stepRequested(section, -1)
            Keys.onDownPressed: root.stepRequested(section, 1)

            FocusRing { targetRadius: 9 }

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
                    // The row's own name says it.
                    Accessible.ignored: true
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
