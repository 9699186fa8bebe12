import QtQuick
import QtQuick.Layouts
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// The iOS simulators: how many there are, the removal of the unavailable
// ones, and a row for each large one among the first eight.
ColumnLayout {
    id: root

    required property DevJunkModel viewModel

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Icon {
            symbol: "iphone"
            size: Theme.subheadline.pixelSize + 3
            color: Theme.primary
        }
        PlainText {
            objectName: "simulatorsTitle"
            text: root.viewModel.simulatorsTitle
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
            color: Theme.primary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        HoldToConfirmButton {
            objectName: "deleteUnavailableButton"
            title: "Limpar Indisponíveis (xcrun simctl)"
            symbol: "trash"
            holdDuration: 1
            isDisabled: root.viewModel.busy
            subject: "Os simuladores indisponíveis serão apagados pelo xcrun simctl"
            confirmTitle: "Limpar Indisponíveis"
            Layout.preferredWidth: 270
            Layout.preferredHeight: Theme.controlHeightRegular
            onConfirmed: root.viewModel.deleteUnavailableSimulators()
        }
    }
    // Each row keeps 2 above and below it, as the column's margins and spacing.
    Column {
        id: simulatorColumn
        visible: simulatorRows.count > 0
        spacing: 10
        Layout.fillWidth: true
        width: parent.width  // a Layout shown after being hidden may never size a Column whose rows take its width
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        Repeater {
            id: simulatorRows
            model: root.viewModel.simulators
            delegate: RowLayout {
                id: simulator
                required property string key
                required property string title
                required property string stateTitle
                required property string sizeText
                required property bool deletable
                required property string removalSubject

                objectName: "simulatorRow"
                spacing: 10
                width: simulatorColumn.width

                PlainText {
                    text: simulator.title
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
                    color: Theme.primary
                    elide: Text.ElideRight
                    Layout.fillWidth: implicitWidth > width
                    Layout.minimumWidth: 0
                }
                CapsuleBadge {
                    text: simulator.stateTitle
                    tint: Theme.blue
                    fillOpacity: 0.12
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 10, weight: Font.Medium })
                    horizontalPadding: 6
                    verticalPadding: 2
                }
                Item { Layout.fillWidth: true }
                PlainText {
                    text: simulator.sizeText
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
                    color: Theme.primary
                }
                HoldToConfirmButton {
                    objectName: "deleteSimulatorButton"
                    visible: simulator.deletable
                    title: "Apagar Simulador"
                    symbol: "trash"
                    holdDuration: 1
                    isDisabled: root.viewModel.busy
                    subject: simulator.removalSubject
                    confirmTitle: "Apagar Simulador"
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: Theme.controlHeightSmall + 2
                    onConfirmed: root.viewModel.deleteSimulator(simulator.key)
                }
            }
        }
    }
}
