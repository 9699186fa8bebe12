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

    // Below the height its rows, gaps and gauge need as drawn at full size
    // (about 630), the sidebar draws them closer, so that a short window
    // (a laptop's 768 less its panels) still shows the gauge and "Ajustes".
    readonly property bool compact: height < 640

    color: Theme.sidebarBackground

    // Up or Down on a row: selects the neighbouring section and moves the focus with it.
    function step(section, step) {
        const next = shell.sidebarNeighbour(section, step);
        shell.select(next);
        primaryList.focusSection(next) || exploreList.focusSection(next);
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: root.compact ? 9 : 14

        RowLayout {
            Layout.topMargin: root.compact ? 0 : 12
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
            id: primaryList
            objectName: "primarySections"
            Layout.fillWidth: true
            shell: root.shell
            sections: root.shell.primarySections
            compact: root.compact
            onStepRequested: (section, step) => root.step(section, step)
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
            id: exploreList
            objectName: "exploreSections"
            Layout.fillWidth: true
            shell: root.shell
            sections: root.shell.exploreSections
            compact: root.compact
            onStepRequested: (section, step) => root.step(section, step)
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

            AppMenu {
                id: moreToolsMenu
                objectName: "moreToolsMenu"
                // Read as the menu opens; no bar shows it.
                title: "Mais ferramentas"
                // Its first entry takes the keyboard, as in the bar's menus.
                onOpened: currentIndex = 0
                Instantiator {
                    model: root.shell.moreToolsSections
                    delegate: AppMenuItem {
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
