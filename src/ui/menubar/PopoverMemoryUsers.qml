import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The first four apps using the most memory, each with "Encerrar", which
// asks before the app is told to quit.
Column {
    id: root

    required property MenuBarPopoverModel model
    readonly property int count: rows.count
    readonly property int iconSize: 16

    spacing: 5

    PlainText {
        text: "MAIS MEMÓRIA EM USO"
        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption2.pixelSize, weight: Font.DemiBold })
        color: Theme.secondary
    }

    Repeater {
        id: rows
        model: root.model.memoryUsers

        delegate: RowLayout {
            id: row
            objectName: "memoryUserRow"
            required property int pid
            required property string name
            required property string memoryText
            required property string iconSource
            required property string quitToolTip

            width: root.width
            spacing: Theme.spacingMedium

            Item {
                Layout.preferredWidth: root.iconSize
                Layout.preferredHeight: root.iconSize
                Image {
                    anchors.fill: parent
                    visible: row.iconSource !== ""
                    source: row.iconSource
                    sourceSize: Qt.size(2 * root.iconSize, 2 * root.iconSize)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    asynchronous: true
                }
                Icon {
                    anchors.centerIn: parent
                    visible: row.iconSource === ""
                    symbol: "app.fill"
                    size: root.iconSize
                    color: Theme.secondary
                }
            }
            PlainText {
                Layout.fillWidth: true
                text: row.name
                font: Theme.caption
                color: Theme.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainText {
                text: row.memoryText
                font: Theme.caption
                color: Theme.secondary
            }
            IconButton {
                objectName: "quitAppButton"
                buttonStyle: "borderless"
                text: "Encerrar"
                font: Theme.caption
                onClicked: root.model.askToQuit(row.pid)
                HelpTooltip { text: row.quitToolTip }
            }
        }
    }
}
