import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The startup items screen's content: the spinner while the jobs are read,
// else the jobs of the chosen scope, else the empty state.
Item {
    id: root

    required property StartupItemsChannelViewModel viewModel

    readonly property bool listed: viewModel.contentState === StartupItemsChannelViewModel.List

    Loader {
        anchors.fill: parent
        active: !root.listed
        sourceComponent: root.viewModel.contentState === StartupItemsChannelViewModel.Reading ? reading : empty
    }

    Component {
        id: reading
        Item {
            objectName: "startupReading"
            RowLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width, implicitWidth)
                spacing: Theme.spacingMedium
                ProgressIndicator { controlSize: "small"; running: true }
                PlainText {
                    text: "Inspecionando entradas de início automático e serviços do systemd..."
                    font: Theme.body
                    color: Theme.secondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }

    Component {
        id: empty
        Item {
            objectName: "startupEmpty"
            EmptyContentView {
                anchors.centerIn: parent
                width: Math.min(parent.width, implicitWidth)
                symbol: "bolt.horizontal.circle"
                title: "Nenhum agente de inicialização nesta categoria"
                description: "Nenhuma entrada de início automático ou serviço encontrado."
            }
        }
    }

    // Made once, not by the Loader: a list a Loader drops takes every row
    // out of sight inside the Loader's own teardown, and a screen reader
    // listening then (Orca does) has the app crash as the section closes.
    ListView {
        id: startupList
        objectName: "startupList"
        anchors.fill: parent
        visible: root.listed
        clip: true
        spacing: Theme.spacingMedium
        topMargin: Theme.spacingSmall
        bottomMargin: Theme.spacingSmall
        boundsBehavior: Flickable.StopAtBounds
        model: root.viewModel.agents
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        KeepFocusInView { flickable: startupList }

        delegate: StartupAgentRow {
            width: ListView.view.width
            onToggleClicked: root.viewModel.toggle(itemKey)
            onRevealClicked: root.viewModel.reveal(itemKey)
            onTrashClicked: root.viewModel.moveToTrash(itemKey)
        }
    }
}
