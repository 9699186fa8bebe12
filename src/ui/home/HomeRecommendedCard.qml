import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// What the recommended cleanup frees, what it is made of, and "Limpar agora".
GlassCard {
    id: card

    required property HomeModel home

    padding: 20
    cornerRadius: 16

    RecommendedCardModel {
        id: recommended
        home: card.home
    }

    RowLayout {
        width: parent.width
        spacing: 20

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true

            PlainText {
                objectName: "recommendedHeader"
                text: recommended.header
                font: Qt.font({ family: Theme.caption.family, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
                color: Theme.secondary
            }
            PlainText {
                objectName: "recommendedAmount"
                text: recommended.amount
                font: Theme.dashboardAmount
                color: recommended.recommends ? Theme.green : Theme.primary
            }
            Column {
                id: detailColumn
                visible: detailRows.count > 0
                spacing: 6
                Layout.fillWidth: true
                width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
                Repeater {
                    id: detailRows
                    model: recommended.recommends ? recommended.details : []
                    delegate: RowLayout {
                        required property var modelData
                        spacing: 6
                        width: detailColumn.width
                        Icon {
                            symbol: modelData.symbol
                            size: Theme.callout.pixelSize + 2
                            color: Theme.secondary
                            Layout.alignment: Qt.AlignTop
                        }
                        PlainText {
                            text: modelData.text
                            font: Theme.callout
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            PlainText {
                visible: !recommended.recommends
                text: recommended.explanation
                font: Theme.callout
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            visible: recommended.recommends
            spacing: 8
            Layout.alignment: Qt.AlignVCenter

            IconButton {
                id: clean
                objectName: "cleanNowButton"
                text: "Limpar agora"
                symbol: "sparkles"
                buttonStyle: "prominent"
                tint: Theme.green
                controlSize: "large"
                titleWeight: Font.DemiBold
                font: Qt.font({ family: Theme.title3.family, pixelSize: Theme.title3.pixelSize })
                horizontalPadding: Theme.spacingXLarge + 14
                verticalPadding: 6
                enabled: recommended.cleanEnabled
                // What it frees, read with the button.
                Accessible.description: recommended.amount
                onClicked: recommended.cleanNow()
                Layout.alignment: Qt.AlignHCenter
            }
            PlainText {
                text: "Você confere a lista antes de apagar."
                font: Theme.caption
                color: Theme.secondary
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }

    // Return opens the review while the button can be pressed and the focus
    // is on no button (a focused button takes Return itself).
    Shortcut {
        enabled: card.visible && recommended.recommends && recommended.cleanEnabled
        sequences: ["Return", "Enter"]
        onActivated: recommended.cleanNow()
    }
}
