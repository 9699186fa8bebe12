#pragma once

#include <string>

namespace tidvane {

// Who the running app is: its bundle identifier and the version and build it
// was built as (the project's version), compared by the update check and
// written into the bundle information file of an installed prefix.
struct AppIdentity {
    std::string bundleIdentifier;
    std::string version;
    std::string build;

    static const AppIdentity& running();
};

}  // namespace tidvane
