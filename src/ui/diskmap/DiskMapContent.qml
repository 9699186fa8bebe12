import QtQuick
import QtQuick.Layouts
import Tidvane

// The Disk Map's main region: the progress while any map runs (the map is
// gone until it ends), else the folder's ring card beside its item list,
// else nothing.
Item {
    id: root

    required property DiskMapChannelViewModel viewModel

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (root.viewModel.contentState) {
            case DiskMapChannelViewModel.Mapping: return mapping;
            case DiskMapChannelViewModel.Map: return map;
            default: return null;
            }
        }
    }

    Component {
        id: mapping
        Item {
            objectName: "diskMapMapping"
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Theme.spacingLarge
                ProgressIndicator {
                    controlSize: "large"
                    running: true
                    Layout.alignment: Qt.AlignHCenter
                }
                PlainText {
                    text: "Construindo anéis de ocupação do disco..."
                    font: Theme.subheadline
                    color: Theme.secondary
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }

    Component {
        id: map
        RowLayout {
            objectName: "diskMapMap"
            spacing: Theme.diskMapCardSpacing

            DiskMapRingCard {
                viewModel: root.viewModel
                heightLimit: parent.height
                // The list keeps room for its names beside it.
                widthLimit: parent.width - parent.spacing - Theme.diskMapListMinimumWidth
                Layout.alignment: Qt.AlignTop
            }
            DiskMapItemList {
                viewModel: root.viewModel
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
