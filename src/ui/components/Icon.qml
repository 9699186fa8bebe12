import QtQuick
import Tidvane

// One symbol of the app, drawn from the icon font.
PlainText {
    property string symbol
    property real size: 20

    text: Symbols.glyph(symbol)
    font.family: Symbols.fontFamily
    font.pixelSize: size
    renderType: Text.QtRendering
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // A glyph of the icon font: the control or text beside it says what it means.
    Accessible.ignored: true
}
