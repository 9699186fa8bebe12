import QtQuick
import QtQuick.Layouts
import Tidvane

// Claude Desktop's local virtual machine, its size and its removal.
RowLayout {
    id: root

    required property DevJunkModel viewModel

    spacing: 12

    Rectangle {
        implicitWidth: 34
        implicitHeight: 34
        radius: 8
        color: Qt.alpha(Theme.orange, 0.14)
        Icon {
            anchors.centerIn: parent
            symbol: "desktopcomputer"
            size: Theme.title3.pixelSize + 3
            color: Theme.orange
        }
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        RowLayout {
            spacing: 6
            Layout.fillWidth: true
            Text {
                // vm_bundles is a folder name: set as code.
                text: "Máquina Virtual do Claude Desktop (<span style=\"font-family: '" + Theme.monospaceFamily
                      + "'\">vm_bundles</span>)"
                textFormat: Text.RichText
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: implicitWidth > width
                Layout.minimumWidth: 0
            }
            CapsuleBadge {
                text: "PESO PESADO"
                tint: Theme.orange
                fillOpacity: 0.18
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 9, weight: Font.Bold })
                horizontalPadding: 6
                verticalPadding: 2
            }
            Item { Layout.fillWidth: true }
        }
        PlainText {
            text: "Usada apenas pelo recurso Computer Use / VM local do Claude Desktop. Suas conversas e projetos não ficam aqui."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    PlainText {
        objectName: "vmSize"
        text: root.viewModel.vmSizeText
        font: Theme.headline
        color: Theme.primary
    }
    HoldToConfirmButton {
        objectName: "removeVmButton"
        title: "Remover VM"
        symbol: "trash"
        holdDuration: 1
        isDisabled: root.viewModel.busy
        subject: "A máquina virtual do Claude Desktop (vm_bundles) será apagada"
        confirmTitle: "Remover VM"
        Layout.preferredWidth: 200
        Layout.preferredHeight: Theme.controlHeightRegular
        onConfirmed: root.viewModel.deleteClaudeVM()
    }
}
