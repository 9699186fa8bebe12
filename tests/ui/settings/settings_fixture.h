#pragma once

// The settings window's services for its tests: the real scanner over a
// throwaway home, the real guardian (neither notifying nor touching the
// desktop's autostart folder) and a quiet self-updater, with the defaults in
// memory, also as the store the cleanup preferences read, and a recording
// workspace. The guardian and the updater read their settings when first used.

#include <QUrl>

#include <memory>
#include <optional>
#include <string>

#include "platform/user_defaults.h"
#include "services/guardian/login_item.h"
#include "services/guardian/notification_center.h"
#include "services/guardian/storage_guardian.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/service_fixture.h"
#include "services/updater/self_updater_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/workspace.h"
#include "ui/support/recording_workspace.h"

namespace tidvane::test {

// The autostart entry as a switch; `failure` makes every change fail.
class SwitchLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override {
        if (failure) throw LoginItemError(*failure);
        enabled = value;
    }
    bool enabled = false;
    std::optional<std::string> failure;
};

class QuietNotifications final : public NotificationCenter {
public:
    void post(const std::string&, const std::string&) override {}
    void requestAuthorization(std::function<void(bool)> answer) override { answer(granted); }
    bool granted = true;
};

class SettingsServices {
public:
    SettingsServices() {
        services.context.home = home.makeDir("home");
        platform::UserDefaults::setStandard(services.defaults);
        ui::Workspace::setInstance(&workspace);
    }
    ~SettingsServices() {
        ui::setAppServices({});
        ui::Workspace::setInstance(nullptr);
        guardian_.reset();
        scanner_.reset();
        platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
    }
    SettingsServices(const SettingsServices&) = delete;
    SettingsServices& operator=(const SettingsServices&) = delete;

    DiskScannerService& scanner() {
        if (!scanner_) scanner_ = services.makeService();
        return *scanner_;
    }
    // Made on first use, from the defaults as they are then.
    StorageGuardian& guardian() {
        if (!guardian_) {
            StorageGuardian::Seams seams;
            seams.defaults = services.defaults;
            seams.notifications = notifications;
            seams.loginItem = loginItem;
            seams.isPackagedApp = [this] { return packaged; };
            guardian_ = std::make_unique<StorageGuardian>(&scanner(), nullptr, seams);
        }
        return *guardian_;
    }
    // Made on first use, from the defaults as they are then; it reaches no
    // network, opens nothing and never quits.
    SelfUpdaterService& updater() {
        if (!updater_) {
            SelfUpdaterService::Seams seams;
            seams.defaults = services.defaults;
            // A server of its own, whatever this build was configured with.
            seams.trust.serverBaseURL = updateServer ? "https://updates.example.org/" : "";
            // A key of its own too (the screens never verify with it), or
            // none, as a build without one has.
            if (updateKey) {
                seams.trust.publicKey = UpdateTrust::PublicKey{};
            } else {
                seams.trust.publicKey.reset();
            }
            seams.openUrl = [](const QUrl&) { return true; };
            seams.quit = [] {};
            updater_ = std::make_unique<SelfUpdaterService>(seams, nullptr);
        }
        return *updater_;
    }
    platform::UserDefaults& defaults() { return *services.defaults; }
    // Hands the three services to the QML the test makes.
    void share() {
        ui::setAppServices({.scanner = &scanner(), .monitor = {}, .guardian = &guardian(), .updater = &updater()});
    }

    TempDir home;
    ServiceFixture services;
    RecordingWorkspace workspace;
    std::shared_ptr<SwitchLoginItem> loginItem = std::make_shared<SwitchLoginItem>();
    std::shared_ptr<QuietNotifications> notifications = std::make_shared<QuietNotifications>();
    bool packaged = false;
    // Whether the updater has the maker's key; read when it is made.
    bool updateKey = true;
    // Whether the updater has a server (a build of scripts/package has none).
    bool updateServer = true;

private:
    std::unique_ptr<DiskScannerService> scanner_;
    std::unique_ptr<StorageGuardian> guardian_;
    std::unique_ptr<SelfUpdaterService> updater_;
};

}  // namespace tidvane::test
