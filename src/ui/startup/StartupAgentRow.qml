import QtQuick
import QtQuick.Layouts
import Tidvane

// One startup item: whether it starts, who makes it, its label, scope and
// program, and its buttons. A row the app never changes has no pause or
// trash button; the scanner decides the rest.
GlassCard {
    id: row

    required property string itemKey
    required property string vendorName
    required property string label
    required property string programText
    required property string scopeBadge
    required property bool keepAlive
    required property bool loaded
    required property string statusText
    required property string stateNote
    required property string toggleTitle
    required property bool canToggle
    required property bool canTrash

    signal toggleClicked()
    signal revealClicked()
    signal trashClicked()

    padding: Theme.spacingLarge
    cornerRadius: Theme.radiusLarge

    RowLayout {
        width: parent.width
        spacing: Theme.spacingLarge + 2

        Item {
            implicitWidth: Theme.statusDot
            implicitHeight: Theme.statusDot
            Layout.alignment: Qt.AlignVCenter
            // The glow of a loaded job.
            Rectangle {
                anchors.centerIn: parent
                width: Theme.statusDot + 2 * Theme.spacingSmall
                height: width
                radius: width / 2
                color: row.loaded ? Qt.alpha(Theme.green, 0.22) : "transparent"
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: row.loaded ? Theme.green : Qt.alpha(Theme.secondary, 0.35)
            }
        }

        ColumnLayout {
            spacing: Theme.spacingTiny + 1
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            RowLayout {
                spacing: Theme.spacingMedium
                Layout.fillWidth: true
                PlainText {
                    text: row.vendorName
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
                    color: Theme.primary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    // Names give way before the buttons do in a narrow window.
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                }
                PlainText {
                    text: row.label
                    font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption.pixelSize })
                    color: Theme.secondary
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                }
                CapsuleBadge {
                    text: row.scopeBadge
                    tint: Theme.yellow
                    fillOpacity: 0.18
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption2.pixelSize, weight: Font.Bold })
                    horizontalPadding: Theme.spacingSmall + 2
                    verticalPadding: Theme.spacingTiny
                }
                CapsuleBadge {
                    visible: row.keepAlive
                    text: "Reinício automático"
                    tint: Theme.orange
                    fillOpacity: 0.18
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption2.pixelSize, weight: Font.DemiBold })
                    horizontalPadding: Theme.spacingSmall + 2
                    verticalPadding: Theme.spacingTiny
                }
                Item { Layout.fillWidth: true }
            }
            MiddleTruncatedText {
                text: row.programText
                font: Theme.caption2
                color: Theme.secondary
                Layout.fillWidth: true
            }
            // Why it starts or not, when the status alone does not say.
            PlainText {
                visible: row.stateNote !== ""
                text: row.stateNote
                font: Theme.caption2
                color: row.loaded ? Theme.secondary : Theme.orange
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        PlainText {
            text: row.statusText
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
            color: row.loaded ? Theme.green : Theme.secondary
            Layout.alignment: Qt.AlignVCenter
        }

        IconButton {
            objectName: "toggleButton"
            visible: row.canToggle
            text: row.toggleTitle
            // Of which item, for a screen reader hearing the button alone.
            Accessible.name: text + " " + row.label
            controlSize: "small"
            Layout.alignment: Qt.AlignVCenter
            onClicked: row.toggleClicked()
        }

        IconButton {
            objectName: "revealButton"
            text: "Mostrar o arquivo na pasta"
            Accessible.name: "Mostrar o arquivo de " + row.label + " na pasta"
            symbol: "magnifyingglass"
            iconOnly: true
            controlSize: "small"
            Layout.alignment: Qt.AlignVCenter
            onClicked: row.revealClicked()
            HelpTooltip { text: "Mostrar o arquivo na pasta" }
        }

        IconButton {
            objectName: "trashButton"
            visible: row.canTrash
            text: "Desativar e mover o arquivo para a Lixeira"
            Accessible.name: "Desativar " + row.label + " e mover o arquivo para a Lixeira"
            symbol: "trash"
            iconOnly: true
            tint: Theme.red
            controlSize: "small"
            Layout.alignment: Qt.AlignVCenter
            onClicked: row.trashClicked()
            HelpTooltip { text: "Desativar e mover o arquivo para a Lixeira" }
        }
    }
}
