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

    // The screen is a pane named after its section: a screen reader says the
    // section as the keyboard comes into it (a section switched is told).
    Accessible.role: Accessible.Pane
    Accessible.name: Navigation.title

    // Gives the keyboard to the screen's first Tab stop, or to the screen
    // itself while it has none (a screen still busy), so that it never rests
    // outside the window or on something gone.
    function focusScreen() {
        const screen = loader.item
        const first = screen ? screen.nextItemInFocusChain(true) : null
        if (first && root.holds(first))
            first.forceActiveFocus(Qt.TabFocusReason)
        else
            root.forceActiveFocus(Qt.TabFocusReason)
    }
    function holds(item) {
        for (let at = item; at; at = at.parent) {
            if (at === root)
                return true
        }
        return false
    }

    function rebuild() {
        const section = Navigation.section
        const source = root.shell.screenSource(section)
        // A screen that goes away with the keyboard in it (one of its
        // buttons opened another section) hands it to the new one.
        const focused = root.Window.activeFocusItem
        const hadFocus = focused !== null && root.holds(focused)
        loader.source = ""
        loader.sourceComponent = undefined
        if (source.toString() === "") {
            loader.sourceComponent = placeholder
        } else {
            loader.setSource(source)
        }
        if (hadFocus)
            root.focusScreen()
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
