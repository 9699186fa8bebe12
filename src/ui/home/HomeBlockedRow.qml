import QtQuick
import QtQuick.Layouts
import Tidvane

// "Preso por apps abertos": the owners holding in-use data as chips, each
// with "Fechar" when a running application answers to its name.
RowLayout {
    id: row

    required property MoreSpaceCardModel card

    spacing: 14

    Rectangle {
        radius: 10
        color: Qt.alpha(Theme.blue, 0.14)
        Layout.preferredWidth: Theme.dashboardIconTile
        Layout.preferredHeight: Theme.dashboardIconTile
        Layout.alignment: Qt.AlignTop
        Icon {
            anchors.centerIn: parent
            symbol: "lock.fill"
            size: Theme.title3.pixelSize + 3
            color: Theme.blue
        }
    }
    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            PlainText {
                text: "Preso por apps abertos"
                font: Theme.headline
                color: Theme.primary
            }
            PlainText {
                text: "Caches e builds em uso ficam protegidos. Feche o app e analise de novo para liberá-los."
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        FlowLayout {
            spacing: 8
            Layout.fillWidth: true
            Repeater {
                model: row.card.chips
                delegate: Rectangle {
                    id: chip
                    required property string owner
                    required property string bytesText
                    required property bool canQuit

                    objectName: "blockedChip"
                    implicitWidth: chipRow.implicitWidth + 20
                    implicitHeight: chipRow.implicitHeight + 10
                    radius: height / 2
                    color: Qt.alpha(Theme.primary, 0.06)

                    RowLayout {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 6
                        PlainText {
                            text: chip.owner
                            font: Qt.font({ family: Theme.caption.family, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                            color: Theme.primary
                        }
                        PlainText {
                            text: chip.bytesText
                            font: Theme.caption
                            color: Theme.secondary
                        }
                        IconButton {
                            visible: chip.canQuit
                            objectName: "quitOwnerButton"
                            text: "Fechar"
                            buttonStyle: "borderless"
                            controlSize: "small"
                            titleWeight: Font.DemiBold
                            onClicked: row.card.requestQuit(chip.owner)
                            HelpTooltip { text: "Encerra " + chip.owner + " e analisa novamente" }
                        }
                    }
                }
            }
        }
    }
    PlainText {
        text: row.card.blockedTotalText
        font: Qt.font({ family: Theme.title3.family, pixelSize: Theme.title3.pixelSize, weight: Font.DemiBold })
        color: Theme.primary
        Layout.leftMargin: 12
        Layout.alignment: Qt.AlignTop
    }
    IconButton {
        objectName: "blockedAnalyzeButton"
        text: "Analisar de novo"
        enabled: row.card.actionsEnabled
        onClicked: row.card.analyzeAgain()
        Layout.alignment: Qt.AlignTop
    }
}
