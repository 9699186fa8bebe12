#pragma once

// The demo home (scripts/demo-home) with the real services over it, for any
// test program that shows what a user would see after a real analysis: the
// services' tests and the screens' tests and screenshots.
//
//     test::DemoHome demo;                 // runs the script into a temporary folder
//     demo.analyze();                      // analysis, then the Trash listing, as the analyse button does
//     demo.scanner().storageReport();      // caches, node_modules, the AVD, ...
//     QCoro::waitFor(demo.scanner().analyzeDuplicates(false));
//
// What the services reach stays inside the demo: the home, the Trash (its
// freedesktop Trash under ~/.local/share), the data folder, the private
// temporary root, the defaults (in memory, also as the standard store that
// the cleanup preferences read), the home itself, the configuration, data,
// cache and state homes and the Flatpak installations (HOME, XDG_* and
// FLATPAK_*, set for the DemoHome's life) and the startup folders (the home's and its
// .demo-system folder's, which stands in for the machine's; a listing still
// asks the SystemTools' systemctl, which a test points elsewhere). Nothing is in use (the usage snapshot is
// empty, and no process runs), no desktop is opened (the workspace opener only records), Docker and
// the simulators are not asked, and the guardian neither notifies nor touches
// the login item. The services' clock (the scanner's, the analysis' and the
// guardian's) runs clockAhead past the real one: the script dates the home
// relative to now, but every file it made carries a change time of this
// moment, which the rules of a recent change read; an hour on, only what the
// script dated within that later hour (ahead of the real clock) reads as
// changed lately. The real read worker does the reading.
//
// Header only, so that a test program links nothing more than the services
// (tests/ui gets this folder through tidvane_test_support's include path).
// Main thread only; the services are made on first use and destroyed with the
// DemoHome, the guardian first. Change context() before the first scanner().

#include <QCoroTask>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"
#include "platform/spawn.h"
#include "platform/trash.h"
#include "platform/user_defaults.h"
#include "safety/safety_guard.h"
#include "services/guardian/login_item.h"
#include "services/guardian/notification_center.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/scanner_context.h"
#include "services/support/startup_fixture.h"
#include "support/scoped_env.h"
#include "support/slowness.h"
#include "support/temp_dir.h"

namespace tidvane::test {

// What the services hand to the desktop, recorded instead.
class RecordingWorkspaceOpener final : public WorkspaceOpener {
public:
    void openURL(const std::string& url) override { openedURLs.push_back(url); }
    bool openApplication(const std::string& bundlePath) override {
        openedApplications.push_back(bundlePath);
        return true;
    }
    std::vector<std::string> openedURLs;
    std::vector<std::string> openedApplications;
};

class DemoHome {
public:
    // The script's homes: its standard one, the large one of the stress run,
    // and the small one where a Python project changed today holds the
    // largest group (its --large and --python-today).
    enum class Shape { standard, large, pythonToday };
    // How far the services' clock runs past the real one: past the hour in
    // which the script made the home.
    static constexpr std::chrono::minutes clockAhead{61};
    static platform::Date demoNow() { return platform::now() + clockAhead; }

    // Runs scripts/demo-home into a new temporary folder. Throws
    // std::runtime_error, with the script's error output, when it fails.
    explicit DemoHome(Shape shape = Shape::standard) : home_(folder_.path() + "/home") {
        // The user folders (Downloads, Videos, ...) are named by the
        // user-dirs.dirs of the configuration home, which the services read
        // from the environment: the demo's own, for as long as it lives.
        environment_.set("XDG_CONFIG_HOME", home_ + "/.config");
        // git reads the user's configuration (~/.gitconfig and the ignore file
        // it names) from HOME: the demo's, never the caller's. The safety
        // gate fixes its home at its first use for the process: fixed here
        // first, it never names a demo home that goes away.
        SafetyGuard::homeDirectory();
        environment_.set("HOME", home_);
        // Its Flatpak installations and its data, cache and state folders are
        // the demo's too, whatever the caller's environment names (its own
        // ~/.local/share included); the machine's Flatpak installation is an
        // empty stand-in.
        environment_.set("XDG_DATA_HOME", home_ + "/.local/share")
            .set("XDG_CACHE_HOME", home_ + "/.cache")
            .set("XDG_STATE_HOME", home_ + "/.local/state")
            .set("FLATPAK_SYSTEM_DIR", home_ + "/.demo-system/var/lib/flatpak")
            .unset("FLATPAK_USER_DIR");
        // Not InspectionCommand: its file-size limit is below the home's
        // largest files. Not QProcess either: it starts its child with a
        // vfork-style clone, whose child runs ThreadSanitizer's fork handling
        // on the starting thread's own state, so that under the sanitizer
        // every lock that thread takes afterwards goes unseen (and the read
        // pool's shutdown at exit was reported as a race).
        platform::SpawnOptions options;
        options.executable = "/bin/bash";
        options.arguments = {scriptPath()};
        if (shape == Shape::large) options.arguments.push_back("--large");
        if (shape == Shape::pythonToday) options.arguments.push_back("--python-today");
        options.arguments.push_back(home_);
        options.stderrPath = folder_.path() + "/demo-home.err";
        platform::ChildProcess script = platform::ChildProcess::spawn(options);
        const std::optional<platform::ExitStatus> status =
            script.waitFor(tidvane::test::scaled(std::chrono::minutes(2)));
        if (!status || !status->exited || status->code != 0) {
            std::ifstream text(*options.stderrPath);
            throw std::runtime_error("scripts/demo-home falhou: " +
                                     std::string(std::istreambuf_iterator<char>(text), {}));
        }  // a script still running is killed and reaped with `script`
        platform::UserDefaults::setStandard(defaults_);

        context_.defaults = defaults_;
        context_.home = home_;
        context_.now = &demoNow;
        context_.applicationSupport = folder_.makeDir("data/Tidvane");
        context_.temporaryRoot = folder_.makeDir("tmp");
        context_.fullDiskAccess = [] { return true; };
        context_.captureUsage = [] {
            FileUsageSnapshot none;
            none.capturedAt = platform::now();
            none.processArguments.emplace();
            return none;
        };
        context_.trash = std::make_shared<const platform::Trash>(trashRoot(), std::vector<std::string>{});
        context_.workspace = workspace_;
        context_.applicationFolders = {home_ + "/Applications"};
        context_.startupFolders =
            std::make_shared<const platform::StartupFolders>(startupFoldersIn(home_, home_ + "/.demo-system"));
        context_.analysisEngine = storageAnalysisEngine([home = home_] {
            AnalysisHooks hooks = AnalysisHooks::standard(home);
            hooks.captureUsage = [](const ScanControl&) {
                // No process runs, so no Jupyter kernel either.
                FileUsageSnapshot none;
                none.processArguments.emplace();
                return none;
            };
            hooks.dockerInspection = nullptr;
            hooks.runtimeInspection = nullptr;
            hooks.simulatorDeviceList = nullptr;
            hooks.cloneRoot = std::nullopt;
            hooks.perUserTemporaryFolder = std::nullopt;
            return hooks;
        });
    }

    ~DemoHome() {
        guardian_.reset();
        scanner_.reset();
        monitor_.reset();
    }
    DemoHome(const DemoHome&) = delete;
    DemoHome& operator=(const DemoHome&) = delete;

    // The generated home folder, and a path inside it ("Downloads/x" → "<home>/Downloads/x").
    const std::string& home() const { return home_; }
    std::string path(const std::string& relative) const { return home_ + "/" + relative; }
    // The home's freedesktop Trash (its files/ is "the user's Trash").
    std::string trashRoot() const { return home_ + "/.local/share/Trash"; }

    // The scanner's context as it will be built; change it before the first scanner().
    ScannerContext& context() { return context_; }
    // The in-memory defaults of the services and the cleanup preferences.
    platform::UserDefaults& defaults() { return *defaults_; }
    // What the services asked the desktop to open.
    const RecordingWorkspaceOpener& workspace() const { return *workspace_; }

    // The one scanner service over the demo home, made on first use.
    DiskScannerService& scanner() {
        if (!scanner_) scanner_ = std::make_unique<DiskScannerService>(context_);
        return *scanner_;
    }
    // The system monitor, reading this machine; it samples only when asked.
    SystemMonitorService& monitor() {
        if (!monitor_) {
            SystemMonitorService::Options options;
            options.interval = std::chrono::hours(1);
            monitor_ = std::make_unique<SystemMonitorService>(options);
        }
        return *monitor_;
    }
    // The storage guardian over scanner() and monitor(); not started.
    StorageGuardian& guardian() {
        if (!guardian_) {
            StorageGuardian::Seams seams;
            seams.defaults = defaults_;
            seams.now = &demoNow;
            seams.notifications = std::make_shared<SilentNotifications>();
            seams.loginItem = std::make_shared<NoLoginItem>();
            seams.isPackagedApp = [] { return false; };
            guardian_ = std::make_unique<StorageGuardian>(&scanner(), &monitor(), seams);
        }
        return *guardian_;
    }

    // What the screens' analyse buttons do: a fresh analysis, then a quiet
    // Trash listing, each awaited. Blocks (a few seconds).
    void analyze() {
        QCoro::waitFor(scanner().analyzeStorage(false));
        QCoro::waitFor(scanner().scanTrash(true));
    }

private:
    class SilentNotifications final : public NotificationCenter {
    public:
        void post(const std::string&, const std::string&) override {}
        void requestAuthorization(std::function<void(bool)> answer) override { answer(true); }
    };
    class NoLoginItem final : public LoginItem {
    public:
        bool isEnabled() const override { return enabled_; }
        void setEnabled(bool enabled) override { enabled_ = enabled; }

    private:
        bool enabled_ = false;
    };

    static std::string scriptPath() { return std::string(TIDVANE_SOURCE_DIR) + "/scripts/demo-home"; }

    TempDir folder_;
    ScopedEnv environment_;
    std::string home_;
    std::shared_ptr<platform::UserDefaults> defaults_ = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<RecordingWorkspaceOpener> workspace_ = std::make_shared<RecordingWorkspaceOpener>();
    ScannerContext context_;
    std::unique_ptr<SystemMonitorService> monitor_;
    std::unique_ptr<DiskScannerService> scanner_;
    std::unique_ptr<StorageGuardian> guardian_;
};

}  // namespace tidvane::test
