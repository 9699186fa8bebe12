import QtQuick
import QtQuick.Layouts
import Tidvane

// What stands above the review groups in the inventory's list: the coverage
// summary, the developer resources, and then either the first-run state or
// the Docker card, the simulator runtimes ("Xcode") and the empty-filter state.
ColumnLayout {
    id: root

    required property InventoryModel viewModel

    spacing: 18

    CoverageSummary {
        Layout.fillWidth: true
    }

    DevelopmentResourcesView {
        resources: root.viewModel.resources
        Layout.fillWidth: true
    }

    EmptyContentView {
        objectName: "startState"
        visible: root.viewModel.showsStartState
        symbol: "sparkles"
        title: "Comece analisando o computador"
        description: "A análise encontra dados, verifica o uso e não apaga arquivos."
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingXXLarge
    }

    DockerSummaryCard {
        objectName: "dockerCard"
        visible: root.viewModel.showsDockerCard
        viewModel: root.viewModel
        Layout.fillWidth: true
    }

    DisclosureGroup {
        id: runtimes
        objectName: "runtimesDisclosure"
        visible: root.viewModel.showsRuntimes
        text: "Runtimes de simuladores · preservados"
        font: Theme.headline
        contentTopPadding: 10
        Layout.fillWidth: true

        SimulatorRuntimeCard {
            viewModel: root.viewModel
            Layout.fillWidth: true
        }
    }

    EmptyContentView {
        objectName: "emptyFilterState"
        visible: root.viewModel.showsEmptyFilter
        symbol: "magnifyingglass"
        title: "Nenhum resultado neste filtro"
        description: "Ajuste a busca ou confira os locais analisados. Isso não confirma que o aplicativo não ocupe espaço."
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingLarge
    }
}
