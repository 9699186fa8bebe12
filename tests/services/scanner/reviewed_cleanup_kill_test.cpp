// A reviewed cleanup killed in the middle of a big run: the process that runs
// it is this test program started again, told by its environment to run only
// the cleanup, and killed with SIGKILL once some items are gone. Afterwards
// nothing outside the selection may have changed, every selected item is
// either where it was or whole in the Trash, and a fresh service reads the
// stored records as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "platform/spawn.h"
#include "platform/trash.h"
#include "platform/user_defaults.h"
#include "platform/worker_pool.h"
#include "platform/uuid.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildRoot = "TIDVANE_CLEANUP_CHILD_ROOT";
constexpr const char* kChildMode = "TIDVANE_CLEANUP_CHILD_MODE";
constexpr const char* kChildDiesAside = "TIDVANE_CLEANUP_CHILD_DIES_ASIDE";

using test::readFile;

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Everything under `root` but the selected items (and what lies in them):
// kind, identity, size, modification time and, for files, the content.
std::map<std::string, std::string> manifest(const std::string& root, const std::set<std::string>& selected) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        if (selected.contains(path)) {
            std::error_code error;
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        std::ostringstream line;
        line << info.st_mode << ' ' << info.st_dev << ':' << info.st_ino;
        // A folder changes when a selected item leaves it; a file must not.
        if (!S_ISDIR(info.st_mode)) {
            line << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec;
        }
        if (S_ISREG(info.st_mode)) line << ' ' << readFile(path);
        entries[path] = line.str();
    }
    return entries;
}

// Not a test of its own: the body of the child process the test below
// starts (with --gtest_also_run_disabled_tests and the root in its
// environment). It runs one cleanup of the listed selection on the test's
// home and stores its records where the parent's service does.
TEST(ReviewedCleanupKillChild, DISABLED_RunsTheCleanupOfTheListedSelection) {
    const char* rootVariable = std::getenv(kChildRoot);
    if (rootVariable == nullptr) GTEST_SKIP() << "only as the child of the kill test";
    const std::string root = rootVariable;
    const RemovalMode mode = std::string(std::getenv(kChildMode)) == "trash" ? RemovalMode::trash
                                                                                 : RemovalMode::permanent;
    auto defaults = std::make_shared<platform::JsonFileUserDefaults>(root + "/defaults.json");
    platform::UserDefaults::setStandard(defaults);
    const auto nothingInUse = [] {
        FileUsageSnapshot usage;
        usage.capturedAt = platform::now();
        return usage;
    };

    ScannerContext context;
    context.home = root + "/home";
    context.defaults = defaults;
    context.applicationSupport = root + "/support";
    context.temporaryRoot = root + "/private";
    context.fullDiskAccess = [] { return true; };
    context.captureUsage = nothingInUse;
    context.now = test::fixedNow;  // the clock the parent's files were aged by
    if (std::getenv(kChildDiesAside) != nullptr) {
        // Dies as a removal does when killed between putting the item aside
        // under its private name and deleting it.
        context.removeReviewedItem = [](const std::string& path, RemovalMode, const std::optional<FileIdentity>&,
                                        const std::optional<FileUsageSnapshot>&, const std::function<void()>&,
                                        const SafetyGuard::RemovalContext&) -> std::optional<std::string> {
            const fs::path item(path);
            fs::rename(item, item.parent_path() / (".tidvane-removing-" + platform::Uuid().text()));
            ::raise(SIGKILL);
            return std::nullopt;
        };
    }
    DiskScannerService service(context);

    std::vector<StorageFinding> findings;
    std::set<std::string> selection;
    for (const auto& path : readLines(root + "/selection.txt")) {
        findings.push_back(test::ReviewedCleanupTest::finding(path));
        selection.insert(path);
    }
    const auto outcome = QCoro::waitFor(service.performReviewedCleanup(
        {.title = "Limpeza grande", .target = CleanupRequest::Files{std::move(findings)}}, selection, mode));
    std::cerr << "finished with " << outcome.rows.size() << " rows\n";
}

class ReviewedCleanupKillTest : public test::ReviewedCleanupTest {
protected:
    ReviewedCleanupKillTest() {
        store = std::make_shared<platform::JsonFileUserDefaults>(files_ / "defaults.json");
        context.defaults = store;
        context.applicationSupport = files_ / "support";
        context.temporaryRoot = files_ / "private";
    }

    // Selected files and folders, each beside an unselected sibling, spread
    // over folders of a hundred, plus an untouched project tree.
    std::vector<std::string> makeBigTree(const std::string& tag, std::size_t count) {
        std::vector<std::string> selected;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string folder = "Caches/" + tag + "/g" + std::to_string(i / 100) + "/";
            homeFile(folder + "keep" + std::to_string(i) + ".txt", "keep " + std::to_string(i));
            if (i % 4 == 3) {
                for (int j = 0; j < 3; ++j) {
                    homeFile(folder + "s" + std::to_string(i) + ".d/part" + std::to_string(j), "part");
                }
                selected.push_back(home(folder + "s" + std::to_string(i) + ".d"));
            } else {
                selected.push_back(homeFile(folder + "s" + std::to_string(i) + ".bin", std::to_string(i)));
            }
        }
        for (int i = 0; i < 50; ++i) homeFile("Projects/app/src/file" + std::to_string(i) + ".c", "int x;");
        return selected;
    }

    // This program again, running only the child cleanup of selection.txt.
    platform::ChildProcess startChild(const std::string& tag, platform::SpawnOptions& options,
                                      bool diesAside = false) {
        {
            std::ofstream list(files_ / "selection.txt");
            for (const auto& path : selection) list << path << '\n';
        }
        options.executable = fs::read_symlink("/proc/self/exe").string();
        options.arguments = {"--gtest_filter=ReviewedCleanupKillChild.*", "--gtest_also_run_disabled_tests"};
        options.environment = platform::currentEnvironment();
        (*options.environment)[kChildRoot] = files_.path();
        (*options.environment)[kChildMode] = tag;
        if (diesAside) (*options.environment)[kChildDiesAside] = "1";
        // The child's private root is made under TMPDIR: what the kill leaves there goes with files_.
        (*options.environment)["TMPDIR"] = files_.makeDir("tmp");
        options.stderrPath = files_ / ("child-" + tag + ".err");
        options.stdoutPath = files_ / ("child-" + tag + ".out");
        options.ownProcessGroup = true;  // its read workers die with it
        return platform::ChildProcess::spawn(options);
    }

    // The entries of `folder` under the private name of a removal in progress.
    static std::vector<std::string> asideEntries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".tidvane-removing-")) names.push_back(name);
        }
        return names;
    }

    std::shared_ptr<platform::JsonFileUserDefaults> store;
    std::vector<std::string> selection;
};

TEST_F(ReviewedCleanupKillTest, KilledMidRunTouchesNothingElseAndTheRecordsStayReadable) {
    for (const RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        const std::string tag(rawValue(mode));
        SCOPED_TRACE(tag);
        // An earlier cleanup whose records the killed run must leave as they are.
        const auto earlier = homeFile("Caches/earlier-" + tag + ".bin", "e");
        {
            auto service = makeService();
            const auto outcome = QCoro::waitFor(
                service->performReviewedCleanup(filesRequest({finding(earlier)}), {earlier}, RemovalMode::trash));
            ASSERT_TRUE(outcome.rows.at(0).success) << outcome.rows.at(0).message;
        }
        auto before = makeService();
        const auto activities = before->cleanupActivities();
        const auto receipts = before->lastTrashReceipts();
        const auto restorable = before->restorableActivityID();
        ASSERT_TRUE(restorable.has_value());
        before.reset();

        const auto selected = makeBigTree(tag, 2400);
        const std::set<std::string> selectedSet(selected.begin(), selected.end());
        std::map<std::string, std::optional<FileIdentity>> identities;
        for (const auto& path : selected) identities[path] = FileIdentity::read(path);
        const auto untouched = manifest(home(), selectedSet);
        const auto trashedBefore = platform::Trash().list().size();
        selection = selected;
        platform::SpawnOptions options;
        auto child = startChild(tag, options);

        // Kill it once the sixty-first item has left, whatever it does then.
        const std::string sentinel = selected.at(60);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (fs::exists(fs::symlink_status(sentinel)) && std::chrono::steady_clock::now() < deadline) {
            if (child.waitFor(std::chrono::milliseconds(0))) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        child.signal(SIGKILL);
        const auto status = child.wait();
        ASSERT_EQ(status.signal, SIGKILL) << readFile(*options.stdoutPath) << readFile(*options.stderrPath);
        ASSERT_TRUE(fs::exists(selected.back())) << "the run ended before it was killed";

        // Each selected item is where it was, the very same object, or in the
        // Trash under an info file that names where it came from.
        std::map<std::string, std::string> trashedFrom;
        const auto listed = platform::Trash().list();
        for (const auto& item : listed) trashedFrom[item.originalPath] = item.trashedPath;
        std::size_t gone = 0;
        for (const auto& path : selected) {
            if (fs::exists(fs::symlink_status(path))) {
                EXPECT_EQ(FileIdentity::read(path), identities[path]) << path;
                continue;
            }
            ++gone;
            if (mode == RemovalMode::trash) {
                ASSERT_TRUE(trashedFrom.contains(path)) << path;
                EXPECT_EQ(FileIdentity::read(trashedFrom[path]), identities[path]) << path;
            }
        }
        // The items before the sixty-first that ran beside it may still have
        // been in flight: as many as the pool runs at once, less that one.
        EXPECT_GE(gone + (platform::sharedPoolWidth() - 1), 61U);
        EXPECT_LT(gone, selected.size());
        if (mode == RemovalMode::permanent) {
            EXPECT_EQ(listed.size(), trashedBefore);
        }

        // A fresh service, as after a relaunch, reads the records as they
        // were, and records what the killed run finished before it ended:
        // every item it moved to the Trash can be put back.
        store = std::make_shared<platform::JsonFileUserDefaults>(files_ / "defaults.json");
        EXPECT_FALSE(store->loadIssue().has_value()) << *store->loadIssue();
        context.defaults = store;
        auto after = makeService();
        ASSERT_EQ(after->cleanupActivities().size(), activities.size() + 1);
        EXPECT_EQ(std::vector(after->cleanupActivities().begin() + 1, after->cleanupActivities().end()), activities);
        const CleanupActivity interrupted = after->cleanupActivities().front();
        EXPECT_EQ(interrupted.title, "Limpeza grande");
        EXPECT_EQ(interrupted.destination, mode == RemovalMode::trash ? "Destino: Lixeira" : "Exclusão permanente");
        EXPECT_EQ(interrupted.note,
                  "O Tidvane foi encerrado durante esta limpeza; aqui estão os itens concluídos antes disso.");
        // Only the items in flight at the kill may have left without their line.
        EXPECT_GE(interrupted.rows.size() + platform::sharedPoolWidth(), gone);
        std::set<std::string> recorded;
        for (const auto& row : interrupted.rows) {
            EXPECT_TRUE(row.success) << row.id << ": " << row.message;
            EXPECT_FALSE(fs::exists(fs::symlink_status(row.id))) << row.id;
            recorded.insert(row.id);
        }
        if (mode == RemovalMode::trash) {
            ASSERT_EQ(after->lastTrashReceipts().size(), interrupted.rows.size());
            for (const auto& receipt : after->lastTrashReceipts()) {
                EXPECT_TRUE(recorded.contains(receipt.originalURL)) << receipt.originalURL;
                EXPECT_EQ(receipt.trashURL, trashedFrom[receipt.originalURL]);
            }
            EXPECT_EQ(after->restorableActivityID(), interrupted.id);
        } else {
            EXPECT_EQ(after->lastTrashReceipts(), receipts);
            EXPECT_EQ(after->restorableActivityID(), restorable);
        }
        // The record is stored once: the start after that adds nothing.
        after.reset();
        after = makeService();
        EXPECT_EQ(after->cleanupActivities().size(), activities.size() + 1);
        QCoro::waitFor(after->scanTrash(false));
        EXPECT_EQ(after->trashItems().size(), listed.size());
        // An item the kill caught between its rename and its deletion is gone
        // with that start too: nothing else is left where the run worked.
        EXPECT_EQ(manifest(home(), selectedSet), untouched);
    }
}

TEST_F(ReviewedCleanupKillTest, TheNextStartDeletesWhatARemovalKilledAfterItsRenameLeft) {
    const auto file = homeFile("Caches/run/one.bin", "one");
    homeFile("Caches/run/two.d/part", "part");
    const auto keep = homeFile("Caches/run/keep.txt", "keep");
    // Entries that are not a removal's leftover, or not in a folder the run used.
    const auto notes = homeFile("Caches/run/.tidvane-removing-notes", "notes");
    const auto elsewhere = homeFile("Caches/other/.tidvane-removing-" + platform::Uuid().text(), "other");
    // A leftover that is a link: it goes, what it leads to stays.
    const auto target = homeFile("Documents/kept/file.txt", "kept");
    const auto link = home("Caches/run/.tidvane-removing-" + platform::Uuid().text());
    fs::create_directory_symlink(home("Documents/kept"), link);
    selection = {file, home("Caches/run/two.d")};

    platform::SpawnOptions options;
    auto child = startChild("permanent", options, /*diesAside=*/true);
    const auto status = child.wait();
    ASSERT_EQ(status.signal, SIGKILL) << readFile(*options.stdoutPath) << readFile(*options.stderrPath);
    // Three items are removed at once, so either one may be the one put aside.
    const auto gone = std::count_if(selection.begin(), selection.end(),
                                    [](const auto& path) { return !fs::exists(fs::symlink_status(path)); });
    ASSERT_GE(gone, 1) << "the child renamed nothing";
    ASSERT_GE(asideEntries(home("Caches/run")).size(), 3U) << "the child left nothing aside";

    auto after = makeService();
    EXPECT_EQ(asideEntries(home("Caches/run")), std::vector<std::string>{".tidvane-removing-notes"});
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_EQ(readFile(target), "kept");
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // Only once: the list of the killed run is gone with its leftovers.
    const auto later = homeFile("Caches/run/.tidvane-removing-" + platform::Uuid().text(), "later");
    auto again = makeService();
    EXPECT_TRUE(fs::exists(later));
}

}  // namespace
}  // namespace tidvane
