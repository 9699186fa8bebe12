#pragma once

// Command-line tools that install each version into a folder of its own and
// point a link at the version in use. Old versions may go; the version in use,
// and anything that cannot be placed with certainty, stays.

#include <optional>
#include <string>
#include <vector>

#include "platform/file_url.h"

namespace tidvane {

struct ToolVersionStore {
    std::string root;         // holds one entry per installed version
    std::string currentLink;  // the symbolic link to the version in use
    std::string title;        // the tool's name as the user sees it

    // The known stores below `home`, in a fixed order.
    static std::vector<ToolVersionStore> stores(const std::string& home);

    // The entry of `root` that holds the link's target, however deep the target
    // lies in it; nothing when the link is missing, dangling or points elsewhere.
    std::optional<std::string> currentEntry() const;

    // Whether `path` is a version older than the current one, directly in
    // `root`, named without links, both names beginning with a digit.
    bool isOldEntry(const std::string& path) const;

    // The text that keeps `path` when it is at, in or above a store's root
    // without being an old entry of it; nothing otherwise. Reads the home folder
    // anew on each call: its links as `pass`, the check pass judging `path`, reads them.
    static std::optional<std::string> blocker(const std::string& path, platform::PathResolver& pass);
    static std::optional<std::string> blocker(const std::string& path);

    bool operator==(const ToolVersionStore&) const = default;
};

}  // namespace tidvane
