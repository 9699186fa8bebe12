#pragma once

// A self-updater for screen tests: in-memory settings, no launch check, and an
// opener and a quit that do nothing, so no test reaches the network or exits.

#include <QUrl>

#include <memory>

#include "platform/user_defaults.h"
#include "services/updater/self_updater_service.h"

namespace tidvane::test {

// The key the updater checks with: the one this build was configured with
// (none, in a build for tests), or one of its own, as a released build has
// (the screens never verify with it).
enum class UpdateKey { asBuilt, own };

inline std::unique_ptr<SelfUpdaterService> quietUpdater(UpdateKey key = UpdateKey::asBuilt) {
    SelfUpdaterService::Seams seams;
    seams.defaults = std::make_shared<platform::InMemoryUserDefaults>();
    if (key == UpdateKey::own) seams.trust.publicKey = UpdateTrust::PublicKey{};
    seams.openUrl = [](const QUrl&) { return true; };
    seams.quit = [] {};
    auto updater = std::make_unique<SelfUpdaterService>(seams, nullptr);
    updater->setAutoCheckOnLaunch(false);
    return updater;
}

}  // namespace tidvane::test
