import QtQuick
import QtQuick.Layouts
import Tidvane

// What a list shows while its section reads: a large spinner above one line
// saying what is read, centred.
ColumnLayout {
    id: root

    property string text

    spacing: Theme.spacingLarge

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    ProgressIndicator {
        controlSize: "large"
        running: root.visible
        Layout.alignment: Qt.AlignHCenter
        Accessible.ignored: true
    }
    PlainText {
        text: root.text
        font: Theme.subheadline
        color: Theme.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.ignored: true
    }
}
