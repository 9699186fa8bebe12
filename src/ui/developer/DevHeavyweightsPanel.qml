import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The heavyweights panel: Claude Desktop's virtual machine, the iOS
// simulators, the Android virtual devices and the local Docker engine. It is
// open exactly while the pill "Pesos pesados" is chosen; opening it chooses
// that pill and closing it goes back to "Tudo". Its removals delete for good
// and are confirmed by holding the button; the Docker buttons open a review.
GlassCard {
    id: root

    required property DevJunkModel viewModel

    objectName: "heavyweightsPanel"
    padding: 16
    cornerRadius: 16

    ColumnLayout {
        width: parent.width
        spacing: 0

        AbstractButton {
            id: disclosure
            objectName: "heavyweightsDisclosure"
            Layout.fillWidth: true
            padding: 0
            Accessible.role: Accessible.Button
            Accessible.name: "Pesos pesados · emuladores Android e Docker"
            Accessible.description: root.viewModel.panelOpen ? "Recolher" : "Expandir"
            AccessibleDisclosure.expanded: root.viewModel.panelOpen
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: root.viewModel.panelOpen = !root.viewModel.panelOpen

            FocusRing { targetRadius: Theme.radiusMedium }

            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    implicitWidth: 34
                    implicitHeight: 34
                    radius: 9
                    color: Qt.alpha(Theme.purple, 0.14)
                    Icon {
                        anchors.centerIn: parent
                        symbol: "dumbbell.fill"
                        size: Theme.title3.pixelSize + 3
                        color: Theme.purple
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    PlainText {
                        text: "Pesos pesados · emuladores Android e Docker"
                        font: Theme.headline
                        color: Theme.primary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    PlainText {
                        text: "Abra para limpar snapshots de emuladores Android ou remover imagens Docker sem uso."
                        font: Theme.caption
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                Icon {
                    symbol: "chevron.right"
                    size: 14
                    color: Theme.secondary
                    rotation: root.viewModel.panelOpen ? 90 : 0
                    Behavior on rotation { SpringAnimation { spring: 4; damping: 0.85 } }
                }
            }
        }

        ColumnLayout {
            objectName: "heavyweightsContent"
            visible: root.viewModel.panelOpen
            spacing: 14
            Layout.fillWidth: true
            Layout.topMargin: 8

            DevPanelDivider {}
            DevVmCard {
                visible: root.viewModel.vmShown
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
            DevPanelDivider { visible: root.viewModel.simulatorsShown }
            DevSimulatorSection {
                visible: root.viewModel.simulatorsShown
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
            DevPanelDivider { visible: root.viewModel.devicesShown }
            DevDeviceSection {
                visible: root.viewModel.devicesShown
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
            DevPanelDivider { visible: root.viewModel.dockerShown }
            DevDockerRow {
                visible: root.viewModel.dockerShown
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
        }
    }
}
