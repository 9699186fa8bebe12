import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tidvane

// The sections, the "Mais ferramentas" menu, the free-space gauge and the
// settings link.
Rectangle {
    id: root

    required property MainShell shell
    property bool settingsAvailable: false
    signal settingsRequested()

    color: Theme.sidebarBackground

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        RowLayout {
            Layout.topMargin: 12
            spacing: Theme.spacingMedium
            Icon {
                symbol: "sparkles"
                size: 20
                color: Theme.primary
            }
            PlainText {
                text: "Tidvane"
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.title2.pixelSize, weight: Font.Bold })
                color: Theme.primary
            }
        }

        SidebarSectionList {
            Layout.fillWidth: true
            shell: root.shell
            sections: root.shell.primarySections
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }

        PlainText {
            text: "EXPLORAR"
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
            color: Theme.secondary
        }

        SidebarSectionList {
            Layout.fillWidth: true
            shell: root.shell
            sections: root.shell.exploreSections
        }

        Item {
            Layout.fillHeight: true
        }

        IconButton {
            id: moreTools
            text: "Mais ferramentas"
            symbol: "ellipsis.circle"
            buttonStyle: "borderless"
            onClicked: moreToolsMenu.popup(moreTools, 0, moreTools.height)

            Menu {
                id: moreToolsMenu
                objectName: "moreToolsMenu"
                Instantiator {
                    model: root.shell.moreToolsSections
                    delegate: MenuItem {
                        required property var modelData
                        text: modelData.menuText
                        onTriggered: root.shell.select(modelData.section)
                    }
                    onObjectAdded: (index, object) => moreToolsMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => moreToolsMenu.removeItem(object)
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }

        DiskGauge {
            Layout.fillWidth: true
            shell: root.shell
        }

        IconButton {
            text: "Ajustes"
            symbol: "gearshape"
            buttonStyle: "borderless"
            enabled: root.settingsAvailable
            onClicked: root.settingsRequested()
        }
    }
}
