import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// "Histórico": the total of every recorded cleanup and one row per record,
// newest first.
Item {
    id: root

    required property SettingsViewModel model

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        SettingsCard {
            RowLayout {
                Layout.fillWidth: true

                ColumnLayout {
                    spacing: Theme.spacingSmall

                    PlainText {
                        text: "TAMANHO DOS ITENS PROCESSADOS"
                        font: Theme.totalCaption
                        color: Theme.secondary
                    }
                    PlainText {
                        objectName: "lifetimeFreed"
                        text: root.model.lifetimeFreedText
                        font: Theme.totalFigure
                        color: Theme.green
                    }
                }
                Item { Layout.fillWidth: true }
                PlainText {
                    objectName: "recordCount"
                    text: root.model.recordCountText
                    font: Theme.caption
                    color: Theme.secondary
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }

        PlainText {
            text: "Inclui itens enviados à Lixeira. Tamanhos históricos não equivalem ao espaço livre ganho, especialmente com cópias que compartilham blocos."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        ListView {
            id: historyList
            objectName: "historyList"
            visible: !root.model.showsNoHistory
            model: root.model.historyRecords
            clip: true
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            KeepFocusInView { flickable: historyList }

            delegate: SettingsHistoryRow {
                width: ListView.view.width
            }
        }

        Item {
            visible: root.model.showsNoHistory
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyContentView {
                objectName: "noHistory"
                anchors.centerIn: parent
                width: Math.min(parent.width, Theme.emptyContentWidth)
                symbol: "clock.arrow.circlepath"
                title: "Nenhuma limpeza registrada ainda"
                description: "Cada vez que você esvaziar a Lixeira, o espaço liberado aparecerá aqui."
            }
        }
    }
}
