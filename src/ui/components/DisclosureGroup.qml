import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// A label with a disclosure triangle that shows or hides its content. It
// starts collapsed and keeps its own expanded flag while it stays in place.
// Content children are laid out in a column (use Layout.fillWidth).
ColumnLayout {
    id: root

    property string text
    // What a screen reader calls the label; more than the text where the
    // text alone does not say of which item it is.
    property string accessibleName: text
    // What a screen reader reads after the name: what the group holds.
    property string accessibleDescription: ""
    // An optional symbol between the triangle and the text.
    property string symbol: ""
    property font font: Theme.body
    property color color: Theme.primary
    property bool expanded: false
    // Space between the label and the content.
    property real contentTopPadding: 0
    default property alias content: body.data

    spacing: 0

    AbstractButton {
        id: label
        objectName: "disclosureLabel"
        Layout.fillWidth: true
        padding: 0
        hoverEnabled: true
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        text: root.text
        onClicked: root.expanded = !root.expanded

        Accessible.role: Accessible.Button
        Accessible.name: root.accessibleName
        Accessible.description: root.accessibleDescription
        AccessibleDisclosure.expanded: root.expanded
        Accessible.onPressAction: if (enabled) clicked()

        FocusRing { targetRadius: Theme.radiusSmall }

        contentItem: RowLayout {
            spacing: Theme.spacingSmall + 2
            Icon {
                symbol: "chevron.right"
                size: root.font.pixelSize + 4
                color: root.color
                rotation: root.expanded ? 90 : 0
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: root.font.pixelSize + 4
                Behavior on rotation { NumberAnimation { duration: 120 } }
            }
            Icon {
                visible: root.symbol !== ""
                symbol: root.symbol
                size: root.font.pixelSize + 2
                color: root.color
                Layout.alignment: Qt.AlignVCenter
            }
            PlainText {
                text: root.text
                font: root.font
                color: root.color
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    ColumnLayout {
        id: body
        objectName: "disclosureContent"
        visible: root.expanded
        spacing: 0
        Layout.fillWidth: true
        Layout.topMargin: root.contentTopPadding
    }
}
