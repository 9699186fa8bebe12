import QtQuick
import Tidvane

// The box of a group's header, bound to the view model's checkState: a dash
// while part of the group is chosen, and a click on a dash chooses the whole
// group, as on an empty box. Handle `groupToggled`, never `toggled`: a box
// going from the dash to the tick stays "checked" and emits no toggled.
HiddenLabelCheckBox {
    signal groupToggled(bool chosen)

    nextCheckState: function() { return checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked }
    onClicked: groupToggled(checkState === Qt.Checked)
}
