import QtQuick
import QtQuick.Controls
import Tidvane

// A menu drawn in the app's palette, light or dark, not in the platform's.
Menu {
    palette.window: Theme.contentBackground
    palette.windowText: Theme.primary
    palette.base: Theme.contentBackground
    palette.text: Theme.primary
    palette.button: Theme.windowBackground
    palette.buttonText: Theme.primary
    palette.light: Theme.contentBackground
    palette.midlight: Theme.selectionFill
    palette.mid: Theme.separator
    palette.dark: Theme.separator
    palette.highlight: Theme.blue
    palette.highlightedText: Theme.onAccent
}
