import QtQuick
import QtQuick.Layouts
import Tidvane

// The content of "O que foi analisado": the limits of the analysis, its
// issues in orange, every probed location, and the disk access guidance.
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
        text: "Sem acesso não significa vazio. Mais permissões não ampliam o catálogo de locais."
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
    IconButton {
        text: "Entender e ajustar o acesso ao disco"
        controlSize: "small"
        onClicked: root.summary.openDiskAccessSettings()
    }
    PlainText {
        text: "Opcional: autorizar o Tidvane nos Ajustes permite ler áreas protegidas. Isso não autoriza apagar arquivos."
        font: Theme.caption
        color: Theme.primary
        wrapMode: Text.Wrap
        width: parent.width
    }
}
