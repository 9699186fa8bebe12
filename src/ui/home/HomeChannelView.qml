import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The overview: the disk card, what an analysis found (or, before the first,
// the invitation to analyse), the shortcuts to other sections and the live
// readings of the machine.
Item {
    id: root

    HomeModel {
        id: homeModel
    }

    // Shorter name for the bindings below.
    readonly property HomeModel home: homeModel

    Component.onCompleted: home.appeared()
    Component.onDestruction: home.disappeared()

    KeepFocusInView { flickable: scroll.contentItem }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        Item {
            width: scroll.availableWidth
            implicitHeight: column.implicitHeight + 2 * 24

            ColumnLayout {
                id: column
                x: 24 + Math.max(0, (parent.width - 48 - width) / 2)
                y: 24
                width: Math.min(Theme.homeColumnWidth, parent.width - 48)
                spacing: 18

                HomeDiskCard {
                    model: home
                    Layout.fillWidth: true
                }

                // The cards of an analysis, once one has run.
                ColumnLayout {
                    objectName: "analysisCards"
                    visible: home.showsAnalysisCards
                    spacing: 18
                    Layout.fillWidth: true

                    HomeRecommendedCard {
                        home: homeModel
                        Layout.fillWidth: true
                    }
                    HomeGrowthCard {
                        home: homeModel
                        Layout.fillWidth: true
                    }
                    HomeMoreSpaceCard {
                        home: homeModel
                        Layout.fillWidth: true
                    }
                    HomeLargestLocations {
                        home: homeModel
                        Layout.fillWidth: true
                    }
                }

                HomeFirstRunCard {
                    objectName: "firstRunCard"
                    visible: home.showsFirstRun
                    model: home
                    Layout.fillWidth: true
                }

                DashboardToolsGrid {
                    Layout.fillWidth: true
                }

                DashboardMetricsGrid {
                    Layout.fillWidth: true
                }
            }
        }
    }
}
