import QtQuick
import QtQuick.Controls
import Tidvane

ApplicationWindow {
    id: window
    objectName: "main"
    title: "Tidvane"
    width: 1120
    height: 760
    minimumWidth: 980
    minimumHeight: 660
    visible: true
    color: Theme.windowBackground
}
