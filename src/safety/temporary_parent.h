#pragma once

#include <optional>
#include <string>

namespace tidvane {

// The per-user folder `parent` names (by default the one that holds our
// private temporary root, see platform::privateTemporaryParent), links
// resolved; nothing when there is none or it is relative. Never "/": an
// exemption for everything below it would cover the whole disk.
std::optional<std::string> resolvedTemporaryParent(const std::optional<std::string>& parent);
std::optional<std::string> resolvedTemporaryParent();

// The private temporary root `root` (by default platform::privateTemporaryRoot),
// links resolved; nothing when it cannot be made, is relative or is "/".
std::optional<std::string> resolvedPrivateTemporaryRoot(const std::string& root);
std::optional<std::string> resolvedPrivateTemporaryRoot();

}  // namespace tidvane
