#pragma once

#include <optional>
#include <string>

namespace tidvane {

// The install prefix the running app may replace as a whole when it updates
// itself, or nothing. `executable` is the running program's resolved path.
// The prefix is the folder above its "bin/"; it qualifies only when the
// program is "bin/tidvane", the prefix holds the bundle information file and
// nothing but the bundle's own folders (bin, lib, libexec, share), and it is
// neither "/", "/usr", the home folder nor a folder above the home folder.
// A build tree, a shared system prefix or a home folder therefore never
// qualifies.
std::optional<std::string> replaceableInstallPrefix(const std::string& executable, const std::string& home);

}  // namespace tidvane
