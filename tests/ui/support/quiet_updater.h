#pragma once

// A self-updater for screen tests: in-memory settings, no launch check, and an
// opener and a quit that do nothing, so no test reaches the network or exits.

#include <QUrl>

#include <memory>

#include "platform/user_defaults.h"
#include "services/updater/self_updater_service.h"

namespace tidvane::test {

inline std::unique_ptr<SelfUpdaterService> quietUpdater() {
    SelfUpdaterService::Seams seams;
    seams.defaults = std::make_shared<platform::InMemoryUserDefaults>();
    seams.openUrl = [](const QUrl&) { return true; };
    seams.quit = [] {};
    auto updater = std::make_unique<SelfUpdaterService>(seams, nullptr);
    updater->setAutoCheckOnLaunch(false);
    return updater;
}

}  // namespace tidvane::test
