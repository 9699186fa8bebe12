#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tidvane {

// The names of a folder's direct entries in the order the file system gives
// them, hidden ones (a leading dot) left out; nothing when the folder cannot
// be opened. A link to a folder is listed as that folder.
std::optional<std::vector<std::string>> visibleEntryNames(const std::string& folder);

}  // namespace tidvane
