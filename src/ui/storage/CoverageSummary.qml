import QtQuick
import QtQuick.Layouts
import Tidvane

// What the last storage analysis covered: a running line, "Análise ainda não
// realizada", or its age and coverage with "O que foi analisado" below.
ColumnLayout {
    id: root

    // Whether "O que foi analisado" is open; it starts closed.
    property alias detailsExpanded: details.expanded

    spacing: 8

    CoverageSummaryModel { id: summary }

    RowLayout {
        visible: summary.state === CoverageSummaryModel.Running
        spacing: 6
        ProgressIndicator { controlSize: "small" }
        PlainText {
            text: "Analisando arquivos e verificando o uso…"
            font: Theme.body
            color: Theme.primary
        }
    }
    PlainText {
        visible: summary.state === CoverageSummaryModel.Running
        text: summary.runningNote
        font: Theme.caption
        color: Theme.secondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    PlainText {
        visible: summary.state === CoverageSummaryModel.NeverRun
        text: "Análise ainda não realizada"
        font: Theme.body
        color: Theme.secondary
    }
    RowLayout {
        visible: summary.state === CoverageSummaryModel.Done
        spacing: 4
        PlainText { text: summary.ageText; font: Theme.caption; color: Theme.secondary }
        PlainText { text: summary.coverageText; font: Theme.caption; color: Theme.secondary }
    }
    DisclosureGroup {
        id: details
        visible: summary.state === CoverageSummaryModel.Done
        text: "O que foi analisado"
        font: Theme.caption
        contentTopPadding: 8
        Layout.fillWidth: true

        CoverageDetails {
            summary: summary
            Layout.fillWidth: true
        }
    }
}
