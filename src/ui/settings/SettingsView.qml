import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The settings window's content: five tabs over the guardian's, the
// scanner's and the updater's settings. It opens on its first tab; the
// window makes it anew each time it opens. Every rule is SettingsViewModel's.
Item {
    id: root

    readonly property SettingsViewModel viewModel: settings
    // Which tab shows: 0 "Monitoramento" to 4 "Atualizações".
    property alias currentTab: tabs.currentIndex

    implicitWidth: Theme.settingsWindowWidth
    implicitHeight: Theme.settingsWindowHeight

    SettingsViewModel { id: settings }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "settingsTabs"
            spacing: Theme.spacingSmall
            topPadding: Theme.spacingMedium
            bottomPadding: Theme.spacingMedium
            leftPadding: Theme.spacingMedium
            rightPadding: Theme.spacingMedium
            Layout.fillWidth: true
            background: Rectangle { color: Theme.contentBackground }

            SettingsTabButton { text: "Monitoramento"; symbol: "gauge.with.dots.needle.67percent" }
            SettingsTabButton { text: "Limpeza"; symbol: "sparkles" }
            SettingsTabButton { text: "Geral & Segurança"; symbol: "gearshape.fill" }
            SettingsTabButton { text: "Histórico"; symbol: "chart.bar.fill" }
            SettingsTabButton { text: "Atualizações"; symbol: "arrow.triangle.2.circlepath.circle.fill" }
        }

        Rectangle {
            implicitHeight: 1
            color: Theme.separator
            Layout.fillWidth: true
        }

        StackLayout {
            currentIndex: tabs.currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true

            SettingsMonitoringTab { model: settings }
            SettingsCleanupTab { model: settings }
            SettingsGeneralTab { model: settings }
            SettingsHistoryTab { model: settings }
            SettingsUpdatesTab { model: settings }
        }
    }
}
