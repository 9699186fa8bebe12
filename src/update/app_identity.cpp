/*
 * Builds one shared identity on the first call, from the bundle identifier and two version macros.
 */
#include "update/app_identity.h"

#include "model/finding_presentation.h"

namespace tidvane {

const AppIdentity& AppIdentity::running() {
    static const AppIdentity identity{std::string(kTidvaneBundleIdentifier), TIDVANE_APP_VERSION,
                                      TIDVANE_APP_BUILD};
    return identity;
}

}  // namespace tidvane
