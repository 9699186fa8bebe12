import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// What the duplicates screen says above its groups: what is searched, how
// files are compared, the button that keeps the newest copy of every group,
// and, after a search that could not read everything, the read problems.
ColumnLayout {
    id: root

    required property DuplicatesModel viewModel

    spacing: Theme.spacingXLarge

    PlainText {
        text: root.viewModel.introText
        font: Theme.callout
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: Theme.spacingLarge
        Layout.fillWidth: true

        DisclosureGroup {
            objectName: "methodDisclosure"
            text: "Como os arquivos são comparados"
            font: Theme.caption
            contentTopPadding: Theme.spacingSmall
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            PlainText {
                text: "Comparamos tamanho e conteúdo completo (SHA-256), em blocos de 1 MB. Arquivos e pastas ocultos não entram nesta busca. Links para o mesmo arquivo não são contados como cópias. Resultados parciais podem ser continuados; os tamanhos não garantem espaço recuperável."
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        IconButton {
            objectName: "keepNewestButton"
            visible: root.viewModel.showsKeepNewest
            text: "Selecionar cópias mais antigas"
            symbol: "checklist"
            controlSize: "small"
            tint: Theme.teal
            titleWeight: Font.DemiBold
            onClicked: root.viewModel.keepNewest()
            Layout.alignment: Qt.AlignTop
        }
    }

    DisclosureGroup {
        objectName: "scanWarning"
        visible: root.viewModel.showsWarning
        text: root.viewModel.warningLabel
        font: Theme.caption
        color: Theme.orange
        contentTopPadding: Theme.spacingSmall
        Layout.fillWidth: true

        Flickable {
            id: issues
            clip: true
            contentHeight: lines.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            implicitHeight: Math.min(lines.implicitHeight, Theme.issueListMaxHeight)
            Layout.fillWidth: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: lines
                width: issues.width
                spacing: Theme.spacingSmall + 2

                Repeater {
                    model: root.viewModel.issues
                    SelectableText {
                        required property string modelData
                        text: modelData
                        font: Theme.caption
                        width: lines.width
                    }
                }
            }
        }
    }
}
