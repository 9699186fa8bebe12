#pragma once

#include <optional>
#include <string>

#include "platform/file_url.h"

namespace tidvane {

// The per-user folder `parent` names (by default the one that holds our
// private temporary root, see platform::privateTemporaryParent), links
// resolved; nothing when there is none or it is relative. Never "/": an
// exemption for everything below it would cover the whole disk.
// `pass` is the check pass whose readings of the disk resolve it.
std::optional<std::string> resolvedTemporaryParent(const std::optional<std::string>& parent,
                                                   platform::PathResolver& pass);
std::optional<std::string> resolvedTemporaryParent(const std::optional<std::string>& parent);
std::optional<std::string> resolvedTemporaryParent();

// The private temporary root `root` (by default platform::privateTemporaryRoot),
// links resolved by `pass`; nothing when it cannot be made, is relative or is "/".
std::optional<std::string> resolvedPrivateTemporaryRoot(const std::string& root,
                                                        platform::PathResolver& pass);
std::optional<std::string> resolvedPrivateTemporaryRoot(platform::PathResolver& pass);

}  // namespace tidvane
