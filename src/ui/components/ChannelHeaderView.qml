import QtQuick
import QtQuick.Layouts
import Tidvane

// The header of a section screen: the section's tile, title and subtitle,
// the measured figure under "MEDIÇÃO" when `trailingBadgeText` is a text (an
// empty one too; undefined or null hides it) and the action button when both
// `actionTitle` and `action` (a function) are given. Where the title in
// full, the badge and the button's title do not fit side by side, the button
// shows only its symbol (its title stays its tooltip and accessible name).
Item {
    id: root

    // The section, by its raw value.
    property int channel
    property var trailingBadgeText
    property var actionTitle
    property bool isLoading: false
    property var action

    readonly property color accent: Theme[header.accentColorName]
    readonly property bool compactAction: width < tile.implicitWidth + title.implicitWidth
                                                  + (badge.visible ? badge.implicitWidth + row.spacing : 0)
                                                  + fullAction.implicitWidth + 2 * row.spacing

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + Theme.spacingSmall

    ChannelHeaderViewModel {
        id: header
        channel: root.channel
        trailingBadgeText: root.trailingBadgeText
        actionTitle: root.actionTitle
        hasActionHandler: typeof root.action === "function"
        isLoading: root.isLoading
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: Theme.spacingXLarge

        Item {
            id: tile
            implicitWidth: Theme.iconTile
            implicitHeight: Theme.iconTile
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true

            GradientRoundedRect {
                anchors.fill: parent
                radius: Theme.radiusTile
                startColor: Qt.alpha(root.accent, 0.25)
                endColor: Qt.alpha(root.accent, 0.08)
            }
            Rectangle {
                anchors.fill: parent
                radius: Theme.radiusTile
                color: "transparent"
                border.width: 1
                border.color: Qt.alpha(root.accent, 0.35)
            }
            Icon {
                anchors.centerIn: parent
                symbol: header.symbol
                size: 24
                color: root.accent
            }
        }

        ColumnLayout {
            spacing: Theme.spacingSmall
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            // Neither is ever cut: the row gives way on the subtitle, which
            // wraps between its words to as many lines as it needs.
            PlainText {
                id: title
                objectName: "headerTitle"
                text: header.title
                font: Theme.headerTitle
                color: Theme.primary
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth
            }
            PlainText {
                objectName: "headerSubtitle"
                text: header.subtitle
                font: Theme.subheadline
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        Rectangle {
            id: badge
            objectName: "measurementBadge"
            visible: header.showsBadge
            radius: Theme.radiusLarge
            color: Theme.materialUltraThin
            implicitWidth: badgeColumn.implicitWidth + 2 * Theme.spacingLarge
            implicitHeight: badgeColumn.implicitHeight + 2 * Theme.spacingMedium
            Layout.alignment: Qt.AlignVCenter

            Accessible.role: Accessible.StaticText
            Accessible.name: header.badgeCaption + " " + header.badgeText

            ColumnLayout {
                id: badgeColumn
                anchors.centerIn: parent
                spacing: Theme.spacingTiny
                PlainText {
                    text: header.badgeCaption
                    font: Theme.measurementCaption
                    color: Theme.secondary
                    Layout.alignment: Qt.AlignRight
                    Accessible.ignored: true
                }
                PlainText {
                    text: header.badgeText
                    font: Theme.measurementValue
                    color: root.accent
                    Layout.alignment: Qt.AlignRight
                    Accessible.ignored: true
                }
            }
        }

        IconButton {
            objectName: "headerActionButton"
            visible: header.showsAction
            enabled: header.actionEnabled
            text: header.actionText
            symbol: header.actionSymbol
            busy: root.isLoading
            buttonStyle: "prominent"
            tint: root.accent
            // Several accents are light in the dark palette (mint, yellow, teal).
            prominentLabelColor: Theme.textOn(root.accent)
            titleWeight: Font.Medium
            spacing: Theme.spacingMedium
            horizontalPadding: Theme.spacingLarge
            verticalPadding: Theme.spacingMedium
            iconOnly: root.compactAction && header.actionSymbol !== ""
            Layout.alignment: Qt.AlignVCenter
            onClicked: root.action()
            HelpTooltip { text: parent.iconOnly ? header.actionText : "" }
        }
    }

    // The button as it is with its title, only measured.
    IconButton {
        id: fullAction
        visible: false
        text: header.actionText
        symbol: header.actionSymbol
        titleWeight: Font.Medium
        spacing: Theme.spacingMedium
        horizontalPadding: Theme.spacingLarge
        verticalPadding: Theme.spacingMedium
    }
}
