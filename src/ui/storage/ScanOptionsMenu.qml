import QtQuick
import QtQuick.Controls.Basic
import Tidvane

// "Opções" of the scan controls: the scan depth as checkable items, then the
// area's folder button and, for chosen duplicate folders, "Usar pastas padrão".
IconButton {
    id: root

    required property ScanControlsModel controls

    text: "Opções"
    symbol: "slider.horizontal.3"
    buttonStyle: "borderless"
    controlSize: "small"
    enabled: controls.menuEnabled
    onClicked: menu.open()

    AppMenu {
        id: menu
        y: root.height

        AppMenuItem {
            enabled: false
            text: "Profundidade"
            font: Theme.caption
        }
        AppMenuItem {
            text: root.controls.depthOptions[0].text
            checkable: true
            checked: root.controls.depth === 0
            onTriggered: root.controls.depth = 0
        }
        AppMenuItem {
            text: root.controls.depthOptions[1].text
            checkable: true
            checked: root.controls.depth === 1
            onTriggered: root.controls.depth = 1
        }
        MenuSeparator {
            visible: root.controls.folderButtonTitle !== ""
            height: visible ? implicitHeight : 0
        }
        AppMenuItem {
            visible: root.controls.folderButtonTitle !== ""
            height: visible ? implicitHeight : 0
            text: root.controls.folderButtonTitle
            onTriggered: root.controls.chooseFolder()
        }
        AppMenuItem {
            visible: root.controls.useDefaultFoldersShown
            height: visible ? implicitHeight : 0
            text: "Usar pastas padrão"
            onTriggered: root.controls.useDefaultFolders()
        }
    }
}
