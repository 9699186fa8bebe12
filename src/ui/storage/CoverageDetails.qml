import QtQuick
import QtQuick.Layouts
import Tidvane

// The content of "O que foi analisado": the limits of the analysis, its
// issues in orange and every probed location. Linux has no disk access
// permission to grant, so nothing here leads to one.
// A positioner, which follows the heights of its texts as they wrap.
Column {
    id: root

    required property CoverageSummaryModel summary

    spacing: 8

    PlainText {
        text: "A análise procura locais conhecidos. Não é uma leitura de todo o disco. Áreas fora deste catálogo não foram analisadas."
        font: Theme.caption
        color: Theme.primary
        wrapMode: Text.Wrap
        width: parent.width
    }
    PlainText {
        text: "Sem acesso não significa vazio."
        font: Theme.caption
        color: Theme.primary
        wrapMode: Text.Wrap
        width: parent.width
    }
    Repeater {
        model: root.summary.issues
        PlainText {
            required property string modelData
            text: modelData
            font: Theme.caption
            color: Theme.orange
            wrapMode: Text.Wrap
            width: parent.width
        }
    }
    Repeater {
        model: root.summary.locationLines
        SelectableText {
            required property string modelData
            text: modelData
            font: Theme.caption
            width: parent.width
        }
    }
    // The repeaters' rows are placed only when a child made here follows
    // them: without it, rows made while the group was folded all stood at
    // its top, one word wide, once it unfolded.
    Item { width: 1; height: 1 }
}
