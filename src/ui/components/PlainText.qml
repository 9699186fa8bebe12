import QtQuick

// Text shown as it is written. Names of files, folders, apps, versions and
// processes come from outside: a "<b>" or an "<img src=…>" in one is part of
// the name, never markup to draw or an address to fetch. Every screen text is
// one of these; a text that really wants markup says so and escapes what it
// puts in from outside.
Text {
    textFormat: Text.PlainText
}
