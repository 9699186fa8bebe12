import QtQuick
import QtQuick.Layouts
import Tidvane

// One item of the folder on screen: its kind, name and size over a bar of
// its share of the folder, and the buttons to open a folder in the map and
// to show the item in the file manager. Cyan while it is hovered, here or
// on its arc of the chart.
Rectangle {
    id: row

    required property string key
    required property string name
    required property string sizeText
    required property string symbol
    required property bool isDirectory
    required property real share
    required property bool hovered
    required property string spokenText

    signal entered()
    signal exited()
    signal openClicked()
    signal revealClicked()

    objectName: "diskMapItemRow"
    Accessible.role: Accessible.ListItem
    Accessible.name: spokenText
    radius: Theme.radiusControl
    color: hovered ? Qt.alpha(Theme.cyan, 0.15) : Qt.alpha(Theme.primary, 0.03)
    implicitHeight: content.implicitHeight + 2 * Theme.spacingMedium

    HoverHandler {
        id: pointer
        onHoveredChanged: pointer.hovered ? row.entered() : row.exited()
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingMedium + 2
        anchors.rightMargin: Theme.spacingMedium + 2
        anchors.topMargin: Theme.spacingMedium
        anchors.bottomMargin: Theme.spacingMedium
        spacing: Theme.spacingLarge

        Icon {
            symbol: row.symbol
            size: Theme.rowIconSymbol
            color: row.isDirectory ? Theme.cyan : Theme.secondary
            Layout.preferredWidth: Theme.diskMapRowSymbolWidth
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: Theme.spacingSmall
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            RowLayout {
                spacing: Theme.spacingMedium
                Layout.fillWidth: true
                PlainText {
                    text: row.name
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Medium })
                    color: Theme.primary
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                PlainText {
                    objectName: "diskMapItemSize"
                    text: row.sizeText
                    font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
                    color: Theme.primary
                }
            }

            // The share bar: never narrower than its minimum, never past its track.
            Rectangle {
                implicitHeight: Theme.shareBarHeight
                radius: height / 2
                color: Qt.alpha(Theme.primary, 0.08)
                clip: true
                Layout.fillWidth: true
                Rectangle {
                    objectName: "diskMapShareBar"
                    height: parent.height
                    width: Math.max(parent.width * row.share, Theme.shareBarMinimumWidth)
                    radius: height / 2
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.cyan }
                        GradientStop { position: 1; color: Theme.blue }
                    }
                }
            }
        }

        IconButton {
            objectName: "openFolderButton"
            visible: row.isDirectory
            buttonStyle: "borderless"
            iconOnly: true
            symbol: "arrow.right.circle"
            text: "Abrir pasta no Mapa do Disco"
            Accessible.name: "Abrir " + row.name + " no Mapa do Disco"
            // The row's figures, read with its Tab stops.
            Accessible.description: row.spokenText
            Layout.alignment: Qt.AlignVCenter
            onClicked: row.openClicked()
            HelpTooltip { text: "Abrir pasta no Mapa do Disco" }
        }
        IconButton {
            objectName: "revealButton"
            buttonStyle: "borderless"
            iconOnly: true
            symbol: "magnifyingglass"
            text: "Mostrar na pasta"
            Accessible.name: "Mostrar " + row.name + " na pasta"
            Accessible.description: row.spokenText
            Layout.alignment: Qt.AlignVCenter
            onClicked: row.revealClicked()
            HelpTooltip { text: "Mostrar na pasta" }
        }
    }
}
