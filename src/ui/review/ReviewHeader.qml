import QtQuick
import QtQuick.Layouts
import Tidvane

// The request's title and the running total of the selection.
RowLayout {
    id: root

    required property ReviewSheetModel reviewModel

    spacing: 16

    ColumnLayout {
        spacing: 3
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        PlainText {
            text: root.reviewModel.title
            font: Theme.title2
            color: Theme.primary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        PlainText {
            text: "Desmarque o que quiser manter. Cada item é conferido de novo antes de ser removido; o que estiver em uso fica onde está."
            font: Theme.callout
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        spacing: 2
        Layout.alignment: Qt.AlignTop
        PlainText {
            objectName: "totalText"
            text: root.reviewModel.totalText
            font: Qt.font({ family: Theme.fontFamily, pixelSize: 26, weight: Font.Bold })
            color: root.reviewModel.hasSelection ? Theme.green : Theme.secondary
            Layout.alignment: Qt.AlignRight
        }
        PlainText {
            text: root.reviewModel.countCaption
            font: Theme.caption
            color: Theme.secondary
            Layout.alignment: Qt.AlignRight
        }
    }
}
