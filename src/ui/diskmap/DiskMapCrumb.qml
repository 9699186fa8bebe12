import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// One folder of the breadcrumb strip, after a chevron unless it is the
// first: its symbol and name on a capsule, cyan for the folder on screen.
Row {
    id: crumb

    required property int index
    required property string name
    required property string symbol
    required property bool isLast

    signal clicked()

    spacing: Theme.spacingSmall + 2

    Icon {
        visible: crumb.index > 0
        symbol: "chevron.right"
        size: Theme.caption2.pixelSize + 2
        color: Theme.secondary
        anchors.verticalCenter: parent.verticalCenter
    }

    AbstractButton {
        id: button
        objectName: "diskMapCrumb"
        padding: 0
        leftPadding: Theme.spacingMedium + 2
        rightPadding: Theme.spacingMedium + 2
        topPadding: Theme.spacingSmall + 1
        bottomPadding: Theme.spacingSmall + 1
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        opacity: enabled ? 1 : 0.45
        text: crumb.name
        onClicked: crumb.clicked()

        Accessible.role: Accessible.Button
        Accessible.name: crumb.name
        // Qt's own Press action emits no click on a plain button.
        Accessible.onPressAction: if (enabled) clicked()

        FocusRing { targetRadius: button.height / 2 }

        readonly property color tint: crumb.isLast ? Theme.cyan : Theme.primary

        contentItem: RowLayout {
            spacing: Theme.spacingSmall
            Icon {
                symbol: crumb.symbol
                size: Theme.caption.pixelSize + 1
                color: button.tint
                Layout.alignment: Qt.AlignVCenter
            }
            PlainText {
                text: crumb.name
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                color: button.tint
                Layout.alignment: Qt.AlignVCenter
            }
        }

        background: Rectangle {
            radius: height / 2
            color: crumb.isLast ? Qt.alpha(Theme.cyan, 0.2) : Qt.alpha(Theme.primary, 0.06)
        }
    }
}
