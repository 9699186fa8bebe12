import QtQuick
import QtQuick.Layouts
import Tidvane

// One item of the Trash: its kind, name, when it was put there, its size and
// the button that shows it in the file manager.
GlassCard {
    id: row

    required property string path
    required property string name
    required property string sizeText
    required property string dateLine
    required property string symbol

    signal revealClicked()

    padding: Theme.spacingLarge
    cornerRadius: Theme.radiusLarge

    RowLayout {
        width: parent.width
        spacing: Theme.spacingLarge

        Rectangle {
            implicitWidth: Theme.rowIconTile
            implicitHeight: Theme.rowIconTile
            radius: Theme.radiusMedium
            color: Qt.alpha(Theme.pink, 0.14)
            Layout.alignment: Qt.AlignVCenter
            Icon {
                anchors.centerIn: parent
                symbol: row.symbol
                size: Theme.title3.pixelSize + 1
                color: Theme.pink
            }
        }

        ColumnLayout {
            spacing: Theme.spacingTiny
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            PlainText {
                text: row.name
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.DemiBold })
                color: Theme.primary
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            PlainText {
                visible: row.dateLine !== ""
                text: row.dateLine
                font: Theme.caption2
                color: Theme.secondary
                Layout.fillWidth: true
            }
        }

        PlainText {
            text: row.sizeText
            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
            color: Theme.primary
            Layout.alignment: Qt.AlignVCenter
        }

        IconButton {
            text: "Ver na Lixeira"
            Accessible.name: "Ver " + row.name + " na Lixeira"
            // The row's size and date, read with its one Tab stop.
            Accessible.description: row.dateLine === "" ? row.sizeText : row.sizeText + ", " + row.dateLine
            symbol: "arrow.uturn.backward"
            controlSize: "small"
            font: Theme.caption2
            Layout.alignment: Qt.AlignVCenter
            onClicked: row.revealClicked()
            HelpTooltip { text: "Abrir na pasta da Lixeira para restaurar" }
        }
    }
}
