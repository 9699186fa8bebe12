import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The folders entered so far, as a strip of crumbs that scrolls sideways
// (the last one, the folder on screen, in cyan), and the button that maps a
// folder of the user's choice. Both wait while a map runs.
RowLayout {
    id: root

    required property DiskMapChannelViewModel viewModel

    spacing: Theme.spacingMedium

    Flickable {
        objectName: "diskMapCrumbs"
        clip: true
        contentWidth: crumbRow.implicitWidth
        contentHeight: crumbRow.implicitHeight
        implicitHeight: crumbRow.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter

        Row {
            id: crumbRow
            spacing: Theme.spacingSmall + 2

            Repeater {
                model: root.viewModel.crumbs
                delegate: DiskMapCrumb {
                    enabled: !root.viewModel.isMapping
                    onClicked: root.viewModel.openCrumb(index)
                }
            }
        }
    }

    IconButton {
        objectName: "chooseFolderButton"
        text: "Escolher Pasta..."
        symbol: "folder.badge.plus"
        controlSize: "small"
        titleWeight: Font.Medium
        enabled: !root.viewModel.isMapping
        Layout.alignment: Qt.AlignVCenter
        onClicked: root.viewModel.chooseFolder()
    }
}
