import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The scrolling rows of a review: for files, one lazy list whose sections are
// the tier headers, then the blocked disclosure, the Docker group and the
// empty text; for a Docker target, its images or its build-cache item.
Item {
    id: root

    required property ReviewSheetModel reviewModel
    readonly property bool filesTarget: reviewModel.target === "files"

    ListView {
        id: list
        objectName: "reviewRows"
        anchors.fill: parent
        visible: root.reviewModel.target !== "buildCache"
        clip: true
        // The arrows move between the rows' checkboxes (focusRow), never to
        // a row's frame, which a screen reader cannot see.
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        model: root.filesTarget ? root.reviewModel.findings : root.reviewModel.dockerRows

        // Each group's header is drawn by the group's first row.
        section.property: root.filesTarget ? "section" : ""

        delegate: root.filesTarget ? findingDelegate : imageDelegate

        footer: ColumnLayout {
            readonly property real tabOrder: Number.MAX_SAFE_INTEGER
            width: list.width
            Component.onCompleted: Qt.callLater(root.keepTabOrder)
            spacing: 0
            ReviewDockerRows {
                visible: root.reviewModel.showsDockerRows
                reviewModel: root.reviewModel
                Layout.fillWidth: true
            }
            PlainText {
                visible: root.reviewModel.showsEmptyText
                text: "Nenhum item corresponde à busca."
                font: Theme.callout
                color: Theme.secondary
                Layout.margins: 14
            }
        }
    }

    // The keyboard's Tab follows the order of the list's items among its
    // children, and the list makes rows as they scroll into view, in any
    // order: the rows are put back in the order they are read, the footer
    // last.
    function keepTabOrder() {
        TabOrder.keepOrder(list.contentItem)
    }

    KeepFocusInView { flickable: list }

    // Up and Down move the focus from the row at `from` to the next row in
    // `step`'s direction whose checkbox can take it, scrolling it into view;
    // false when there is none.
    function focusRow(from, step) {
        for (let i = from + step; i >= 0 && i < list.count; i += step) {
            list.positionViewAtIndex(i, ListView.Contain)
            // The row is made by the list's next layout: lay out now.
            list.forceLayout()
            const row = list.itemAtIndex(i)
            if (row && row.focusCheckBox()) return true
        }
        return false
    }

    Component {
        id: findingDelegate
        ReviewFindingRow {
            readonly property int tabOrder: index
            width: ListView.view.width
            reviewModel: root.reviewModel
            Component.onCompleted: Qt.callLater(root.keepTabOrder)
            Keys.onUpPressed: event => event.accepted = root.focusRow(index, -1)
            Keys.onDownPressed: event => event.accepted = root.focusRow(index, 1)
        }
    }

    Component {
        id: imageDelegate
        ReviewImageRow {
            required property int index
            readonly property int tabOrder: index
            width: ListView.view.width
            reviewModel: root.reviewModel
            Component.onCompleted: Qt.callLater(root.keepTabOrder)
        }
    }

    ColumnLayout {
        visible: root.reviewModel.target === "buildCache"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 6
        RowLayout {
            spacing: 8
            HiddenLabelCheckBox {
                id: cacheBox
                text: root.reviewModel.buildCacheLabel
                checked: root.reviewModel.buildCacheSelected
                enabled: root.reviewModel.buildCacheAllowed && !root.reviewModel.cleaning
                onToggled: root.reviewModel.toggle("build-cache", checked, root.reviewModel.buildCacheAllowed)
            }
            PlainText {
                text: cacheBox.text
                font: Theme.body
                color: Theme.primary
                opacity: cacheBox.enabled ? 1 : 0.45
                Accessible.ignored: true
                TapHandler { enabled: cacheBox.enabled; onTapped: cacheBox.toggle(), cacheBox.toggled() }
            }
        }
        PlainText {
            text: "Só os registros desta revisão que continuarem sem uso são removidos. Os próximos builds podem demorar mais."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
