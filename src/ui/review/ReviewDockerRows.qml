import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The Docker group of a file review: a header with the group's box and
// count, one row per recommended image and the build-cache row.
Column {
    id: root

    required property ReviewSheetModel reviewModel

    spacing: 0

    Rectangle {
        color: Qt.alpha(Theme.primary, 0.05)
        implicitHeight: headerRow.implicitHeight + 16
        width: root.width
        RowLayout {
            id: headerRow
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10
            GroupCheckBox {
                text: "Selecionar Docker"
                // As a tier's box: the group's figure, and with the focus the
                // review's total, told together as one change.
                Accessible.description: root.reviewModel.dockerCountText +
                                        (activeFocus ? ", " + root.reviewModel.spokenTotal : "")
                checkState: root.reviewModel.dockerCheckState
                enabled: !root.reviewModel.cleaning
                onGroupToggled: chosen => root.reviewModel.setDockerGroupSelected(chosen)
            }
            Rectangle { width: 8; height: 8; radius: 4; color: Theme.cyan; Accessible.ignored: true }
            PlainText {
                text: "Docker"
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
                color: Theme.primary
            }
            PlainText {
                text: "Removido pelo Docker, que devolve o espaço ao disco"
                font: Theme.caption
                color: Theme.secondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainText {
                text: root.reviewModel.dockerCountText
                font: Theme.caption
                color: Theme.secondary
            }
        }
    }

    Repeater {
        model: root.reviewModel.dockerRows
        delegate: Item {
            id: row
            required property string imageId
            required property string name
            required property string checkboxLabel
            required property string line
            required property string sizeText
            required property bool selected

            implicitHeight: rowLayout.implicitHeight + 17
            width: root.width

            RowLayout {
                id: rowLayout
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 14
                anchors.topMargin: 8
                spacing: 12
                HiddenLabelCheckBox {
                    text: row.checkboxLabel
                    checked: row.selected
                    enabled: !root.reviewModel.cleaning
                    Layout.alignment: Qt.AlignTop
                    onToggled: root.reviewModel.toggle(row.imageId, checked, true)
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    MiddleTruncatedText {
                        text: row.name
                        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                        Layout.fillWidth: true
                    }
                    PlainText {
                        text: row.line
                        font: Theme.caption
                        color: Theme.secondary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                PlainText {
                    text: row.sizeText
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Medium })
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
    }
}
