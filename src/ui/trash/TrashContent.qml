import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The Trash screen's content: exactly one of reading, not verified, empty
// and the list, as the view model's contentState says.
Item {
    id: root

    required property TrashChannelViewModel viewModel

    readonly property bool listed: viewModel.contentState !== TrashChannelViewModel.Reading
                                   && viewModel.contentState !== TrashChannelViewModel.NotVerified
                                   && viewModel.contentState !== TrashChannelViewModel.Empty

    Loader {
        anchors.fill: parent
        active: !root.listed
        sourceComponent: {
            switch (root.viewModel.contentState) {
            case TrashChannelViewModel.Reading: return reading;
            case TrashChannelViewModel.NotVerified: return notVerified;
            default: return empty;
            }
        }
    }

    Component {
        id: reading
        Item {
            objectName: "trashReading"
            RowLayout {
                anchors.centerIn: parent
                spacing: Theme.spacingMedium
                ProgressIndicator { controlSize: "small"; running: true }
                PlainText {
                    text: "Lendo itens na Lixeira do sistema..."
                    font: Theme.body
                    color: Theme.secondary
                }
            }
        }
    }

    Component {
        id: notVerified
        ColumnLayout {
            objectName: "trashNotVerified"
            spacing: Theme.spacingLarge

            EmptyContentView {
                symbol: "lock"
                title: "Não foi possível verificar a Lixeira"
                description: root.viewModel.notVerifiedDescription
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingXXLarge
            }
            PlainText {
                text: "Sem acesso não significa vazio. Você pode conferir os itens diretamente no gerenciador de arquivos."
                font: Theme.callout
                color: Theme.secondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            IconButton {
                objectName: "openTrashButton"
                text: "Abrir a pasta da Lixeira"
                Layout.alignment: Qt.AlignHCenter
                onClicked: root.viewModel.openTrash()
            }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: empty
        Item {
            objectName: "trashEmpty"
            EmptyContentView {
                anchors.centerIn: parent
                width: Math.min(parent.width, implicitWidth)
                symbol: "trash.slash"
                title: "Sua Lixeira está vazia"
                description: "Os itens removidos com o destino Lixeira aparecem aqui. Exclusões permanentes não passam pela Lixeira."
            }
        }
    }

    // Made once, not by the Loader: a list a Loader drops takes every row
    // out of sight inside the Loader's own teardown, and a screen reader
    // listening then (Orca does) has the app crash as the section closes.
    ListView {
        id: trashList
        objectName: "trashList"
        anchors.fill: parent
        visible: root.listed
        clip: true
        spacing: Theme.spacingMedium
        topMargin: Theme.spacingSmall
        bottomMargin: Theme.spacingSmall
        boundsBehavior: Flickable.StopAtBounds
        model: root.viewModel.items
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        KeepFocusInView { flickable: trashList }

        delegate: TrashItemRow {
            width: ListView.view.width
            onRevealClicked: root.viewModel.revealItem(path)
        }
    }
}
