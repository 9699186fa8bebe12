import QtQuick
import QtQuick.Layouts
import Tidvane

// Where the files go: the picker and its caption, or the Docker note.
ColumnLayout {
    id: root

    required property ReviewSheetModel reviewModel
    readonly property bool filesTarget: reviewModel.target === "files"

    spacing: 6

    PlainText {
        visible: !root.filesTarget
        text: "O Docker não usa a Lixeira. Imagens removidas precisam ser baixadas ou recompiladas; volumes e containers são preservados."
        font: Theme.caption
        color: Theme.orange
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    SegmentedPicker {
        objectName: "destinationPicker"
        visible: root.filesTarget
        label: "Destino"
        controlSize: "small"
        enabled: !root.reviewModel.cleaning
        options: [
            { text: "Apagar agora · libera o espaço", value: "permanent" },
            { text: "Mover para a Lixeira · dá para desfazer", value: "trash",
              disabled: !root.reviewModel.trashAvailable, why: root.reviewModel.trashUnavailableReason }
        ]
        currentValue: root.reviewModel.permanent ? "permanent" : "trash"
        onSelected: value => root.reviewModel.permanent = value === "permanent"
        Layout.fillWidth: true
    }

    PlainText {
        visible: root.filesTarget
        text: root.reviewModel.destinationCaption
        font: Theme.caption
        color: root.reviewModel.destinationWarning ? Theme.orange : Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    PlainText {
        visible: root.filesTarget && root.reviewModel.selectsPermanentOnly
        text: root.reviewModel.permanentOnlyNote
        font: Theme.caption
        color: Theme.orange
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
