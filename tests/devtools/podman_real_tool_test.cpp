// Podman itself as the judge of its store: images imported from tarballs the
// test makes (no network), in a store of the test's own that a storage.conf
// named by CONTAINERS_STORAGE_CONF moves there. What the analysis offers is
// what `podman image prune -f` then frees, and nothing else goes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "devtools/device_removal.h"
#include "devtools/podman_tool.h"
#include "platform/pidfd.h"
#include "platform/system_tools.h"
#include "support/archive_builder.h"
#include "support/du_bytes.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

class PodmanRealToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.unset("XDG_CONFIG_HOME").unset("XDG_DATA_HOME").set("HOME", home_);
        // A store of the test's own, with the driver that needs no kernel
        // module nor privilege, for root and for an ordinary user alike.
        // Root's store is its graphroot, an ordinary user's its rootless path.
        std::ofstream(conf_) << "[storage]\ndriver = \"vfs\"\ngraphroot = \"" << store_
                             << "\"\nrootless_storage_path = \"" << store_ << "\"\nrunroot = \""
                             << dir_.makeDir("run") << "\"\n";
        env_.set("CONTAINERS_STORAGE_CONF", conf_);
        // An ordinary user's podman leaves a process holding its user
        // namespace, its pid in the runtime folder: ours, ended in TearDown.
        env_.set("XDG_RUNTIME_DIR", runtime_);
        ::chmod(runtime_.c_str(), 0700);
        podman_ = platform::SystemTools::current().podman;
        if (::access(podman_.c_str(), X_OK) != 0) GTEST_SKIP() << "podman is not installed at " << podman_;
        const auto images = podman({"images", "--quiet"});
        if (images.exitCode != 0) {
            GTEST_SKIP() << "podman cannot keep a store here (" << images.error << ")";
        }
    }

    void TearDown() override {
        const std::string pause = test::readFile(runtime_ + "/libpod/tmp/pause.pid");
        if (pause.empty()) return;
        const int pid = std::stoi(pause);
        const int pidfd = platform::pidfdOpen(pid);
        if (pidfd < 0) return;  // ended already
        // Read once the pidfd holds it: still podman's, never a later owner of the pid.
        if (test::readFile("/proc/" + std::to_string(pid) + "/comm").starts_with("podman")) {
            platform::pidfdSendSignal(pidfd, SIGKILL);
        }
        ::close(pidfd);
    }

    InspectionCommandResult podman(const std::vector<std::string>& arguments) {
        return DeviceRemoval::system(podman_, arguments, 60);
    }

    // An image of one layer holding `content`, imported under `name`; its id.
    std::string import(const std::string& name, const std::string& content) {
        const std::string tarball = test::ArchiveBuilder(test::ArchiveBuilder::Format::tarGz)
                                        .folder("etc")
                                        .file("etc/data.bin", content)
                                        .write(dir_ / ("image-" + std::to_string(++imported_) + ".tar.gz"));
        const auto imported = podman({"import", "--quiet", tarball, name});
        EXPECT_EQ(imported.exitCode, 0) << "[" << imported.error << "][" << imported.output << "]";
        std::string id = imported.output.substr(0, imported.output.find('\n'));
        if (id.starts_with("sha256:")) id = id.substr(7);
        return id;
    }

    // The ids of every image Podman lists, dangling ones included.
    std::vector<std::string> listedImages() {
        const auto listed = podman({"images", "--all", "--no-trunc", "--quiet"});
        EXPECT_EQ(listed.exitCode, 0) << listed.error;
        std::vector<std::string> ids;
        for (std::size_t at = 0; at < listed.output.size();) {
            const auto end = listed.output.find('\n', at);
            std::string id = listed.output.substr(at, end - at);
            if (id.starts_with("sha256:")) id = id.substr(7);
            if (!id.empty()) ids.push_back(id);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
    std::string home_ = dir_.makeDir("home");
    std::string store_ = dir_ / "disk/podman";
    std::string conf_ = dir_.makeDir("etc") + "/storage.conf";
    std::string runtime_ = dir_.makeDir("runtime");
    std::string podman_;
    int imported_ = 0;
};

// Where the store is, as Podman itself says for the user the app runs as.
TEST_F(PodmanRealToolTest, TheStoreIsWherePodmanSaysForAnOrdinaryUser) {
    if (::geteuid() == 0) GTEST_SKIP() << "root's store follows another rule; the app runs as its user";
    struct Case {
        const char* situation;
        std::string named;  // the file CONTAINERS_STORAGE_CONF names; empty: no variable
        std::string own;    // the user's own storage.conf; empty: none
    };
    const std::string root = "graphroot = \"" + dir_.path() + "/root-store\"\n";
    const std::string rootless = "rootless_storage_path = \"" + dir_.path() + "/rootless-store\"\n";
    const std::string own = "graphroot = \"" + dir_.path() + "/own-store\"\n";
    const Case cases[] = {
        {"the variable's rootless path", root + rootless, own},
        {"the variable's graphroot is root's, and the user's file is not read", root, own},
        {"the user's graphroot before its rootless path", "", own + rootless},
        {"the user's rootless path", "", rootless},
        {"no file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        fs::remove_all(home_ + "/.config");
        if (c.named.empty()) {
            env_.unset("CONTAINERS_STORAGE_CONF");
        } else {
            std::ofstream(conf_) << "[storage]\ndriver = \"vfs\"\n" << c.named;
            env_.set("CONTAINERS_STORAGE_CONF", conf_);
        }
        if (!c.own.empty()) {
            fs::create_directories(home_ + "/.config/containers");
            std::ofstream(home_ + "/.config/containers/storage.conf") << "[storage]\ndriver = \"vfs\"\n" << c.own;
        }
        const auto info = podman({"info", "--format", "{{.Store.GraphRoot}}"});
        ASSERT_EQ(info.exitCode, 0) << info.error;
        EXPECT_EQ(PodmanTool::storagePath(home_), info.output.substr(0, info.output.find('\n')));
    }
}

TEST_F(PodmanRealToolTest, TheOfferIsWhatThePruneFreesInAStoreMovedByTheVariable) {
    EXPECT_EQ(PodmanTool::storagePath(home_), store_);
    const std::string kept = import("localhost/kept:1", std::string(300'000, 'k'));
    // Tagged again onto another image, the first one under the name dangles.
    const std::string dangling = import("localhost/app:1", std::string(500'000, 'd'));
    const std::string current = import("localhost/app:1", std::string(200'000, 'c'));
    std::vector<std::string> before{kept, dangling, current};
    std::sort(before.begin(), before.end());
    ASSERT_EQ(listedImages(), before);

    const auto parts = PodmanTool::prunableParts(store_);
    ASSERT_TRUE(parts.has_value());
    ASSERT_FALSE(parts->empty());
    std::int64_t offered = 0;
    for (const auto& part : *parts) {
        ASSERT_TRUE(fs::exists(part)) << part;
        offered += test::duBytes(part).value_or(-1);
    }

    // Podman's listings lose the pruned entries too: the blocks a rewritten
    // listing gains or loses are its bookkeeping, no part of what was offered.
    const auto store = [&] {
        std::int64_t bytes = test::duBytes(store_).value_or(-1'000'000'000);
        for (const char* listing : {"vfs-images/images.json", "vfs-layers/layers.json"}) {
            bytes -= test::duBytes(store_ + "/" + listing).value_or(1'000'000'000);
        }
        return bytes;
    };
    const std::int64_t storeBefore = store();
    const auto pruned = podman({"image", "prune", "-f"});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.error;
    const std::int64_t storeAfter = store();
    // Podman took the dangling image alone, and every part offered with it.
    std::vector<std::string> after{kept, current};
    std::sort(after.begin(), after.end());
    EXPECT_EQ(listedImages(), after);
    for (const auto& part : *parts) EXPECT_FALSE(fs::exists(part)) << part;
    EXPECT_EQ(offered, storeBefore - storeAfter);
    // Nothing dangles now: nothing is offered.
    EXPECT_EQ(PodmanTool::prunableParts(store_), std::vector<std::string>{});
}

TEST_F(PodmanRealToolTest, TheAppsPruneTellsWhatPodmanFreed) {
    import("localhost/app:1", std::string(400'000, 'd'));
    import("localhost/app:1", std::string(100'000, 'c'));
    const auto parts = PodmanTool::prunableParts(store_);
    ASSERT_TRUE(parts.has_value());
    std::int64_t offered = 0;
    for (const auto& part : *parts) offered += test::duBytes(part).value_or(-1);
    const auto removal =
        PodmanTool::pruneImages(store_, home_, [](const std::string& folder) { return test::duBytes(folder).value_or(0); });
    // What the store lost, its listings' rewrite included (a block at most each).
    EXPECT_GE(removal.freedBytes, offered - 8192);
    EXPECT_LE(removal.freedBytes, offered + 8192);
    EXPECT_EQ(listedImages().size(), 1U);
}

}  // namespace
}  // namespace tidvane
