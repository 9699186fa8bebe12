import QtQuick
import QtQuick.Layouts
import Tidvane

// The detail pane's top: the app's icon, name, identifier and version, what
// the bundle and its Library files take, and either the uninstall review or
// the reason it cannot be offered (with "Encerrar" for a running app). Where
// the pane is too narrow for the name in full beside them, the button or the
// reason goes under them.
GridLayout {
    id: root

    required property UninstallerModel viewModel

    readonly property real trailingWidth: uninstallButton.visible ? uninstallButton.implicitWidth
                                                                   : blocker.visible ? blocker.implicitWidth : 0
    // Measured against the room the pane gives, not the header's own width,
    // which a layout never makes smaller than its widest row.
    // Only widths that no layout changes take part: the size labels wrap,
    // so the column's own width would follow its place and loop.
    readonly property bool stacked: (parent ? parent.width : width)
                                    < appIcon.implicitWidth + 2 * columnSpacing + nameText.implicitWidth + trailingWidth

    columns: 3
    columnSpacing: Theme.spacingXLarge
    rowSpacing: Theme.spacingMedium

    UninstallerAppIcon {
        id: appIcon
        size: Theme.appDetailIcon
        Layout.row: 0
        Layout.column: 0
        Layout.alignment: Qt.AlignVCenter
    }

    ColumnLayout {
        spacing: Theme.spacingSmall
        Layout.row: 0
        Layout.column: 1
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter

        RowLayout {
            spacing: Theme.spacingMedium
            Layout.fillWidth: true

            PlainText {
                id: nameText
                objectName: "activeName"
                text: root.viewModel.activeName
                font.family: Theme.fontFamily
                font.pixelSize: Theme.title2.pixelSize
                font.weight: Font.Bold
                color: Theme.primary
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth)
            }
            CapsuleBadge {
                objectName: "appStoreBadge"
                visible: root.viewModel.activeFromAppStore
                text: "App Store"
                tint: Theme.blue
                fillOpacity: 0.15
                font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.badge.pixelSize, weight: Font.Bold })
                horizontalPadding: Theme.spacingSmall + 2
                verticalPadding: Theme.spacingTiny
                Layout.alignment: Qt.AlignVCenter
            }
            Item { Layout.fillWidth: true }
        }
        // Wraps between its words where the pane is narrow, never cut inside one.
        PlainText {
            objectName: "identifierLine"
            text: root.viewModel.identifierLine
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Flow {
            spacing: Theme.spacingLarge
            Layout.fillWidth: true

            SizeLabel {
                objectName: "appSizeLabel"
                symbol: "app.fill"
                text: root.viewModel.appSizeLabel
                tint: Theme.primary
            }
            SizeLabel {
                objectName: "relatedSizeLabel"
                symbol: "folder.fill.badge.gearshape"
                text: root.viewModel.relatedSizeLabel
                tint: Theme.red
            }
        }
    }

    IconButton {
        id: uninstallButton
        objectName: "uninstallButton"
        visible: root.viewModel.canUninstall
        text: root.viewModel.uninstallTitle
        symbol: "trash.fill"
        buttonStyle: "prominent"
        tint: Theme.red
        titleWeight: Font.DemiBold
        horizontalPadding: Theme.spacingLarge
        verticalPadding: Theme.spacingMedium
        onClicked: root.viewModel.uninstall()
        Layout.row: root.stacked ? 1 : 0
        Layout.column: root.stacked ? 0 : 2
        Layout.columnSpan: root.stacked ? 2 : 1
        Layout.alignment: root.stacked ? Qt.AlignLeft : Qt.AlignVCenter
    }

    ColumnLayout {
        id: blocker
        visible: root.viewModel.blockerText !== ""
        spacing: Theme.spacingSmall + 2
        Layout.row: root.stacked ? 1 : 0
        Layout.column: root.stacked ? 0 : 2
        Layout.columnSpan: root.stacked ? 2 : 1
        Layout.alignment: root.stacked ? Qt.AlignLeft : Qt.AlignVCenter

        CapsuleBadge {
            objectName: "blockerBadge"
            text: root.viewModel.blockerText
            tint: Theme.orange
            fillOpacity: 0.18
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Bold })
            horizontalPadding: Theme.radiusControl
            verticalPadding: Theme.spacingSmall + 1
            Layout.alignment: Qt.AlignRight
        }
        IconButton {
            objectName: "quitButton"
            visible: root.viewModel.canQuit
            text: root.viewModel.quitTitle
            buttonStyle: "prominent"
            tint: Theme.orange
            controlSize: "small"
            onClicked: root.viewModel.askToQuit()
            Layout.alignment: Qt.AlignRight
        }
    }

    component SizeLabel: Row {
        property string symbol
        property string text
        property color tint

        spacing: Theme.spacingSmall

        Icon {
            symbol: parent.symbol
            size: Theme.caption.pixelSize + 1
            color: parent.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        PlainText {
            text: parent.text
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.Medium })
            color: parent.tint
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
