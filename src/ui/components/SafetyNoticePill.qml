import QtQuick
import QtQuick.Layouts
import Tidvane

// A one-line reassurance about what an action will and will not do, behind
// a green shield. It spans the width it is given; the text stays leading.
Rectangle {
    id: root

    property string text

    radius: Theme.radiusControl
    color: Theme.materialUltraThin
    implicitWidth: row.implicitWidth + 2 * Theme.spacingLarge
    implicitHeight: row.implicitHeight + 2 * Theme.spacingMedium

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingLarge
        anchors.rightMargin: Theme.spacingLarge
        anchors.topMargin: Theme.spacingMedium
        anchors.bottomMargin: Theme.spacingMedium
        spacing: Theme.spacingMedium

        Icon {
            symbol: "checkmark.shield.fill"
            size: Theme.caption.pixelSize + 4
            color: Theme.green
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true
        }
        PlainText {
            text: root.text
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true
        }
    }
}
