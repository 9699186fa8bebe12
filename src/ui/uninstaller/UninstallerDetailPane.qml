import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The active app with its bundle and every file it left in the Library, and
// its uninstall review, or why it cannot be uninstalled here.
Item {
    id: root

    required property UninstallerModel viewModel

    KeepFocusInView { flickable: scroller.contentItem }

    EmptyContentView {
        objectName: "noAppView"
        visible: !root.viewModel.hasActiveApp
        anchors.centerIn: parent
        width: Math.min(parent.width, Theme.emptyContentWidth)
        symbol: "square.stack.3d.up.slash"
        title: "Escolha um app"
        description: "Você vê o app e tudo o que ele espalhou pelo computador antes de remover qualquer coisa."
    }

    ColumnLayout {
        visible: root.viewModel.hasActiveApp
        anchors.fill: parent
        spacing: Theme.spacingLarge + 2

        UninstallerAppHeader {
            viewModel: root.viewModel
            Layout.fillWidth: true
        }

        Rectangle {
            implicitHeight: 1
            color: Theme.separator
            Layout.fillWidth: true
        }

        PlainText {
            text: "Cada app com tudo o que ele espalhou pelo computador. Você vê tudo antes de remover qualquer coisa:"
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        ScrollView {
            id: scroller
            clip: true
            contentWidth: availableWidth
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                id: fileColumn
                width: scroller.availableWidth
                spacing: Theme.spacingMedium

                UninstallerBundleRow {
                    viewModel: root.viewModel
                    width: fileColumn.width
                }

                Repeater {
                    model: root.viewModel.relatedFiles

                    UninstallerFileRow {
                        width: fileColumn.width
                        onRevealClicked: root.viewModel.revealFile(path)
                    }
                }

                PlainText {
                    objectName: "noFilesText"
                    visible: !root.viewModel.hasRelatedFiles
                    text: "Nenhum arquivo relacionado encontrado para este app."
                    font: Theme.caption
                    color: Theme.secondary
                    wrapMode: Text.Wrap
                    topPadding: Theme.spacingMedium
                    width: fileColumn.width
                }
            }
        }
    }
}
