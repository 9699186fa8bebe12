import QtQuick
import QtQuick.Layouts
import Tidvane

// One switch of the settings window: its title over an explanation that wraps
// onto as many lines as it needs, the switch at the trailing edge. A disabled
// row shows its value but does not react.
RowLayout {
    id: root

    required property string title
    property string explanation
    property bool checked
    property font titleFont: Theme.subheadlineSemibold

    signal toggled(bool checked)

    spacing: Theme.spacingLarge

    ColumnLayout {
        spacing: Theme.spacingTiny
        opacity: root.enabled ? 1 : 0.45
        Layout.fillWidth: true

        PlainText {
            text: root.title
            font: root.titleFont
            color: Theme.primary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PlainText {
            visible: root.explanation !== ""
            text: root.explanation
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    ToggleSwitch {
        objectName: "settingSwitch"
        checked: root.checked
        Accessible.name: root.title
        Layout.alignment: Qt.AlignVCenter
        onToggled: {
            root.toggled(checked);
            // The service decides; the switch shows what it holds.
            checked = Qt.binding(() => root.checked);
        }
    }
}
