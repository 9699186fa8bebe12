import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The header of one tier group, or the disclosure of the blocked findings.
Item {
    id: root

    required property string section
    required property ReviewSheetModel reviewModel
    readonly property var header: reviewModel.tierHeaders[section] ?? ({})
    readonly property bool blocked: section === "blocked"

    implicitHeight: (blocked ? blockedRow.implicitHeight + 20 : tierRow.implicitHeight + 16)

    Rectangle {
        visible: !root.blocked
        anchors.fill: parent
        color: Qt.alpha(Theme.primary, 0.05)
    }

    RowLayout {
        id: tierRow
        visible: !root.blocked
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10
        GroupCheckBox {
            text: "Selecionar " + (root.header.title ?? "")
            // The name stays put while the box is ticked: a reader speaks each
            // change of the focused box as it comes, each cutting the one
            // before, so the group's figure and the total it changes are told
            // together, as one change of the description.
            Accessible.name: text
            // How much of the group is chosen, as the eye reads it beside the
            // box; with the focus, the review's total too, so that a tick
            // tells the total on the one object a reader listens to.
            Accessible.description: (root.header.countText ?? "") +
                                    (activeFocus ? ", " + root.reviewModel.spokenTotal : "")
            checkState: root.header.checkState ?? Qt.Unchecked
            enabled: !root.reviewModel.cleaning
            onGroupToggled: chosen => root.reviewModel.setTierSelected(root.section, chosen)
        }
        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: Theme[root.header.color ?? "gray"]
            Accessible.ignored: true
        }
        PlainText {
            text: root.header.title ?? ""
            font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.subheadline.pixelSize, weight: Font.Bold })
            color: Theme.primary
        }
        PlainText {
            text: root.header.subtitle ?? ""
            font: Theme.caption
            color: Theme.secondary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        PlainText {
            text: root.header.countText ?? ""
            font: Theme.caption
            color: Theme.secondary
        }
    }

    DisclosureGroup {
        id: blockedRow
        visible: root.blocked
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.top: parent.top
        anchors.topMargin: 10
        text: root.reviewModel.blockedLabel
        symbol: "lock.fill"
        font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.caption.pixelSize, weight: Font.DemiBold })
        color: Theme.secondary
        expanded: root.reviewModel.showBlocked
        onExpandedChanged: root.reviewModel.showBlocked = expanded
    }
}
