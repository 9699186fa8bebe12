import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// One installed app: icon, name with a green dot while it runs, version and
// how many Library items it has, and its size with everything it left. The
// active row is tinted red.
AbstractButton {
    id: row

    required property string appId
    required property string name
    required property string detailLine
    required property string sizeText
    required property bool isRunning
    required property bool isActive

    objectName: "appRow"
    hoverEnabled: true
    leftPadding: Theme.radiusControl
    rightPadding: Theme.radiusControl
    topPadding: Theme.spacingMedium
    bottomPadding: Theme.spacingMedium

    Accessible.name: name + ", " + sizeText

    background: Rectangle {
        radius: Theme.radiusControl
        color: row.isActive ? Qt.alpha(Theme.red, 0.15) : row.hovered ? Theme.hoverFill : "transparent"
    }

    contentItem: RowLayout {
        spacing: Theme.spacingLarge

        UninstallerAppIcon {
            size: Theme.appRowIcon
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: Theme.spacingTiny
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            RowLayout {
                spacing: Theme.spacingSmall + 2
                Layout.fillWidth: true

                Text {
                    text: row.name
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize,
                                    weight: Font.DemiBold })
                    color: Theme.primary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                }
                Rectangle {
                    objectName: "runningDot"
                    visible: row.isRunning
                    implicitWidth: Theme.runningDot
                    implicitHeight: Theme.runningDot
                    radius: Theme.runningDot / 2
                    color: Theme.green
                    Layout.alignment: Qt.AlignVCenter
                    HelpTooltip { text: "App aberto" }
                }
                Item { Layout.fillWidth: true }
            }
            Text {
                text: row.detailLine
                font: Theme.caption2
                color: Theme.secondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        Text {
            text: row.sizeText
            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
            color: row.isActive ? Theme.red : Theme.primary
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
