import QtQuick
import QtQuick.Layouts
import Tidvane

// The bar under every state of the Trash screen: what emptying does (or that
// it runs) and the button that empties the Trash after a one-second hold.
RowLayout {
    id: bar

    required property TrashChannelViewModel viewModel

    spacing: Theme.spacingLarge

    Rectangle {
        radius: Theme.radiusControl
        color: Theme.materialUltraThin
        implicitWidth: pill.implicitWidth + 2 * Theme.spacingLarge
        implicitHeight: pill.implicitHeight + 2 * Theme.spacingMedium
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        Layout.alignment: Qt.AlignVCenter

        Accessible.role: Accessible.StaticText
        Accessible.name: bar.viewModel.pillText

        RowLayout {
            id: pill
            anchors.fill: parent
            anchors.leftMargin: Theme.spacingLarge
            anchors.rightMargin: Theme.spacingLarge
            anchors.topMargin: Theme.spacingMedium
            anchors.bottomMargin: Theme.spacingMedium
            spacing: Theme.spacingMedium
            Icon {
                symbol: "hand.tap.fill"
                size: Theme.caption.pixelSize + 4
                color: Theme.red
                Layout.alignment: Qt.AlignVCenter
            }
            PlainText {
                text: bar.viewModel.pillText
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    Item { Layout.fillWidth: true }

    HoldToConfirmButton {
        objectName: "emptyTrashButton"
        title: bar.viewModel.holdTitle
        symbol: "flame.fill"
        holdDuration: 1.0
        isDisabled: bar.viewModel.holdDisabled
        subject: bar.viewModel.holdSubject
        confirmTitle: "Esvaziar Lixeira"
        Layout.alignment: Qt.AlignVCenter
        onConfirmed: bar.viewModel.emptyTrash()
    }
}
