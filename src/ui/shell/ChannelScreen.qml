import QtQuick
import Tidvane

// The selected section's screen, built anew (with its view model) on every
// change of section; a section whose screen is not there yet shows a notice.
Item {
    id: root
    objectName: "channelScreen"

    required property MainShell shell
    // The screen on show, for tests.
    readonly property alias screen: loader.item

    clip: true

    function rebuild() {
        const section = Navigation.section
        const source = root.shell.screenSource(section)
        loader.source = ""
        loader.sourceComponent = undefined
        if (source.toString() === "") {
            loader.sourceComponent = placeholder
        } else {
            loader.setSource(source)
        }
    }

    Loader {
        id: loader
        anchors.fill: parent
        onLoaded: {
            // The inventory opens from two sections and is told which.
            if (item && item.hasOwnProperty("channel"))
                item.channel = Navigation.section
        }
    }

    Component {
        id: placeholder
        Item {
            objectName: "screenPlaceholder"
            EmptyContentView {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                symbol: Navigation.symbol
                title: Navigation.title
                description: "Esta tela ainda não está disponível nesta versão."
            }
        }
    }

    Connections {
        target: Navigation
        function onSectionChanged() { root.rebuild() }
    }

    Component.onCompleted: rebuild()
}
