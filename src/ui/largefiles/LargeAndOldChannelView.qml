import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The large and old files section: the files the scanner found in the
// user's folders, narrowed by kind and age, ordered by size or by last
// access, ticked and handed to a review. Nothing is removed here.
Item {
    id: root

    // The screen's own view model, for the shell's tests and screenshots.
    readonly property alias viewModel: largeFiles

    LargeFilesModel { id: largeFiles }

    Component.onCompleted: largeFiles.appeared()
    onVisibleChanged: if (visible) largeFiles.appeared()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingXXLarge
        spacing: Theme.spacingXLarge

        // The header, the filters and the folders searched head the list and
        // scroll with it, so a short window still shows the files; a search
        // that runs or finds nothing says so below them.
        ListView {
            id: fileList
            objectName: "fileList"
            clip: true
            spacing: Theme.spacingMedium
            bottomMargin: Theme.spacingSmall
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            // No current file: the list would give it the focus at every
            // change of its files, taking it from the filter in its header.
            currentIndex: -1
            // A new model makes its first file current whatever this says, and
            // the current file takes the keyboard: it goes back where it was.
            onCurrentIndexChanged: {
                if (currentIndex === -1) return;
                const keyboard = currentItem !== null && currentItem.activeFocus;
                currentIndex = -1;
                if (keyboard && headerItem) headerItem.nextItemInFocusChain(true).forceActiveFocus(Qt.OtherFocusReason);
            }
            model: largeFiles.content === LargeFilesModel.List ? largeFiles.files : null
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}

            KeepFocusInView { flickable: fileList }
            KeepHeaderTopInView { list: fileList }

            header: ColumnLayout {
                width: fileList.width
                spacing: Theme.spacingXLarge

                ChannelHeaderView {
                    channel: Navigation.LargeAndOld
                    trailingBadgeText: largeFiles.badgeText
                    actionTitle: largeFiles.actionTitle
                    isLoading: largeFiles.isScanning
                    action: function() { largeFiles.rescan() }
                    Layout.fillWidth: true
                }

                LargeFilesFilterBar {
                    viewModel: largeFiles
                    Layout.fillWidth: true
                }

                PlainText {
                    objectName: "searchedFolders"
                    visible: largeFiles.content !== LargeFilesModel.Busy && text !== ""
                    text: largeFiles.searchedText
                    font: Theme.caption
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                // Space before the first file.
                Item { implicitHeight: Theme.spacingSmall }
            }

            delegate: LargeFileCard {
                width: ListView.view.width - Theme.spacingLarge
                x: Theme.spacingLarge / 2
                onSelectionToggled: checked => largeFiles.setSelected(fileId, checked)
            }

            // While a search runs or when it found nothing: the rest of the
            // list's height under the header, with the message in its middle.
            footer: Item {
                readonly property bool shown: largeFiles.content !== LargeFilesModel.List
                width: fileList.width
                height: shown ? Math.max(Math.max(busyView.implicitHeight, emptyView.implicitHeight) + 48,
                                         fileList.height - (fileList.headerItem ? fileList.headerItem.height : 0)) : 0

                BusyContentView {
                    id: busyView
                    objectName: "busyView"
                    visible: largeFiles.content === LargeFilesModel.Busy
                    anchors.centerIn: parent
                    width: Math.min(parent.width, Theme.busyContentWidth)
                    text: largeFiles.busyText
                }

                EmptyContentView {
                    id: emptyView
                    objectName: "emptyView"
                    visible: largeFiles.content === LargeFilesModel.Empty
                    anchors.centerIn: parent
                    width: Math.min(parent.width, Theme.emptyContentWidth)
                    symbol: "doc.badge.clock"
                    title: "Nenhum arquivo grande para este filtro"
                    description: "Experimente mudar o filtro de tipo ou idade acima."
                }
            }
        }

        RowLayout {
            spacing: Theme.spacingLarge
            Layout.fillWidth: true

            SafetyNoticePill {
                text: "Nada vem marcado por padrão. Revise e envie o que não precisa mais para a Lixeira."
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "reviewButton"
                text: largeFiles.reviewTitle
                symbol: "trash"
                buttonStyle: "prominent"
                tint: Theme.purple
                titleWeight: Font.DemiBold
                horizontalPadding: Theme.spacingLarge + 2
                verticalPadding: Theme.spacingMedium
                enabled: largeFiles.reviewEnabled
                onClicked: largeFiles.review()
            }
        }
    }
}
