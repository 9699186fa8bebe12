import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tidvane

// The "Dev, IA & Projetos" section: for now its header and the developer
// groups with their rows; the pills, tiles and actions come later.
Item {
    id: screen

    DevJunkModel {
        id: devModel
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        ChannelHeaderView {
            Layout.fillWidth: true
            channel: Navigation.DevAndAI
        }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            model: devModel.groups
            delegate: DevJunkGroupSection {
                width: ListView.view.width
                viewModel: devModel
            }
            ScrollBar.vertical: ScrollBar {}
        }
    }
}
