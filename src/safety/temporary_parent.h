#pragma once

#include <optional>
#include <string>

namespace tidvane {

// The per-user folder that holds our private temporary root, links resolved;
// nothing when this user has none (see platform::privateTemporaryParent). Never
// "/": an exemption for everything below it would cover the whole disk.
std::optional<std::string> resolvedTemporaryParent();

// Our private temporary root (platform::privateTemporaryRoot), links resolved;
// nothing when it cannot be made.
std::optional<std::string> resolvedPrivateTemporaryRoot();

}  // namespace tidvane
