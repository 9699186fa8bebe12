import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The Android virtual devices: each with its size, the removal of its boot
// snapshots (the device and its apps stay), whose button tells what it frees,
// and a way to its folder.
ColumnLayout {
    id: root

    required property DevJunkModel viewModel

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Icon {
            symbol: "iphone.gen3"
            size: Theme.subheadline.pixelSize + 3
            color: Theme.primary
        }
        PlainText {
            objectName: "devicesTitle"
            text: root.viewModel.devicesTitle
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
            color: Theme.primary
            Layout.fillWidth: true
        }
    }
    Column {
        id: deviceColumn
        visible: deviceRows.count > 0
        spacing: 8
        Layout.fillWidth: true
        width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
        Repeater {
            id: deviceRows
            model: root.viewModel.devices
            delegate: RowLayout {
                id: device
                required property string key
                required property string title
                required property string sizeText
                required property string path
                required property string removalSubject
                required property string holdTitle
                required property bool hasSnapshots

                objectName: "deviceRow"
                spacing: 10
                width: deviceColumn.width

                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    PlainText {
                        text: device.title
                        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                        color: Theme.primary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    PlainText {
                        text: "Limpar snapshots economiza gigabytes mantendo o emulador e seus apps instalados."
                        font: Theme.caption2
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                PlainText {
                    visible: device.sizeText !== ""
                    text: device.sizeText
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
                    color: Theme.primary
                }
                HoldToConfirmButton {
                    objectName: "cleanSnapshotsButton"
                    title: device.holdTitle
                    symbol: "trash"
                    holdDuration: 1
                    isDisabled: root.viewModel.busy || !device.hasSnapshots
                    subject: device.removalSubject
                    confirmTitle: "Limpar Snapshots"
                    Layout.preferredWidth: 300
                    Layout.preferredHeight: Theme.controlHeightRegular
                    onConfirmed: root.viewModel.cleanSnapshots(device.key)
                }
                IconButton {
                    objectName: "revealDeviceButton"
                    text: "Pasta"
                    Accessible.name: "Mostrar " + device.title + " na pasta"
                    buttonStyle: "borderless"
                    controlSize: "small"
                    onClicked: root.viewModel.reveal(device.path)
                }
            }
        }
    }
}
