import QtQuick
import QtQuick.Controls.Basic
import Tidvane

// The apps the search keeps, in the chosen order, on a card; rows are made
// as they scroll into view.
GlassCard {
    id: root

    required property UninstallerModel viewModel
    // Tighter rows, for a short window.
    property bool compact: false

    padding: Theme.spacingLarge
    cornerRadius: Theme.appPanelRadius

    ListView {
        id: list
        objectName: "appList"
        anchors.fill: parent
        clip: true
        spacing: Theme.spacingSmall + 2
        boundsBehavior: Flickable.StopAtBounds
        model: root.viewModel.apps
        ScrollBar.vertical: ScrollBar {}

        delegate: UninstallerAppRow {
            required property int index
            // Rows are made as they scroll into view, in any order: Tab
            // reaches them in the list's.
            readonly property int tabOrder: index
            width: ListView.view.width
            compact: root.compact
            onClicked: root.viewModel.select(appId)
            Component.onCompleted: Qt.callLater(TabOrder.keepOrder, list.contentItem)
        }
    }

    KeepFocusInView { flickable: list }

    PlainText {
        objectName: "noAppsText"
        visible: text !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        text: root.viewModel.noAppsText
        font: Theme.caption
        color: Theme.secondary
        wrapMode: Text.Wrap
    }
}
