#pragma once

// The box of a group's header: ticked when every item that can be chosen is,
// empty when none is, and a dash in between, so that a header never hides a
// choice made in part ("3 de 4").

#include <Qt>

namespace tidvane::ui {

constexpr Qt::CheckState groupCheckState(long long chosen, long long choosable) {
    if (chosen <= 0) return Qt::Unchecked;
    return chosen >= choosable ? Qt::Checked : Qt::PartiallyChecked;
}

}  // namespace tidvane::ui
