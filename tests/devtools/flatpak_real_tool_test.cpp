// Flatpak itself as the judge of an installation: a repository the test
// builds (flatpak build-init, build-finish, build-export, no network), an app
// and runtimes installed from it into the user's installation of a home of
// the test's own. What we say is installed, unused or left behind is what the
// flatpak command then lists, and what we remove through it is gone from its
// lists.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devtools/device_removal.h"
#include "devtools/flatpak_tool.h"
#include "inspection/inspection_command.h"
#include "model/formatting.h"
#include "platform/desktop/app_item_rules.h"
#include "platform/desktop/app_roots.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/desktop/flatpak_runtimes.h"
#include "platform/file_ops.h"
#include "platform/spawn.h"
#include "platform/system_tools.h"
#include "support/du_bytes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kApp = "org.tidvane.Viewer";
constexpr const char* kPlatform = "org.tidvane.Platform";
constexpr const char* kPinned = "org.tidvane.Tools";
constexpr const char* kGlDriver = "org.tidvane.Platform.GL.default";
constexpr const char* kOld = "org.tidvane.Old";
constexpr const char* kLater = "org.tidvane.Later";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) found.push_back(std::move(line));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::sort(found.begin(), found.end());
    return found;
}

class FlatpakRealToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        flatpak_ = platform::SystemTools::current().flatpak;
        if (::access(flatpak_.c_str(), X_OK) != 0) GTEST_SKIP() << "flatpak is not installed at " << flatpak_;
        // The user's installation in the test's home; no system installation
        // nor installations.d of the machine's.
        env_.set("HOME", home_)
            .set("XDG_DATA_HOME", home_ + "/.local/share")
            .set("XDG_CONFIG_HOME", home_ + "/.config")
            .set("XDG_CACHE_HOME", home_ + "/.cache")
            .set("FLATPAK_SYSTEM_DIR", dir_.makeDir("system-flatpak"))
            .set("FLATPAK_CONFIG_DIR", dir_.makeDir("etc-flatpak"))
            .unset("FLATPAK_USER_DIR")
            // Throwaway repositories: no file system sync after each write,
            // which on a busy disk takes seconds per command.
            .set("OSTREE_SUPPRESS_SYNCFS", "1");
        tools_ = platform::SystemTools::current();
        tools_.flatpakSystemInstallation = dir_ / "system-flatpak";
        tools_.flatpakInstallationsConfig = dir_ / "etc-flatpak/installations.d";
        scopedTools_.emplace(tools_);
        // An app's installation asks the system bus about parental controls
        // (root is spared); a bus of the test's own, where no such service
        // runs, stands in for one the sandbox may lack.
        if (::getuid() != 0) {
            if (::access("/usr/bin/dbus-daemon", X_OK) != 0) {
                GTEST_SKIP() << "an ordinary user's flatpak install needs a system bus, and dbus-daemon is missing";
            }
            const std::string socket = dir_ / "bus";
            bus_.emplace(platform::ChildProcess::spawn({.executable = "/usr/bin/dbus-daemon",
                                                         .arguments = {"--session", "--nofork", "--nopidfile",
                                                                       "--address=unix:path=" + socket},
                                                         .environment = std::nullopt,
                                                         .stdoutPath = std::nullopt,
                                                         .stderrPath = dir_ / "bus.log"}));
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(fs::exists(socket)) << "the test's bus did not start";
            env_.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket);
        }
        const auto arch = flatpak({"--default-arch"});
        if (arch.exitCode != 0) GTEST_SKIP() << "flatpak cannot run here: " << arch.error;
        arch_ = lines(arch.output).empty() ? "" : lines(arch.output).front();
        buildRepository();
        ASSERT_EQ(flatpak({"--user", "remote-add", "--no-gpg-verify", "tidvane", "file://" + repo_}).exitCode, 0);
        withoutFsync(home_ + "/.local/share/flatpak/repo");
        // The app brings its runtime along; a runtime installed by itself is pinned.
        const auto app = flatpak({"--user", "install", "--noninteractive", "-y", "tidvane", kApp});
        ASSERT_EQ(app.exitCode, 0) << app.error;
        const auto pinned = flatpak({"--user", "install", "--noninteractive", "-y", "tidvane", kPinned});
        ASSERT_EQ(pinned.exitCode, 0) << pinned.error;
    }

    void TearDown() override {
        if (bus_) {
            bus_->signal(SIGTERM);
            bus_->waitFor(5s);
        }
    }

    InspectionCommandResult flatpak(const std::vector<std::string>& arguments, const platform::Environment& setting = {}) {
        return InspectionCommand::run(flatpak_, arguments, 60, nullptr, {}, setting);
    }

    // The repository of a throwaway installation writes without syncing each object.
    static void withoutFsync(const std::string& repository) {
        const std::string config = repository + "/config";
        std::ifstream in(config);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto core = text.find("[core]\n");
        ASSERT_NE(core, std::string::npos) << config;
        text.insert(core + 7, "fsync=false\n");
        std::ofstream(config) << text;
    }

    // A runtime made by hand, as Flatpak's own tests make one: its metadata
    // (`more` added to it) and files, exported as a runtime (it is its own SDK).
    void exportRuntime(const std::string& id, const std::string& branch = "1", const std::string& more = {}) {
        const std::string folder = dir_.makeDir("build/" + id + "-" + branch);
        std::ofstream(folder + "/metadata")
            << "[Runtime]\nname=" << id << "\nruntime=" << id << "/" << arch_ << "/" << branch
            << "\nsdk=" << id << "/" << arch_ << "/" << branch << "\n"
            << more;
        fs::create_directories(folder + "/files/bin");
        std::ofstream(folder + "/files/bin/tool") << std::string(20'000, 'r');
        fs::create_directories(folder + "/usr");
        const auto exported =
            flatpak({"build-export", "--disable-sandbox", "--runtime", repo_, folder, branch});
        ASSERT_EQ(exported.exitCode, 0) << exported.error;
    }

    void buildRepository() {
        repo_ = dir_ / "repo";
        exportRuntime(kPlatform);
        exportRuntime(kPinned);
        // Another branch of the platform, which loads GL drivers of its own
        // branch, as org.freedesktop.Platform does; an older runtime; one
        // installed only after the review.
        exportRuntime(kPlatform, "2",
                      std::string("\n[Extension ") + kPlatform +
                          ".GL]\ndirectory=lib/GL\nversions=2\nsubdirectories=true\n");
        exportRuntime(kGlDriver, "2");
        exportRuntime(kOld);
        exportRuntime(kLater);
        // build-init wants the SDK installed: a builder's installation of its own.
        const platform::Environment builder{{"FLATPAK_USER_DIR", dir_.makeDir("builder")}};
        ASSERT_EQ(flatpak({"--user", "remote-add", "--no-gpg-verify", "tidvane", "file://" + repo_}, builder).exitCode, 0);
        withoutFsync(dir_ / "builder/repo");
        const auto sdk = flatpak(
            {"--user", "install", "--noninteractive", "-y", "tidvane", ref("runtime", kPlatform)}, builder);
        ASSERT_EQ(sdk.exitCode, 0) << sdk.error;
        const std::string app = dir_ / "build/app";
        const auto init = flatpak({"build-init", app, kApp, kPlatform, kPlatform, "1"}, builder);
        ASSERT_EQ(init.exitCode, 0) << init.error;
        fs::create_directories(app + "/files/bin");
        std::ofstream(app + "/files/bin/viewer") << "#!/bin/sh\necho viewer\n";
        fs::permissions(app + "/files/bin/viewer", fs::perms::owner_all, fs::perm_options::add);
        const auto finish = flatpak({"build-finish", "--command=viewer", app}, builder);
        ASSERT_EQ(finish.exitCode, 0) << finish.error;
        const auto exported = flatpak({"build-export", "--disable-sandbox", repo_, app, "1"}, builder);
        ASSERT_EQ(exported.exitCode, 0) << exported.error;
    }

    // What flatpak lists of the user's installation: "app" or "runtime" refs.
    std::vector<std::string> listed(const std::string& kind) {
        const auto list = flatpak({"--user", "list", "--" + kind, "--columns=ref"});
        EXPECT_EQ(list.exitCode, 0) << list.error;
        return lines(list.output);
    }

    std::string ref(const std::string& kind, const std::string& id, const std::string& branch = "1") const {
        return kind + "/" + id + "/" + arch_ + "/" + branch;
    }

    // Installs runtimes as a user does by hand, without the pin flatpak then
    // puts on them, so that `flatpak uninstall --unused` could take them.
    void installUnpinned(const std::vector<std::string>& refs) {
        std::vector<std::string> arguments{"--user", "install",      "--noninteractive",
                                           "-y",     "--no-related", "tidvane"};
        arguments.insert(arguments.end(), refs.begin(), refs.end());
        const auto installed = flatpak(arguments);
        ASSERT_EQ(installed.exitCode, 0) << installed.error;
        for (const auto& each : refs) {
            const auto unpinned = flatpak({"--user", "pin", "--remove", each});
            ASSERT_EQ(unpinned.exitCode, 0) << unpinned.error;
        }
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
    std::string home_ = dir_.makeDir("home");
    std::string flatpak_;
    std::string arch_;
    std::string repo_;
    platform::SystemTools tools_;
    std::optional<platform::ScopedSystemTools> scopedTools_;
    std::optional<platform::ChildProcess> bus_;
};

TEST_F(FlatpakRealToolTest, InstalledUnusedAndLeftBehindAreWhatFlatpakLists) {
    const auto roots = platform::LinuxAppRoots::forHome(home_);
    const platform::FlatpakInstallation user{.path = roots.userFlatpak(), .scope = platform::FlatpakScope::user};
    const std::string data = roots.flatpakData() + "/" + kApp;
    fs::create_directories(data + "/config");
    std::ofstream(data + "/config/settings.ini") << "[viewer]\nzoom=2\n";

    // Installed: the app as flatpak lists it, its runtime used, the pinned
    // runtime kept, its data its own.
    ASSERT_EQ(listed("app"), (std::vector<std::string>{std::string(kApp) + "/" + arch_ + "/1"}));
    const auto apps = platform::readFlatpakApps(user);
    ASSERT_EQ(apps.size(), 1U);
    EXPECT_EQ(apps.front().identifier, kApp);
    EXPECT_EQ(apps.front().ref, ref("app", kApp));
    EXPECT_EQ(apps.front().runtime, std::string(kPlatform) + "/" + arch_ + "/1");
    EXPECT_TRUE(platform::unusedFlatpakRuntimes(user, roots).empty());
    EXPECT_FALSE(platform::flatpakDataVerdict(kApp, {}, roots).own);
    // Flatpak agrees: nothing of it is unused.
    const auto runtimes = listed("runtime");
    ASSERT_EQ(flatpak({"--user", "uninstall", "--unused", "--noninteractive", "-y"}).exitCode, 0);
    EXPECT_EQ(listed("runtime"), runtimes);

    // Uninstalled through flatpak by the app: gone from its list, its data left behind.
    const auto identity = FileIdentity::read(apps.front().deployment);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(FlatpakTool::uninstall(apps.front().deployment, apps.front().ref, false, *identity, roots),
              FlatpakTool::uninstalledText);
    EXPECT_TRUE(listed("app").empty());
    EXPECT_TRUE(platform::readFlatpakApps(user).empty());
    EXPECT_TRUE(platform::flatpakDataVerdict(kApp, {}, roots).own);

    // The runtime only the app used is unused now; the pinned one is not.
    const auto unused = platform::unusedFlatpakRuntimes(user, roots);
    ASSERT_EQ(unused.size(), 1U);
    EXPECT_EQ(unused.front().ref, ref("runtime", kPlatform));
    const auto removed = FlatpakTool::removeUnusedRuntimes(
        user.path, {unused.front().ref}, roots, [](const std::string& folder) { return test::duBytes(folder).value_or(0); });
    EXPECT_GT(removed.freedBytes, 0);
    EXPECT_EQ(listed("runtime"), (std::vector<std::string>{std::string(kPinned) + "/" + arch_ + "/1"}));
    EXPECT_TRUE(platform::unusedFlatpakRuntimes(user, roots).empty());
}

// What the review shows of an installation's unused runtimes: each with the
// extensions listed beside it.
std::vector<std::string> reviewedRefs(const std::vector<platform::FlatpakRuntime>& unused) {
    std::vector<std::string> refs;
    for (const auto& runtime : unused) {
        refs.push_back(runtime.ref);
        for (const auto& extension : runtime.extensions) refs.push_back(extension.ref);
    }
    return refs;
}

// `flatpak uninstall --unused` would also take the GL drivers of an unused
// branch, and whatever became unused after the review: only the refs the
// review showed go, each named in the outcome with the space it took, and a
// reviewed one that stays is named as staying.
TEST_F(FlatpakRealToolTest, OnlyTheReviewedRuntimesAndTheirExtensionsGo) {
    const auto roots = platform::LinuxAppRoots::forHome(home_);
    const platform::FlatpakInstallation user{.path = roots.userFlatpak(),
                                             .scope = platform::FlatpakScope::user};
    installUnpinned({ref("runtime", kPlatform, "2"), ref("runtime", kGlDriver, "2"), ref("runtime", kOld)});

    const auto unused = platform::unusedFlatpakRuntimes(user, roots);
    const auto reviewed = reviewedRefs(unused);
    EXPECT_EQ(reviewed, (std::vector<std::string>{ref("runtime", kOld), ref("runtime", kPlatform, "2"),
                                                  ref("runtime", kGlDriver, "2")}))
        << "the GL drivers only the unused branch loads, beside it";
    std::map<std::string, std::int64_t> sizes;
    for (const auto& each : reviewed) sizes[each] = test::duBytes(user.path + "/" + each).value_or(-1);

    // Since the review: another runtime became unused, and the old one was pinned.
    installUnpinned({ref("runtime", kLater)});
    ASSERT_EQ(flatpak({"--user", "pin", ref("runtime", kOld)}).exitCode, 0);

    const auto removed = FlatpakTool::removeUnusedRuntimes(
        user.path, reviewed, roots,
        [](const std::string& folder) { return test::duBytes(folder).value_or(0); });
    EXPECT_EQ(listed("runtime"),
              (std::vector<std::string>{
                  std::string(kLater) + "/" + arch_ + "/1", std::string(kOld) + "/" + arch_ + "/1",
                  std::string(kPlatform) + "/" + arch_ + "/1", std::string(kPinned) + "/" + arch_ + "/1"}))
        << "nothing but the reviewed platform branch and its GL drivers went";
    const std::int64_t platformBytes = sizes[ref("runtime", kPlatform, "2")];
    const std::int64_t driverBytes = sizes[ref("runtime", kGlDriver, "2")];
    EXPECT_EQ(removed.freedBytes, platformBytes + driverBytes);
    EXPECT_EQ(removed.message, "Removidos pelo Flatpak: " + std::string(kPlatform) + " 2 (" +
                                   ByteFormatter::string(platformBytes) + "), " + kGlDriver + " 2 (" +
                                   ByteFormatter::string(driverBytes) + "); " +
                                   ByteFormatter::string(platformBytes + driverBytes) +
                                   " liberados, sem passar pela Lixeira. Continuam instalados: " + kOld +
                                   " 1.");
}

}  // namespace
}  // namespace tidvane
