import QtQuick
import QtQuick.Layouts
import Tidvane

// One file the app left in the Library: its kind, a caution when removing it
// needs care, where it is, its size, and a button that shows it in its folder.
Rectangle {
    id: root

    required property string fileId
    required property string kindText
    required property string cautionText
    required property string path
    required property string displayPath
    required property string sizeText

    signal revealClicked()

    objectName: "fileRow"
    implicitHeight: row.implicitHeight + 2 * Theme.radiusControl
    radius: Theme.radiusMedium
    color: Qt.alpha(Theme.primary, 0.03)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.radiusControl
        spacing: Theme.radiusControl

        Icon {
            symbol: "folder.badge.gearshape"
            size: Theme.body.pixelSize + 2
            color: Theme.orange
            Layout.alignment: Qt.AlignVCenter
        }
        CapsuleBadge {
            objectName: "kindBadge"
            text: root.kindText
            tint: Theme.orange
            fillOpacity: 0.15
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.badge.pixelSize, weight: Font.Bold })
            horizontalPadding: Theme.spacingSmall + 3
            verticalPadding: Theme.spacingTiny
            Layout.alignment: Qt.AlignVCenter
        }
        CapsuleBadge {
            objectName: "cautionBadge"
            visible: root.cautionText !== ""
            text: root.cautionText
            tint: Theme.yellow
            fillOpacity: 0.2
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.badge.pixelSize, weight: Font.Bold })
            horizontalPadding: Theme.spacingSmall + 2
            verticalPadding: Theme.spacingTiny
            Layout.alignment: Qt.AlignVCenter
        }
        MiddleTruncatedText {
            text: root.displayPath
            font: Theme.caption
            color: Theme.secondary
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        PlainText {
            text: root.sizeText
            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption.pixelSize,
                            weight: Font.DemiBold })
            color: Theme.primary
            Layout.alignment: Qt.AlignVCenter
        }
        IconButton {
            objectName: "revealButton"
            text: "Mostrar na pasta"
            Accessible.name: "Mostrar " + root.displayPath + " na pasta"
            symbol: "magnifyingglass"
            iconOnly: true
            buttonStyle: "borderless"
            font: Theme.caption2
            onClicked: root.revealClicked()
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
