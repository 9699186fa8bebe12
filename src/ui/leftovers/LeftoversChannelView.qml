import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The leftovers section: groups of Library files left by apps that are no
// longer installed, ticked group by group and handed to a review. Nothing
// is removed here.
Item {
    id: root

    // The screen's own view model, for the shell's tests and screenshots.
    readonly property alias viewModel: leftovers

    LeftoversModel { id: leftovers }

    Component.onCompleted: leftovers.appeared()
    onVisibleChanged: if (visible) leftovers.appeared()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        // A short window gives its height to the groups.
        anchors.topMargin: root.height < 640 ? Theme.spacingLarge : Theme.spacingXXLarge
        anchors.bottomMargin: root.height < 640 ? Theme.spacingLarge : Theme.spacingXXLarge
        spacing: root.height < 640 ? Theme.spacingLarge : Theme.spacingXLarge

        // The notice, the header and the note with its buttons head the list
        // and scroll with it, so a short window still shows the groups; a
        // search that runs or finds nothing says so below them.
        ListView {
            id: groupList
            objectName: "groupList"
            clip: true
            spacing: Theme.spacingMedium + 2
            bottomMargin: Theme.spacingSmall
            boundsBehavior: Flickable.StopAtBounds
            model: leftovers.content === LeftoversModel.List ? leftovers.groups : null
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}

            KeepFocusInView { flickable: groupList }
            KeepHeaderTopInView { list: groupList }

            header: ColumnLayout {
                width: groupList.width
                spacing: Theme.spacingXLarge

                MeasurementCoverageNotice {
                    issues: leftovers.issues
                    Layout.fillWidth: true
                }

                ChannelHeaderView {
                    channel: Navigation.Leftovers
                    trailingBadgeText: leftovers.badgeText
                    actionTitle: leftovers.actionTitle
                    isLoading: leftovers.isScanning
                    action: function() { leftovers.rescan() }
                    Layout.fillWidth: true
                }

                RowLayout {
                    spacing: Theme.spacingMedium
                    Layout.fillWidth: true

                    PlainText {
                        text: "Nada vem marcado por padrão: revise cada grupo de restos órfãos e escolha o que deseja enviar para a Lixeira."
                        font: Theme.caption
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                    IconButton {
                        objectName: "selectAllButton"
                        visible: leftovers.hasGroups
                        text: "Selecionar Tudo"
                        controlSize: "small"
                        onClicked: leftovers.selectAll()
                        Layout.alignment: Qt.AlignVCenter
                    }
                    IconButton {
                        objectName: "deselectButton"
                        visible: leftovers.hasGroups
                        text: "Desmarcar seleção"
                        controlSize: "small"
                        onClicked: leftovers.deselectAll()
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
                // Space before the first group.
                Item { implicitHeight: Theme.spacingSmall }
            }

            delegate: LeftoverGroupCard {
                required property int index
                // Cards are made as they scroll into view, in any order:
                // Tab reaches them in the list's.
                readonly property int tabOrder: index
                width: ListView.view.width - Theme.spacingLarge
                x: Theme.spacingLarge / 2
                onSelectionToggled: checked => leftovers.setSelected(groupId, checked)
                Component.onCompleted: Qt.callLater(TabOrder.keepOrder, groupList.contentItem)
            }

            // While a search runs or when it found nothing: the rest of the
            // list's height under the header, with the message in its middle.
            footer: Item {
                readonly property bool shown: leftovers.content !== LeftoversModel.List
                width: groupList.width
                height: shown ? Math.max(Math.max(busyView.implicitHeight, emptyView.implicitHeight) + 48,
                                         groupList.height - (groupList.headerItem ? groupList.headerItem.height : 0)) : 0

                BusyContentView {
                    id: busyView
                    objectName: "busyView"
                    visible: leftovers.content === LeftoversModel.Busy
                    anchors.centerIn: parent
                    width: Math.min(parent.width, Theme.busyContentWidth)
                    text: "Cruzando os dados de aplicativos com os apps instalados..."
                }

                EmptyContentView {
                    id: emptyView
                    objectName: "emptyView"
                    visible: leftovers.content === LeftoversModel.Empty
                    anchors.centerIn: parent
                    width: Math.min(parent.width, Theme.emptyContentWidth)
                    symbol: "puzzlepiece.extension"
                    title: "Nenhum resto órfão encontrado"
                    description: "Nenhuma pasta órfã aparente de aplicativos já removidos."
                }
            }
        }

        RowLayout {
            spacing: Theme.spacingLarge
            Layout.fillWidth: true

            SafetyNoticePill {
                text: "Restos removidos vão para a Lixeira do sistema primeiro, caso você queira restaurar algum."
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "reviewButton"
                text: leftovers.reviewTitle
                symbol: "trash"
                buttonStyle: "prominent"
                tint: Theme.indigo
                titleWeight: Font.DemiBold
                horizontalPadding: Theme.spacingLarge + 2
                verticalPadding: Theme.spacingMedium
                enabled: leftovers.reviewEnabled
                onClicked: leftovers.review()
            }
        }
    }
}
