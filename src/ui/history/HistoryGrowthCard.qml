import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// What grew on the disk since the baseline analysis, at most twelve rows.
GlassCard {
    id: card

    required property HistoryModel model

    cornerRadius: 16

    ColumnLayout {
        width: parent.width
        spacing: 12

        PlainText {
            text: "O que cresceu"
            font: Qt.font({ family: Theme.title2.family, pixelSize: Theme.title2.pixelSize, weight: Font.Bold })
            color: Theme.primary
            Layout.fillWidth: true
        }

        PlainText {
            visible: !card.model.hasBaseline
            text: "Faça duas análises para comparar os locais lidos por completo."
            font: Theme.body
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        PlainText {
            visible: card.model.hasBaseline
            text: card.model.comparedWithText
            font: Theme.caption
            color: Theme.secondary
            Layout.fillWidth: true
        }

        PlainText {
            visible: card.model.showsNoGrowth
            text: "Nenhum crescimento nos locais comparáveis."
            font: Theme.body
            color: Theme.primary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Column {
            id: growthColumn
            visible: growthRows.count > 0
            spacing: 12
            Layout.fillWidth: true
            width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
            Repeater {
                id: growthRows
                model: card.model.growthRows
                delegate: RowLayout {
                    required property string title
                    required property string deltaText

                    spacing: Theme.spacingMedium
                    width: growthColumn.width

                    PlainText {
                        text: parent.title
                        font: Theme.body
                        color: Theme.primary
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                    PlainText {
                        text: parent.deltaText
                        font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.body.pixelSize })
                        color: Theme.primary
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
            }
        }

        PlainText {
            text: "Crescimento não significa lixo. Locais novos, parciais e cópias compartilhadas não entram na comparação."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
