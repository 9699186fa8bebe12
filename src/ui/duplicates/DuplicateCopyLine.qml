import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// One copy of a group: its checkbox (ticked only while the scanner holds the
// copy as marked), the keep or remove badge, its path, its date, and the
// buttons that open it (a plain document only; anything else is shown in its
// folder) and show it in its folder.
RowLayout {
    id: line

    property string name
    property string path
    property string displayPath
    property string dateText
    property string badgeText
    property string badgeTint
    property bool isMarked
    // The group's size and what is selected of it, read with the box and
    // again as it changes.
    property string groupText

    signal markToggled(bool checked)

    spacing: Theme.spacingMedium + 2

    HiddenLabelCheckBox {
        objectName: "copyCheckBox"
        text: "Selecionar " + line.name
        // Copies share their name: where each lies and when it changed tell them apart.
        Accessible.name: text + ", " + line.displayPath + (line.dateText === "" ? "" : ", " + line.dateText)
        Accessible.description: line.groupText
        checked: line.isMarked
        onToggled: {
            line.markToggled(checked);
            // The scanner may refuse: show what it holds, not the click.
            checked = Qt.binding(() => line.isMarked);
        }
        Layout.alignment: Qt.AlignVCenter
    }

    CapsuleBadge {
        objectName: "copyBadge"
        visible: line.badgeText !== ""
        text: line.badgeText
        tint: line.badgeTint !== "" ? Theme[line.badgeTint] : Theme.secondary
        fillOpacity: 0.16
        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption2.pixelSize, weight: Font.Bold })
        horizontalPadding: Theme.spacingSmall + 2
        verticalPadding: Theme.spacingTiny
        Layout.alignment: Qt.AlignVCenter
    }

    MiddleTruncatedText {
        text: line.displayPath
        font: Theme.caption
        color: Theme.secondary
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
    }

    PlainText {
        text: line.dateText
        font: Theme.caption2
        color: Theme.secondary
        Layout.alignment: Qt.AlignVCenter
    }

    IconButton {
        objectName: "openButton"
        text: "Abrir ou pré-visualizar cópia"
        Accessible.name: "Abrir ou pré-visualizar " + line.displayPath
        symbol: "eye"
        iconOnly: true
        buttonStyle: "borderless"
        font: Theme.caption2
        // What kept the file from opening (no application for its kind, gone) is said here.
        onClicked: {
            const problem = Workspace.openFile(line.path)
            if (problem !== "")
                ToolTip.show(problem, 6000)
        }
        Layout.alignment: Qt.AlignVCenter
        HelpTooltip { text: parent.text }
    }
    IconButton {
        objectName: "revealButton"
        text: "Mostrar na pasta"
        Accessible.name: "Mostrar " + line.name + " na pasta"
        symbol: "magnifyingglass"
        iconOnly: true
        buttonStyle: "borderless"
        font: Theme.caption2
        onClicked: Workspace.reveal(line.path)
        Layout.alignment: Qt.AlignVCenter
        HelpTooltip { text: parent.text }
    }
}
