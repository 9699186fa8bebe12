import QtQuick
import QtQuick.Layouts
import Tidvane

// One folder the user added to the storage analysis, with its "Retirar" button.
RowLayout {
    id: root

    required property string path
    // False while a read runs.
    property bool removable: true
    signal removeClicked()

    spacing: 6

    Icon {
        symbol: "folder.badge.plus"
        size: Theme.caption.pixelSize + 3
        color: Theme.secondary
    }
    MiddleTruncatedText {
        text: root.path
        font: Theme.caption
        color: Theme.primary
        Layout.fillWidth: true
    }
    IconButton {
        text: "Retirar"
        symbol: "xmark.circle.fill"
        iconOnly: true
        buttonStyle: "borderless"
        controlSize: "small"
        enabled: root.removable
        onClicked: root.removeClicked()
        HelpTooltip { text: "Retirar esta pasta da análise" }
    }
}
