import QtQuick
import QtQuick.Layouts
import Tidvane

// One never-clean folder: its path, shortened at the home folder and in the
// middle when long, and the button that stops protecting it.
RowLayout {
    id: root

    required property string path
    required property string shownPath

    signal unprotect(string path)

    objectName: "protectedFolderRow"
    spacing: 8

    Icon {
        symbol: "lock.shield.fill"
        size: Theme.caption.pixelSize + 4
        color: Theme.green
        Layout.alignment: Qt.AlignVCenter
    }
    Item {
        implicitHeight: shortened.implicitHeight
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter

        // Selectable while it fits; shortened in the middle when it does not.
        MiddleTruncatedText {
            id: shortened
            objectName: "protectedFolderPath"
            anchors.left: parent.left
            anchors.right: parent.right
            text: root.shownPath
            font: Theme.captionMono
            color: Theme.primary
            visible: truncated
        }
        SelectableText {
            anchors.left: parent.left
            anchors.right: parent.right
            visible: !shortened.truncated
            text: root.shownPath
            font: Theme.captionMono
            wrapMode: TextEdit.NoWrap
        }
    }
    IconButton {
        objectName: "unprotectButton"
        text: "Deixar de proteger"
        symbol: "xmark.circle.fill"
        iconOnly: true
        buttonStyle: "borderless"
        Layout.alignment: Qt.AlignVCenter
        onClicked: root.unprotect(root.path)
        HelpTooltip { text: "Voltar a sugerir o que está nesta pasta" }
    }
}
