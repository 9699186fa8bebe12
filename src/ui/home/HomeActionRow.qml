import QtQuick
import QtQuick.Layouts
import Tidvane

// One row of "Quer liberar mais?": icon tile, title and detail, an optional
// size and one bordered button.
RowLayout {
    id: row

    required property string symbol
    required property color tint
    required property string title
    required property string detail
    required property string bytesText
    required property string button
    property bool buttonEnabled: true

    signal activated()

    spacing: 14

    Rectangle {
        radius: 10
        color: Qt.alpha(row.tint, 0.14)
        Layout.preferredWidth: Theme.dashboardIconTile
        Layout.preferredHeight: Theme.dashboardIconTile
        Layout.alignment: Qt.AlignVCenter
        Icon {
            anchors.centerIn: parent
            symbol: row.symbol
            size: Theme.title3.pixelSize + 3
            color: row.tint
        }
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        PlainText {
            text: row.title
            font: Theme.headline
            color: Theme.primary
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        PlainText {
            text: row.detail
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    PlainText {
        visible: row.bytesText !== ""
        text: row.bytesText
        font: Qt.font({ family: Theme.title3.family, pixelSize: Theme.title3.pixelSize, weight: Font.DemiBold })
        color: Theme.primary
        Layout.leftMargin: 12
    }
    Item {
        Layout.preferredWidth: Math.max(96, action.implicitWidth)
        Layout.preferredHeight: action.implicitHeight
        IconButton {
            id: action
            objectName: "moreSpaceButton"
            anchors.right: parent.right
            text: row.button
            enabled: row.buttonEnabled
            // The row's title and size, read with its one Tab stop.
            Accessible.description: row.bytesText === "" ? row.title : row.title + ", " + row.bytesText
            onClicked: row.activated()
        }
    }
}
