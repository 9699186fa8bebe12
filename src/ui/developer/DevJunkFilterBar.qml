import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The seven filter pills of the developer screen, wrapping onto a second
// line when the window is narrow. They stay enabled while busy.
Item {
    id: root

    required property DevJunkModel viewModel

    implicitHeight: pills.implicitHeight

    Flow {
        id: pills
        width: root.width
        spacing: Theme.spacingMedium

        Repeater {
            model: root.viewModel.pills
            delegate: AbstractButton {
                id: pill
                required property string modelData
                readonly property bool active: root.viewModel.activeFilter === modelData
                // 0 at rest, 1 chosen; springs between the two.
                property real amount: active ? 1 : 0
                Behavior on amount { SpringAnimation { spring: 5; damping: 0.85; epsilon: 0.01 } }

                objectName: "pill-" + modelData
                text: modelData
                leftPadding: 12
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                // The button's own check is what Qt tells when accessibility
                // starts: it follows the active filter, never a click.
                checkable: true
                checked: active
                Accessible.role: Accessible.RadioButton
                AccessibleChoice.exclusive: true
                Accessible.name: modelData
                Accessible.checkable: true
                Accessible.checked: active
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: {
                    root.viewModel.activeFilter = modelData
                    checked = Qt.binding(() => active)
                }

                FocusRing { targetRadius: pill.height / 2 }

                background: Rectangle {
                    radius: height / 2
                    color: Qt.alpha(Theme.primary, 0.07)
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: Theme.mint
                        opacity: pill.amount
                    }
                }
                contentItem: PlainText {
                    text: pill.text
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                    color: pill.active ? Theme.textOn(Theme.mint) : Theme.primary
                }
            }
        }
    }
}
