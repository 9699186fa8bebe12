import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The busy line of a running read: a bar with the entries read and the
// current path once the root count is known, else a spinner with the phase.
RowLayout {
    id: root

    required property ScanControlsModel controls

    spacing: 10

    ProgressBar {
        id: bar
        visible: root.controls.determinate
        from: 0
        to: root.controls.progressTotal
        value: root.controls.progressValue
        Layout.preferredWidth: 120
        Layout.preferredHeight: 6
        background: Rectangle {
            implicitHeight: 6
            radius: 3
            color: Theme.controlFill
        }
        contentItem: Item {
            implicitHeight: 6
            Rectangle {
                width: bar.visualPosition * parent.width
                height: parent.height
                radius: 3
                color: Theme.blue
            }
        }
    }
    PlainText {
        visible: root.controls.determinate
        text: root.controls.entriesText
        font: Theme.caption
        color: Theme.secondary
    }
    MiddleTruncatedText {
        visible: root.controls.determinate
        text: root.controls.progressPath
        font: Theme.caption2
        color: Theme.tertiary
        Layout.fillWidth: true
    }

    ProgressIndicator {
        visible: !root.controls.determinate
        controlSize: "small"
    }
    PlainText {
        visible: !root.controls.determinate
        text: root.controls.activityText
        font: Theme.caption
        color: Theme.secondary
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
}
