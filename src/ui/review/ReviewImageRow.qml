import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// One image of a Docker images review; an image a container uses is dimmed
// and cannot be ticked.
Item {
    id: root

    required property ReviewSheetModel reviewModel
    required property string imageId
    required property string name
    required property string checkboxLabel
    required property string line
    required property string sizeText
    required property bool allowed
    required property bool selected

    implicitHeight: layout.implicitHeight + 18 + 1
    opacity: allowed ? 1 : 0.6

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 9
        spacing: 12
        HiddenLabelCheckBox {
            text: root.checkboxLabel
            checked: root.selected
            enabled: root.allowed && !root.reviewModel.cleaning
            Layout.alignment: Qt.AlignTop
            onToggled: root.reviewModel.toggle(root.imageId, checked, root.allowed)
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            PlainText {
                text: root.name
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainText {
                text: root.line
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            SelectableText {
                text: root.imageId
                font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption2.pixelSize })
                color: Theme.tertiary
                Layout.fillWidth: true
            }
        }
        PlainText {
            text: root.sizeText
            font: Theme.subheadline
            color: Theme.primary
            Layout.alignment: Qt.AlignTop
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 44
        height: 1
        color: Theme.separator
    }
}
