import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The duplicates section: starts and follows the scanner's search for files
// with identical content, lists each group of copies, lets the user mark the
// copies to remove and hands the marked ones to a review. Nothing is removed
// or changed here; the scanner keeps one copy of every group unmarked.
Item {
    id: root

    // The screen's own view model, for the shell's tests and screenshots.
    readonly property alias viewModel: duplicates

    DuplicatesModel { id: duplicates }

    Component.onCompleted: duplicates.appeared()
    onVisibleChanged: if (visible) duplicates.appeared()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        spacing: Theme.spacingXLarge

        ChannelHeaderView {
            channel: Navigation.Duplicates
            trailingBadgeText: duplicates.headerBadge
            actionTitle: duplicates.actionTitle
            isLoading: duplicates.isScanning
            action: function() { duplicates.search() }
            Layout.fillWidth: true
        }

        ScanControls {
            area: ScanControlsModel.Duplicates
            Layout.fillWidth: true
        }

        DuplicatesIntro {
            viewModel: duplicates
            Layout.fillWidth: true
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyContentView {
                objectName: "busyView"
                visible: duplicates.content === DuplicatesModel.Busy
                anchors.centerIn: parent
                width: Math.min(parent.width, Theme.busyContentWidth)
                text: "Comparando o conteúdo dos arquivos… Nenhum arquivo será apagado."
            }

            ListView {
                id: duplicateList
                objectName: "groupList"
                visible: duplicates.content === DuplicatesModel.Groups
                anchors.fill: parent
                clip: true
                topMargin: Theme.spacingSmall
                bottomMargin: Theme.spacingSmall
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                model: duplicates.groups
                ScrollBar.vertical: ScrollBar {}

                KeepFocusInView { flickable: duplicateList }

                delegate: DuplicateListRow {
                    width: ListView.view.width
                    // Read again whenever a mark changes what is selected.
                    groupText: {
                        duplicates.reviewTitle
                        return isHeader ? "" : duplicates.groups.groupText(groupId)
                    }
                    onMarkToggled: checked => duplicates.setMarked(groupId, fileId, checked)
                }
            }

            EmptyContentView {
                objectName: "emptyView"
                visible: duplicates.content === DuplicatesModel.Empty
                anchors.centerIn: parent
                width: Math.min(parent.width, Theme.emptyContentWidth)
                symbol: "doc.on.doc"
                title: duplicates.emptyTitle
                description: duplicates.emptyDescription
            }
        }

        RowLayout {
            spacing: Theme.spacingLarge
            Layout.fillWidth: true

            SafetyNoticePill {
                text: "Mantenha pelo menos uma cópia de cada grupo. A próxima etapa mostra os itens e o destino."
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "reviewButton"
                text: duplicates.reviewTitle
                symbol: "trash"
                buttonStyle: "prominent"
                tint: Theme.teal
                titleWeight: Font.DemiBold
                horizontalPadding: Theme.spacingLarge + 2
                verticalPadding: Theme.spacingMedium
                enabled: duplicates.reviewEnabled
                onClicked: duplicates.review()
            }
        }
    }
}
