import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tidvane

// One app with a newer version: its icon, name, source and versions, the
// release notes, and the buttons that ignore it and install it.
GlassCard {
    id: card

    required property AppUpdaterModel updater
    required property string appId
    required property string name
    required property bool isSkipped
    required property string sourceText
    required property string versionsText
    required property string releaseNotes
    required property string iconSource
    required property string skipTitle
    required property bool updating
    required property string updateTitle
    required property bool updateEnabled

    padding: 14
    cornerRadius: 14

    RowLayout {
        width: parent.width
        spacing: 14

        Item {
            implicitWidth: 40
            implicitHeight: 40
            Layout.alignment: Qt.AlignTop

            // The app's own icon where the desktop has one; else the theme's
            // generic application icon, as the uninstaller shows every app;
            // else the tile.
            Image {
                id: icon
                objectName: "appIcon"
                anchors.fill: parent
                source: card.iconSource
                sourceSize: Qt.size(80, 80)
                fillMode: Image.PreserveAspectCrop
                visible: status === Image.Ready
            }
            IconImage {
                id: generic
                objectName: "genericAppIcon"
                anchors.fill: parent
                name: card.iconSource === "" ? "application-x-executable" : ""
                sourceSize: Qt.size(80, 80)
                visible: !icon.visible && status === Image.Ready
            }
            Rectangle {
                objectName: "fallbackTile"
                anchors.fill: parent
                visible: !icon.visible && !generic.visible
                radius: 10
                color: Qt.alpha(Theme.green, 0.14)
                Icon {
                    anchors.centerIn: parent
                    symbol: "shippingbox.fill"
                    size: 22
                    color: Theme.green
                }
            }
        }

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                PlainText {
                    text: card.name
                    font: Qt.font({ family: Theme.headline.family, pixelSize: Theme.headline.pixelSize,
                                    weight: Theme.headline.weight, strikeout: card.isSkipped })
                    color: Theme.primary
                    elide: Text.ElideRight
                    // Its own width, up to half the row: the versions give way first.
                    Layout.maximumWidth: Math.max(80, parent.width / 2)
                    Layout.alignment: Qt.AlignVCenter
                }
                CapsuleBadge {
                    text: card.sourceText
                    tint: Theme.green
                    fillOpacity: 0.15
                    font: Qt.font({ family: Theme.fontFamily, pixelSize: 10, weight: Font.Bold })
                    horizontalPadding: 7
                    verticalPadding: 2
                    Layout.alignment: Qt.AlignVCenter
                }
                PlainText {
                    text: card.versionsText
                    font: Qt.font({ family: Theme.monospaceFamily, pixelSize: 11, weight: Font.DemiBold })
                    color: Theme.secondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }
            }
            PlainText {
                text: card.releaseNotes
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignTop
            IconButton {
                objectName: "skipButton"
                text: card.skipTitle
                controlSize: "small"
                onClicked: card.updater.toggleSkip(card.appId)
            }
            IconButton {
                objectName: "updateButton"
                text: card.updateTitle
                symbol: "arrow.down.circle.fill"
                busy: card.updating
                buttonStyle: "prominent"
                tint: Theme.green
                controlSize: "small"
                enabled: card.updateEnabled
                onClicked: card.updater.install(card.appId)
            }
        }
    }
}
