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
    // Tighter, for a short window.
    property bool compact: false

    objectName: "appRow"
    hoverEnabled: true
    leftPadding: Theme.radiusControl
    rightPadding: Theme.radiusControl
    topPadding: compact ? Theme.spacingSmall : Theme.spacingMedium
    bottomPadding: compact ? Theme.spacingSmall : Theme.spacingMedium

    Accessible.name: name + ", " + sizeText
    // The app whose files the pane beside shows.
    Accessible.selectable: true
    Accessible.selected: isActive
    // Qt's own Press action emits no click on a plain button.
    Accessible.onPressAction: if (enabled) clicked()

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

            // The name, then the running dot right after its last letter; the
            // padding keeps the dot's place when the name is cut short.
            PlainText {
                id: nameText
                readonly property real dotGap: Theme.spacingSmall + 2

                text: row.name
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize,
                                weight: Font.DemiBold })
                color: Theme.primary
                elide: Text.ElideRight
                maximumLineCount: 1
                rightPadding: row.isRunning ? dotGap + Theme.runningDot : 0
                Layout.fillWidth: true

                Rectangle {
                    objectName: "runningDot"
                    visible: row.isRunning
                    x: Math.min(nameText.contentWidth, nameText.width - nameText.rightPadding) + nameText.dotGap
                    anchors.verticalCenter: parent.verticalCenter
                    width: Theme.runningDot
                    height: Theme.runningDot
                    radius: Theme.runningDot / 2
                    color: Theme.green
                    HelpTooltip { text: "App aberto" }
                }
            }
            // Wraps between its words in a narrow list, never cut inside one.
            PlainText {
                objectName: "appRowDetail"
                text: row.detailLine
                font: Theme.caption2
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        PlainText {
            text: row.sizeText
            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
            color: row.isActive ? Theme.red : Theme.primary
            Layout.alignment: Qt.AlignVCenter
        }
    }

    FocusRing { targetRadius: Theme.radiusControl }
}
