import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// The scanner's last status message, up to four lines, until dismissed.
Rectangle {
    id: root

    required property MainShell shell

    implicitHeight: row.implicitHeight + 24
    color: Theme.materialRegular

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.separator
    }

    // Every outcome the line reports ("Lixeira esvaziada: …", "… operações
    // confirmadas …", "… itens restaurados …") is said as it comes.
    SpokenNotice {
        objectName: "statusNotice"
        text: root.visible ? root.shell.statusMessage : ""
    }

    FontMetrics {
        id: lines
        font: Theme.caption
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: Theme.spacingMedium

        Icon {
            Layout.alignment: Qt.AlignTop
            symbol: "info.circle"
            size: 15
            color: Theme.secondary
        }
        SelectableText {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: root.shell.statusMessage
            font: Theme.caption
            color: Theme.primary
            // Cut after the fourth line.
            Layout.maximumHeight: Math.ceil(lines.lineSpacing * 4)
            clip: true
        }
        IconButton {
            Layout.alignment: Qt.AlignTop
            text: "Fechar aviso"
            symbol: "xmark"
            iconOnly: true
            buttonStyle: "borderless"
            controlSize: "small"
            onClicked: root.shell.dismissStatus()
        }
    }
}
