import QtQuick
import QtQuick.Layouts
import Tidvane

// What a list shows when it has nothing: a large symbol, a title and a
// description, centred.
ColumnLayout {
    id: root

    property string symbol
    property string title
    property string description

    spacing: Theme.spacingMedium

    Accessible.role: Accessible.StaticText
    Accessible.name: description === "" ? title : title + ". " + description

    // Said as it appears, as a search or a filter empties the list
    // ("Nenhum resultado para '…'"): a reader says nothing of a text that
    // appears out of its focus. It takes no room in the column.
    SpokenNotice {
        objectName: "emptyNotice"
        text: root.Accessible.name
        Layout.topMargin: -root.spacing
    }

    Icon {
        visible: root.symbol !== ""
        symbol: root.symbol
        size: Theme.emptyContentSymbol
        color: Theme.tertiary
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: Theme.spacingSmall
        Accessible.ignored: true
    }
    PlainText {
        text: root.title
        font: Theme.title2
        color: Theme.primary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.ignored: true
    }
    PlainText {
        visible: root.description !== ""
        text: root.description
        font: Theme.callout
        color: Theme.secondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.ignored: true
    }
}
