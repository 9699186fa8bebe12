import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The lifetime records, which carry processed sizes only.
DisclosureGroup {
    id: group

    required property var records

    text: "Registros resumidos de outras ferramentas"

    PlainText {
        text: "Estes registros guardam tamanhos processados, não espaço efetivamente liberado. Não têm confirmação do destino ou do resultado por item."
        font: Theme.caption
        color: Theme.primary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingSmall
    }
    // Each row keeps 4 above and below it, as the column's margins and spacing.
    Column {
        id: recordColumn
        visible: recordRows.count > 0
        spacing: 8
        Layout.fillWidth: true
        width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        Repeater {
            id: recordRows
            model: group.records
            delegate: RowLayout {
                required property string channelTitle
                required property string summaryText
                spacing: Theme.spacingMedium
                width: recordColumn.width
                PlainText {
                    text: parent.channelTitle
                    font: Theme.caption
                    color: Theme.primary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }
                PlainText {
                    text: parent.summaryText
                    font: Theme.caption
                    color: Theme.primary
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }
    }
}
