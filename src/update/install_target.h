#pragma once

#include <optional>
#include <string>

namespace tidvane {

// The install prefix the running app may update, or nothing. `executable`
// is the running program's resolved path. The prefix is the folder above its
// "bin/"; it qualifies only when the program is "bin/tidvane", the prefix
// holds the bundle information file, and it is neither "/", "/usr", the home
// folder nor a folder above the home folder. A build tree, the system prefix
// or a home folder therefore never qualifies. The prefix may hold other
// programs' files (~/.local): an update replaces only the files its
// installation listed (update/installed_files.h).
std::optional<std::string> replaceableInstallPrefix(const std::string& executable, const std::string& home);

}  // namespace tidvane
