import QtQuick
import QtQuick.Layouts
import Tidvane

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
    Repeater {
        model: group.records
        delegate: RowLayout {
            required property string channelTitle
            required property string summaryText
            spacing: Theme.spacingMedium
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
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
