import QtQuick
import Tidvane

// Rows that come and go stand in a positioner with bound widths, never as Repeater children of a Layout, which can keep a deleted row and read it at its next rearrange.
// One group of the developer list: its header and, while open, its rows.
// `model` is the group's row of the view model's group list.
Column {
    id: section

    required property DevJunkModel viewModel
    required property var model

    // Its list's focus keeper tells it from a stop of its own.
    readonly property bool isGroupSection: true

    spacing: 0
    // The list reads a group's height as soon as it makes the group, before
    // the column has placed anything: the height is the sum of its parts.
    height: {
        let sum = header.implicitHeight;
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i);
            if (row)
                sum += row.implicitHeight;
        }
        return sum;
    }

    DevJunkGroupHeader {
        id: header
        objectName: "groupHeader"
        width: section.width
        viewModel: section.viewModel
        key: section.model.key
        title: section.model.title
        subtitle: section.model.subtitle
        symbol: section.model.symbol
        groupColor: section.model.groupColor
        totalText: section.model.totalText
        countText: section.model.countText
        countHighlighted: section.model.countHighlighted
        checkState: section.model.checkState
        checkEnabled: section.model.checkEnabled
        isOpen: section.model.isOpen
        hint: section.model.hint
    }
    Repeater {
        id: rows
        objectName: "devJunkRows"
        model: section.model.isOpen ? section.model.rows : null
        delegate: DevJunkRow {
            width: section.width
            viewModel: section.viewModel
        }
    }
}
