import QtQuick
import QtQuick.Layouts
import Tidvane

// What is marked and the button that sends it to the review sheet, where
// the user picks between deleting now and moving to the Trash.
ColumnLayout {
    id: root

    required property DevJunkModel viewModel

    spacing: 0

    Rectangle {
        implicitHeight: 1
        color: Theme.separator
        Layout.fillWidth: true
    }
    RowLayout {
        spacing: 16
        Layout.fillWidth: true
        Layout.topMargin: 12

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            PlainText {
                objectName: "cleanupTitle"
                text: root.viewModel.cleanupTitle
                font: Theme.headline
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainText {
                objectName: "cleanupDetail"
                text: root.viewModel.cleanupDetail
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        IconButton {
            objectName: "cleanupButton"
            text: root.viewModel.cleanupButtonTitle
            symbol: "trash.fill"
            buttonStyle: "prominent"
            controlSize: "large"
            tint: Theme.red
            font: Theme.headline
            horizontalPadding: 12
            verticalPadding: 4
            enabled: root.viewModel.cleanupEnabled
            onClicked: root.viewModel.cleanUp()
        }
    }
}
