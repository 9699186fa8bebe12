import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The review view: header, selection bar, rows, destination, progress and buttons.
ColumnLayout {
    id: root

    required property ReviewSheetModel reviewModel
    signal cancelled()

    spacing: 14

    ReviewHeader {
        reviewModel: root.reviewModel
        Layout.fillWidth: true
    }

    // The review opens with the focus on its first control, which a
    // screen reader reads with the sheet's name and the total.
    function takeFocus() {
        if (!selectionBar.takeFocus()) rows.focusRow(-1, 1)
    }

    ReviewSelectionBar {
        id: selectionBar
        reviewModel: root.reviewModel
        Layout.fillWidth: true
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: Theme.radiusLarge
        color: Qt.alpha(Theme.primary, 0.03)
        clip: true

        ReviewRowsList {
            id: rows
            anchors.fill: parent
            reviewModel: root.reviewModel
        }
    }

    ReviewDestination {
        reviewModel: root.reviewModel
        Layout.fillWidth: true
    }

    RowLayout {
        visible: root.reviewModel.cleaning
        spacing: Theme.spacingMedium
        Layout.fillWidth: true
        ProgressIndicator { controlSize: "small"; running: parent.visible }
        MiddleTruncatedText {
            text: root.reviewModel.cleanupProgress
            font: Theme.caption
            Layout.fillWidth: true
        }
    }

    RowLayout {
        Layout.fillWidth: true
        IconButton {
            text: "Cancelar"
            enabled: !root.reviewModel.cleaning
            onClicked: root.cancelled()
        }
        Item { Layout.fillWidth: true }
        HoldToConfirmButton {
            objectName: "holdButton"
            visible: root.reviewModel.usesHoldButton
            title: root.reviewModel.holdTitle
            subject: root.reviewModel.holdSubject
            confirmTitle: root.reviewModel.holdConfirmTitle
            symbol: "trash"
            holdDuration: 1.0
            isDisabled: !root.reviewModel.confirmEnabled
            onConfirmed: root.reviewModel.perform()
        }
        IconButton {
            objectName: "moveButton"
            visible: !root.reviewModel.usesHoldButton
            text: root.reviewModel.moveTitle
            buttonStyle: "prominent"
            controlSize: "large"
            enabled: root.reviewModel.confirmEnabled
            onClicked: root.reviewModel.perform()
        }
    }
}
