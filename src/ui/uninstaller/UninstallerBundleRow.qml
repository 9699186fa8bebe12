import QtQuick
import QtQuick.Layouts
import Tidvane

// The app's own bundle, first among what an uninstall takes.
Rectangle {
    id: root

    required property UninstallerModel viewModel

    implicitHeight: row.implicitHeight + 2 * Theme.radiusControl
    radius: Theme.radiusMedium
    color: Qt.alpha(Theme.primary, 0.04)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.radiusControl
        spacing: Theme.radiusControl

        Icon {
            symbol: "checkmark.circle.fill"
            size: Theme.body.pixelSize + 2
            color: Theme.red
            Layout.alignment: Qt.AlignVCenter
        }
        CapsuleBadge {
            text: "App"
            tint: Theme.red
            fillOpacity: 0.14
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.badge.pixelSize, weight: Font.Bold })
            horizontalPadding: Theme.spacingMedium
            verticalPadding: Theme.spacingTiny
            Layout.alignment: Qt.AlignVCenter
        }
        MiddleTruncatedText {
            text: root.viewModel.bundleDisplayPath
            font: Theme.caption
            color: Theme.secondary
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        PlainText {
            objectName: "bundleSizeText"
            text: root.viewModel.bundleSizeText
            font: Qt.font({ family: Theme.monospaceFamily, pixelSize: Theme.caption.pixelSize,
                            weight: Font.DemiBold })
            color: Theme.primary
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
