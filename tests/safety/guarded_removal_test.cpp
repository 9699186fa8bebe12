#include "safety/guarded_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "planted_programs.h"
#include "platform/trash.h"
#include "readclient/read_inventory.h"
#include "safety/project_artifact_removal.h"
#include "safety_test_home.h"
#include "support/child_process.h"
#include "support/du_bytes.h"
#include "support/file_flags.h"
#include "support/file_helpers.h"
#include "support/file_stamps.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

using test::exists;

FileUsageSnapshot snapshotTakenAt(platform::Date capturedAt) {
    FileUsageSnapshot snapshot;
    snapshot.capturedAt = capturedAt;
    return snapshot;
}

// Gives `path` (a link itself, not its target) the content time `when`.
void setWritten(const std::string& path, platform::Date when) {
    const std::int64_t ns = platform::toUnixNanoseconds(when);
    const timespec stamp{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The text remove() refused with, or "" when it removed the item.
std::string refusalText(const std::function<void()>& call) {
    try {
        call();
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

class GuardedRemovalTest : public test::SafetyHomeTest {
protected:
    void SetUp() override {
        // The removals run two hours after the fixture's files were written,
        // as a cleanup of an analysed home does; the tests of a recent change
        // set the times themselves.
        removal_.now = [this] { return removalTime_; };
        captured_ = snapshotTakenAt(platform::now());
        removal_.captureUsage = [this] {
            ++captures_;
            // Whatever changes while the usage tools run lands between the two gate runs.
            if (duringChecks_) duringChecks_();
            return captured_;
        };
        item_ = makeItem("Downloads/item");
    }

    // SafetyGuard::remove with this fixture's home as it stands, its usage capture and its worker.
    std::optional<std::string> guardedRemove(const std::string& path, RemovalMode mode,
                                             const std::optional<FileIdentity>& expectedIdentity,
                                             const std::optional<FileUsageSnapshot>& usage,
                                             const std::function<void()>& finalValidation = {}) const {
        SafetyGuard::RemovalContext context = removal_;
        context.safety = safety_;
        return SafetyGuard::remove(path, mode, expectedIdentity, usage, finalValidation, context);
    }

    std::string makeItem(const std::string& relative) {
        writeHomeFile(relative + "/a.txt", "keep me");
        return home(relative);
    }

    // Puts a new folder where `path` was and returns where the original went.
    static std::string replaceWithNewFolder(const std::string& path) {
        const std::string moved = path + "-original";
        EXPECT_EQ(::rename(path.c_str(), moved.c_str()), 0);
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        return moved;
    }

    std::string item_;
    FileUsageSnapshot captured_;
    int captures_ = 0;
    std::function<void()> duringChecks_;
    platform::Date removalTime_ = platform::now() + 2h;
    SafetyGuard::RemovalContext removal_;
};

TEST_F(GuardedRemovalTest, EachCheckRefusesOnItsOwnAndLeavesTheItem) {
    const auto identity = FileIdentity::read(item_);
    ASSERT_TRUE(identity.has_value());
    struct Attempt {
        std::string path;
        std::optional<FileIdentity> expected;
        std::optional<FileUsageSnapshot> usage;
        std::function<void()> finalValidation;
        std::function<void()> duringChecks;
    };
    struct Case {
        const char* check;
        std::function<Attempt()> arrange;
        std::string expectedText;
        std::string survivor;  // what must still be on disk afterwards
    };
    FileUsageSnapshot holdingTheItem = snapshotTakenAt(platform::now());
    holdingTheItem.openPaths.insert(canonicalPath(item_ + "/a.txt"));
    const std::string documents = home("Documents/item");
    const std::string secrets = home("Downloads/secrets");

    const Case cases[] = {
        {"gate",
         [&] {
             makeItem("Documents/item");
             return Attempt{documents, identity, std::nullopt, {}, {}};
         },
         "Caminho protegido (~/Documents), não será removido: " + documents, documents + "/a.txt"},
        {"identity before the checks",
         [&] {
             return Attempt{item_, FileIdentity{identity->device, identity->inode + 1}, std::nullopt, {}, {}};
         },
         std::string(SafetyGuard::changedSinceScanText) + item_, item_ + "/a.txt"},
        {"content",
         [&] {
             makeItem("Downloads/secrets");
             writeHomeFile("Downloads/secrets/deploy/id_ed25519");
             return Attempt{secrets, std::nullopt, std::nullopt, {}, {}};
         },
         std::string(SafetyGuard::protectedContentText) + secrets, secrets + "/deploy/id_ed25519"},
        {"in use",
         [&] {
             return Attempt{item_, identity, holdingTheItem, {}, {}};
         },
         "Arquivos abertos por um processo. " + item_, item_ + "/a.txt"},
        {"gate again",
         [&] {
             return Attempt{item_, identity, std::nullopt, {}, [&] { makeHomeDir("Downloads/.git"); }};
         },
         "Projeto/worktree preservado: " + home("Downloads"), item_ + "/a.txt"},
        {"gate again, read afresh: a folder on the way became a link to a protected place",
         [&] {
             return Attempt{item_, identity, std::nullopt, {}, [&] {
                                // The very item, moved with its folder: only the gate can tell.
                                ASSERT_EQ(::rename(home("Downloads").c_str(), home(".ssh").c_str()), 0);
                                ASSERT_EQ(::symlink(home(".ssh").c_str(), home("Downloads").c_str()), 0);
                            }};
         },
         "Caminho protegido (~/.ssh), não será removido: " + canonicalPath(home(".ssh/item")),
         home(".ssh/item/a.txt")},
        {"identity after the checks",
         [&] {
             return Attempt{item_, identity, std::nullopt, {}, [&] { replaceWithNewFolder(item_); }};
         },
         std::string(SafetyGuard::replacedDuringChecksText) + item_, item_ + "-original/a.txt"},
        {"final validation",
         [&] {
             return Attempt{
                 item_, identity, std::nullopt, [] { throw std::runtime_error("prova falhou"); }, {}};
         },
         "prova falhou", item_ + "/a.txt"},
        {"changed in the last hour: the app wrote a file into it while the checks ran",
         [&] {
             return Attempt{item_, identity, std::nullopt, {}, [&] {
                                setWritten(writeHomeFile("Downloads/item/novo.bin", "x"),
                                           removalTime_ - std::chrono::minutes(10));
                            }};
         },
         "Modificado na última hora; pode pertencer a uma tarefa recente. " + item_, item_ + "/a.txt"},
        {"identity at the removal (none expected)",
         [&] {
             return Attempt{item_, std::nullopt, std::nullopt, {}, [&] { replaceWithNewFolder(item_); }};
         },
         std::string(SafetyGuard::replacedDuringChecksText) + item_, item_ + "-original/a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
            Attempt attempt = c.arrange();
            duringChecks_ = attempt.duringChecks;
            EXPECT_EQ(refusalText([&] {
                          guardedRemove(attempt.path, mode, attempt.expected, attempt.usage,
                                        attempt.finalValidation);
                      }),
                      c.expectedText);
            EXPECT_TRUE(exists(c.survivor)) << c.survivor;
            // Put the home back as it was for the next attempt.
            duringChecks_ = nullptr;
            if (exists(item_ + "-original")) {
                ASSERT_EQ(::rmdir(item_.c_str()), 0);
                ASSERT_EQ(::rename((item_ + "-original").c_str(), item_.c_str()), 0);
            }
            ::rmdir(home("Downloads/.git").c_str());
            ::unlink(home("Downloads/item/novo.bin").c_str());
            if (::unlink(home("Downloads").c_str()) == 0) {
                ASSERT_EQ(::rename(home(".ssh").c_str(), home("Downloads").c_str()), 0);
            }
        }
    }
    EXPECT_TRUE(platform::Trash().list().empty());
}

// What changed in the hour before the removal, by the later of the
// modification and change times of its files and folders, stays in both
// modes, the analysis' reason and the path in the refusal; what was made
// before it (the fixture's making is two hours back) goes.
TEST_F(GuardedRemovalTest, AnItemChangedInTheLastHourStaysWithTheReason) {
    using std::chrono::hours;
    using std::chrono::minutes;
    const platform::Date now = removalTime_;
    struct Case {
        const char* situation;
        std::function<std::string()> arrange;  // the item
        bool refused;
    };
    const auto tenDaysOld = [&](const std::string& relative) {
        const std::string item = home(relative);
        writeHomeFile(relative + "/cache/data_0", "cache");
        writeHomeFile(relative + "/cache/index", "index");
        for (const char* entry : {"/cache/data_0", "/cache/index", "/cache", ""})
            setWritten(item + entry, now - hours(24 * 10));
        return item;
    };
    const Case cases[] = {
        {"a cache idle for ten days", [&] { return tenDaysOld("Downloads/idle"); }, false},
        {"the app wrote a file into it after the analysis",
         [&] {
             const std::string item = tenDaysOld("Downloads/written");
             setWritten(writeHomeFile("Downloads/written/cache/deep/f_000001", "new"),
                        now - minutes(5));
             return item;
         },
         true},
        {"a file written 59 minutes ago",
         [&] {
             const std::string item = tenDaysOld("Downloads/hour");
             setWritten(item + "/cache/index", now - minutes(59));
             return item;
         },
         true},
        {"a file that claims a later time",
         [&] {
             const std::string item = tenDaysOld("Downloads/later");
             setWritten(item + "/cache/index", now + hours(3));
             return item;
         },
         true},
        {"a file on its own, written just now",
         [&] {
             const std::string file = writeHomeFile("Downloads/relatorio.tmp", "draft");
             setWritten(file, now);
             return file;
         },
         true},
        {"old files in a folder whose own time is new (something moved in or out)",
         [&] {
             const std::string item = tenDaysOld("Downloads/moved");
             setWritten(item + "/cache", now - minutes(10));
             return item;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
            const std::string item = c.arrange();
            const std::string text =
                refusalText([&] { guardedRemove(item, mode, FileIdentity::read(item), std::nullopt); });
            EXPECT_EQ(text, c.refused
                                ? "Modificado na última hora; pode pertencer a uma tarefa recente. " + item
                                : "");
            EXPECT_EQ(exists(item), c.refused);
            if (exists(item)) std::filesystem::remove_all(item);
        }
    }
    // Only the removal in the Trash mode of what went is there.
    EXPECT_EQ(platform::Trash().list().size(), 1u);
}

// Against the review's reading, by the change time: a file copied in with
// an old modification time (cp -p, tar) after the reading holds the item
// back in both modes; an item read after that copy goes. A name of one of
// its files removed by the same selection (the shared ledger knows it) is no
// change of the user's; with another ledger it is one.
TEST_F(GuardedRemovalTest, AChangeTimeAfterTheReviewsReadingHoldsTheItemBack) {
    const platform::Date old = platform::now() - std::chrono::hours(24 * 10);
    const std::string source = writeHomeFile("Downloads/source/report.pdf", std::string(8192, 'r'));
    setWritten(source, old);
    struct Case {
        const char* situation;
        bool readBeforeCopy;
        bool refused;
    };
    const Case cases[] = {{"copied in after the reading", true, true}, {"read after the copy", false, false}};
    for (const auto& c : cases) {
        for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
            SCOPED_TRACE(std::string(c.situation) +
                         (mode == RemovalMode::trash ? " (trash)" : " (permanent)"));
            const std::string relative = std::string("Downloads/copied-") + (c.readBeforeCopy ? "a" : "b") +
                                         (mode == RemovalMode::trash ? "t" : "p");
            const std::string item = home(relative);
            writeHomeFile(relative + "/old.bin", "o");
            setWritten(item + "/old.bin", old);
            platform::Date reading = platform::now();
            test::letFileStampsPass(reading);
            ASSERT_EQ(
                InspectionCommand::run("/usr/bin/cp", {"-p", source, item + "/report.pdf"}, 30).exitCode, 0);
            if (!c.readBeforeCopy) {
                reading = platform::now();
            }
            removal_.readAt = reading;
            const std::string text =
                refusalText([&] { guardedRemove(item, mode, FileIdentity::read(item), std::nullopt); });
            EXPECT_EQ(text, c.refused
                                ? "Modificado na última hora; pode pertencer a uma tarefa recente. " + item
                                : "");
            EXPECT_EQ(exists(item + "/report.pdf"), c.refused);
        }
    }

    // Two folders of one selection holding names of one file.
    const std::string store = writeHomeFile("Downloads/store/pkg.js", "p");
    setWritten(store, old);
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "one ledger" : "two ledgers");
        const std::string project = home(std::string("Downloads/project-") + (shared ? "one" : "two"));
        writeHomeFile(std::string("Downloads/project-") + (shared ? "one" : "two") + "/own.js", "o");
        setWritten(project + "/own.js", old);
        const std::string storeCopy = home(std::string("Downloads/store-") + (shared ? "one" : "two"));
        writeHomeFile(std::string("Downloads/store-") + (shared ? "one" : "two") + "/keep", "k");
        ASSERT_EQ(::link(store.c_str(), (storeCopy + "/pkg.js").c_str()), 0);
        ASSERT_EQ(::link(store.c_str(), (project + "/pkg.js").c_str()), 0);
        removal_.readAt = platform::now();
        test::letFileStampsPass(*removal_.readAt);
        platform::RemovalTally first;
        platform::RemovalTally second{.entries = {}, .bytes = {}, .links = shared ? first.links : nullptr};
        if (!shared) second.links = std::make_shared<platform::LinkLedger>();
        removal_.tally = &first;
        EXPECT_EQ(refusalText([&] {
                      guardedRemove(storeCopy, RemovalMode::permanent, FileIdentity::read(storeCopy),
                                    std::nullopt);
                  }),
                  "");
        removal_.tally = &second;
        const std::string text = refusalText([&] {
            guardedRemove(project, RemovalMode::permanent, FileIdentity::read(project), std::nullopt);
        });
        EXPECT_EQ(text,
                  shared ? "" : "Modificado na última hora; pode pertencer a uma tarefa recente. " + project);
        EXPECT_EQ(exists(project), !shared);
        removal_.tally = nullptr;
    }
    removal_.readAt.reset();
}

// A row chosen as the review showed it, changed lately: what changed after
// the reading stays, with the folders on its way, in the mode they had (a
// module cache left read-only, chmod a-w), and the rest goes, each part to
// the Trash on its own or deleted; the folder a file was written into since
// stays whole, as its own change time says something came or went; an item
// all of which changed stays whole.
TEST_F(GuardedRemovalTest, AnItemChosenAsReadLosesOnlyWhatWasThereAtTheReading) {
    const platform::Date old = platform::now() - std::chrono::hours(24 * 10);
    for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(mode == RemovalMode::trash ? "trash" : "permanent");
        const std::string relative =
            std::string("Downloads/export-") + (mode == RemovalMode::trash ? "t" : "p");
        const std::string item = home(relative);
        for (const char* name : {"/a.bin", "/mod/old.bin", "/deep/er/old.bin"}) {
            writeHomeFile(relative + name, "old");
            setWritten(item + name, old);
        }
        SafetyGuard::RemovalContext::Parts parts;
        removal_.readAt = platform::now();
        removal_.holdsBackRecentChange = false;
        removal_.keepsWhatChangedAfterReading = true;
        removal_.parts = &parts;
        test::letFileStampsPass(*removal_.readAt);
        writeHomeFile(relative + "/mod/export.csv", std::string(1024 * 1024, 'e'));
        ASSERT_EQ(::chmod((item + "/mod").c_str(), 0555), 0);

        EXPECT_EQ(refusalText([&] { guardedRemove(item, mode, FileIdentity::read(item), std::nullopt); }),
                  "");

        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(item))
            left.push_back(std::filesystem::relative(entry.path(), item).string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"mod", "mod/export.csv", "mod/old.bin"}));
        struct stat folder {};
        ASSERT_EQ(::stat((item + "/mod").c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 07777, 0555U);
        EXPECT_EQ(parts.kept, 1);
        EXPECT_EQ(parts.firstKept, item + "/mod");
        EXPECT_EQ(parts.resisted, 0);
        std::vector<std::string> trashed;
        for (const auto& [original, where] : parts.trashed) {
            trashed.push_back(original.substr(item.size()));
            EXPECT_TRUE(exists(where)) << where;
        }
        std::sort(trashed.begin(), trashed.end());
        const std::vector<std::string> expectedTrashed =
            mode == RemovalMode::trash ? std::vector<std::string>{"/a.bin", "/deep"}
                                       : std::vector<std::string>{};
        EXPECT_EQ(trashed, expectedTrashed);
        ::chmod((item + "/mod").c_str(), 0755);

        // All of it changed after the reading: it stays, and says why.
        const std::string fresh = writeHomeFile(relative + "-fresh/new.bin", "n");
        const std::string freshItem = home(relative + "-fresh");
        removal_.readAt = old;
        EXPECT_EQ(
            refusalText([&] { guardedRemove(freshItem, mode, FileIdentity::read(freshItem), std::nullopt); }),
            "Modificado depois da revisão: " + freshItem);
        EXPECT_TRUE(exists(fresh));
    }
    removal_.readAt.reset();
    removal_.holdsBackRecentChange = true;
    removal_.keepsWhatChangedAfterReading = false;
    removal_.parts = nullptr;
}

// A folder moved (rename(2), as mv does on one disk) into a chosen place
// after the review read it keeps its files' times; only its own change time
// says it came. In a row chosen as read it stays whole, named, and the rest
// goes; so do a folder put in the place of a subfolder and the subfolder
// renamed away. Any other row stays whole with the reason of a recent change.
TEST_F(GuardedRemovalTest, AFolderMovedInAfterTheReadingStaysWithAllItHolds) {
    const platform::Date old = platform::now() - std::chrono::hours(24 * 10);
    const auto oldFile = [&](const std::string& relative) { setWritten(writeHomeFile(relative, "o"), old); };
    struct Case {
        const char* name;
        bool chosenAsRead;
        std::function<void(const std::string& item)> arrive;
        std::vector<std::string> left;  // below the item, when it goes in part
        std::int64_t kept = 0;          // entries that stayed whole
    };
    const Case cases[] = {
        {"moved into a row chosen as read", true,
         [&](const std::string& item) {
             ASSERT_EQ(::rename(home("Documents/thesis").c_str(), (item + "/thesis").c_str()), 0);
         },
         {"thesis", "thesis/ch1.tex", "thesis/figs", "thesis/figs/a.png"},
         1},
        {"put in the place of a subfolder of a row chosen as read", true,
         [&](const std::string& item) {
             ASSERT_EQ(::rename((item + "/sub").c_str(), (item + "/sub-old").c_str()), 0);
             ASSERT_EQ(::rename(home("Documents/thesis").c_str(), (item + "/sub").c_str()), 0);
         },
         {"sub", "sub-old", "sub-old/b.bin", "sub/ch1.tex", "sub/figs", "sub/figs/a.png"},
         2},
        {"moved into a row offered as any other", false,
         [&](const std::string& item) {
             ASSERT_EQ(::rename(home("Documents/thesis").c_str(), (item + "/thesis").c_str()), 0);
         },
         {},
         0},
    };
    for (const Case& c : cases) {
        for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
            SCOPED_TRACE(std::string(c.name) + (mode == RemovalMode::trash ? " (trash)" : " (permanent)"));
            for (const char* name : {"Documents/thesis/ch1.tex", "Documents/thesis/figs/a.png"}) oldFile(name);
            const std::string relative = "Caches/cache";
            for (const char* name : {"/a.bin", "/sub/b.bin"}) oldFile(relative + name);
            const std::string item = home(relative);
            SafetyGuard::RemovalContext::Parts parts;
            removal_.readAt = platform::now();
            removal_.holdsBackRecentChange = !c.chosenAsRead;
            removal_.keepsWhatChangedAfterReading = c.chosenAsRead;
            removal_.parts = &parts;
            const auto identity = FileIdentity::read(item);
            test::letFileStampsPass(*removal_.readAt);
            c.arrive(item);

            const std::string text = refusalText([&] { guardedRemove(item, mode, identity, std::nullopt); });
            if (!c.chosenAsRead) {
                EXPECT_EQ(text, "Modificado na última hora; pode pertencer a uma tarefa recente. " + item);
                EXPECT_TRUE(exists(item + "/thesis/figs/a.png") && exists(item + "/a.bin"));
            } else {
                EXPECT_EQ(text, "");
                std::vector<std::string> left;
                for (const auto& entry : std::filesystem::recursive_directory_iterator(item))
                    left.push_back(std::filesystem::relative(entry.path(), item).string());
                std::sort(left.begin(), left.end());
                EXPECT_EQ(left, c.left);
                EXPECT_EQ(parts.kept, c.kept);
                EXPECT_EQ(parts.firstKept.substr(0, item.size() + 1), item + "/");
            }
            std::filesystem::remove_all(item);
        }
    }
    removal_.readAt.reset();
    removal_.holdsBackRecentChange = true;
    removal_.keepsWhatChangedAfterReading = false;
    removal_.parts = nullptr;
}

// A single file the review showed as changed lately, chosen as read: it goes
// only as it was read. Written again after the reading, what the user never
// saw is in it: it stays whole, and says why, in both modes.
TEST_F(GuardedRemovalTest, AFileChosenAsReadGoesOnlyAsItWasRead) {
    for (const bool writtenAgain : {false, true}) {
        for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
            SCOPED_TRACE(std::string(writtenAgain ? "written again" : "as read") +
                         (mode == RemovalMode::trash ? " (trash)" : " (permanent)"));
            const std::string file = writeHomeFile("Downloads/export.csv", "as the review showed it");
            removal_.readAt = platform::now();
            removal_.holdsBackRecentChange = false;
            removal_.keepsWhatChangedAfterReading = true;
            const auto identity = FileIdentity::read(file);
            test::letFileStampsPass(*removal_.readAt);
            if (writtenAgain) test::writeFile(file, "and what came after");

            EXPECT_EQ(refusalText([&] { guardedRemove(file, mode, identity, std::nullopt); }),
                      writtenAgain ? "Modificado depois da revisão: " + file : "");
            EXPECT_EQ(exists(file), writtenAgain);
            if (writtenAgain) {
                EXPECT_EQ(test::readFile(file), "and what came after");
            }
            std::filesystem::remove(file);
        }
    }
    removal_.readAt.reset();
    removal_.holdsBackRecentChange = true;
    removal_.keepsWhatChangedAfterReading = false;
}

TEST_F(GuardedRemovalTest, MovesToTheTrashOrDeletesAndReportsWhereItWent) {
    const auto trashed = guardedRemove(item_, RemovalMode::trash, FileIdentity::read(item_), std::nullopt);
    ASSERT_TRUE(trashed.has_value());
    EXPECT_EQ(platform::parentPath(*trashed), platform::Trash().filesFolder());
    EXPECT_TRUE(exists(*trashed + "/a.txt"));
    EXPECT_FALSE(exists(item_));

    const std::string other = makeItem("Downloads/other");
    writeHomeFile("Downloads/other/deep/er/b.txt");
    EXPECT_EQ(guardedRemove(other, RemovalMode::permanent, FileIdentity::read(other), std::nullopt),
              std::nullopt);
    EXPECT_FALSE(exists(other));
    EXPECT_EQ(platform::Trash().list().size(), 1u);
}

// The analysed file was deleted and a new one made under its name, which on
// ext4 gets the freed inode number at once: its birth tells it apart.
TEST_F(GuardedRemovalTest, AFileMadeUnderTheAnalysedNameOnAReusedInodeIsRefused) {
    const std::string file = home("Downloads/report.pdf");
    writeHomeFile("Downloads/report.pdf", "analysed");
    const auto analysed = FileIdentity::read(file);
    ASSERT_TRUE(analysed.has_value());
    bool reused = false;
    for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
        ASSERT_EQ(::unlink(file.c_str()), 0);
        writeHomeFile("Downloads/report.pdf", "new");
        reused = FileIdentity::read(file)->deviceInode() == analysed->deviceInode();
    }
    if (!reused) GTEST_SKIP() << "this file system did not reuse the inode number";
    EXPECT_EQ(refusalText([&] { guardedRemove(file, RemovalMode::permanent, analysed, std::nullopt); }),
              std::string(SafetyGuard::changedSinceScanText) + file);
    EXPECT_TRUE(exists(file));
}

TEST_F(GuardedRemovalTest, NestedRepositoriesPassOnlyWhereToleratedAndSecretsNever) {
    writeHomeFile("Projects/web/package.json", "{}");
    writeHomeFile("Projects/web/node_modules/dep/.git/HEAD", "ref: refs/heads/main\n");
    writeHomeFile("Projects/tool/package.json", "{}");
    writeHomeFile("Projects/tool/node_modules/dep/.git/HEAD");
    writeHomeFile("Projects/tool/node_modules/dep/id_rsa");
    writeHomeFile("Library/Developer/Xcode/DerivedData/App-x/SourcePackages/checkouts/lib/.git/HEAD");
    writeHomeFile("Downloads/stuff/lib/.git/HEAD");
    struct Case {
        std::string relative;
        bool removed;
    };
    const Case cases[] = {
        {"Projects/web/node_modules", true},
        {"Projects/tool/node_modules", false},
        {"Library/Developer/Xcode/DerivedData/App-x/SourcePackages", true},
        {"Downloads/stuff", false},
    };
    for (const auto& c : cases) {
        const std::string path = home(c.relative);
        const std::string text =
            refusalText([&] { guardedRemove(path, RemovalMode::permanent, std::nullopt, std::nullopt); });
        EXPECT_EQ(text, c.removed ? "" : std::string(SafetyGuard::protectedContentText) + path);
        EXPECT_EQ(exists(path), !c.removed) << c.relative;
    }
}

// The git questions that let an artifact folder go, asked in batches by the
// analysis and again by the removal, in every repository of a project whose
// repositories name programs: none of them is started, and git's answers
// still decide.
TEST_F(GuardedRemovalTest, NoProgramARepositoryNamesIsStartedBeforeAnArtifactGoes) {
    int n = 0;
    for (const auto& planted : test::plantedPrograms()) {
        SCOPED_TRACE(planted.name);
        const std::string scratch = dir_.makeDir("planted/" + std::to_string(++n));
        test::PlantedProject project(dir_ / "pattern/webapp", scratch, home("Projects/webapp-" + std::to_string(n)));
        project.plant(planted);
        std::vector<std::string> artifacts;
        for (const auto& worktree : project.worktrees()) artifacts.push_back(worktree + "/node_modules");

        const auto answers = ProjectArtifactRemoval::GitAnswers::ask(artifacts, home(), nullptr);
        for (const auto& artifact : artifacts) {
            EXPECT_EQ(ProjectArtifactRemoval::removalBlocker(artifact, home(), nullptr, &answers), std::nullopt)
                << artifact;
            EXPECT_EQ(refusalText([&] { guardedRemove(artifact, RemovalMode::permanent, std::nullopt, std::nullopt); }),
                      "");
            EXPECT_FALSE(exists(artifact)) << artifact;
        }
        EXPECT_FALSE(project.programRan()) << project.ran();
    }
}

TEST_F(GuardedRemovalTest, AnIncompleteMeasurementRefuses) {
    // Too many entries to be walked in this process: only a worker measures it.
    for (int i = 0; i < 1'001; ++i) writeHomeFile("Downloads/item/f" + std::to_string(i), "");
    removal_.read.workerLocation = [this] { return std::optional(dir_ / "no-worker"); };
    EXPECT_EQ(refusalText([&] { guardedRemove(item_, RemovalMode::permanent, std::nullopt, std::nullopt); }),
              std::string(SafetyGuard::protectedContentText) + item_);
    EXPECT_TRUE(exists(item_ + "/a.txt"));
}

TEST_F(GuardedRemovalTest, AYoungUsageSnapshotIsReusedAndAnOldOneTakenAgain) {
    captured_.issues.push_back(std::string(FileUsageSnapshot::openFilesIssue));
    const std::string other = makeItem("Downloads/other");

    guardedRemove(item_, RemovalMode::permanent, std::nullopt, snapshotTakenAt(platform::now() - 5s));
    EXPECT_FALSE(exists(item_));
    EXPECT_EQ(captures_, 0);

    EXPECT_EQ(refusalText([&] {
                  guardedRemove(other, RemovalMode::permanent, std::nullopt,
                                snapshotTakenAt(platform::now() - 10s));
              }),
              std::string(FileUsageSnapshot::openFilesIssue) + " " + other);
    EXPECT_EQ(captures_, 1);
    EXPECT_TRUE(exists(other));
}

// The usage test judges the place the removal acts on: an item reached through
// a linked folder is in use when a process holds a file where it really lies,
// and goes once nothing does.
TEST_F(GuardedRemovalTest, AnItemReachedThroughALinkedFolderIsInUseWhereItReallyLies) {
    const std::string real = makeItem("Stash/item");
    ASSERT_EQ(::symlink(home("Stash").c_str(), home("Downloads/via").c_str()), 0);
    const std::string path = home("Downloads/via/item");
    FileUsageSnapshot holding = snapshotTakenAt(platform::now());
    holding.openPaths.insert(canonicalPath(real + "/a.txt"));

    for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
        EXPECT_EQ(refusalText([&] { guardedRemove(path, mode, FileIdentity::read(real), holding); }),
                  "Arquivos abertos por um processo. " + path);
        EXPECT_TRUE(exists(real + "/a.txt"));
    }
    EXPECT_TRUE(platform::Trash().list().empty());
    guardedRemove(path, RemovalMode::permanent, FileIdentity::read(real), snapshotTakenAt(platform::now()));
    EXPECT_FALSE(exists(real));
}

// A folder on the item's way is swapped for a link to another place holding an
// item of the same name, after every check and just before the removal.
TEST_F(GuardedRemovalTest, AFolderSwappedForALinkAfterTheChecksTouchesNothingOutside) {
    const std::string box = home("Downloads/box");
    const std::string item = makeItem("Downloads/box/item");
    const std::string outside = dir_.makeDir("outside");
    dir_.writeFile("outside/item/precious.txt", "not yours");
    dir_.writeFile("outside/item/sub/more.txt", "not yours either");

    for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
        auto swap = [&] {
            ASSERT_EQ(::rename(box.c_str(), (box + "-moved").c_str()), 0);
            ASSERT_EQ(::symlink(outside.c_str(), box.c_str()), 0);
        };
        EXPECT_EQ(
            refusalText([&] { guardedRemove(item, mode, FileIdentity::read(item), std::nullopt, swap); }),
            std::string(SafetyGuard::replacedDuringChecksText) + item);
        EXPECT_TRUE(exists(outside + "/item/precious.txt"));
        EXPECT_TRUE(exists(outside + "/item/sub/more.txt"));
        EXPECT_TRUE(exists(box + "-moved/item/a.txt"));
        ASSERT_EQ(::unlink(box.c_str()), 0);
        ASSERT_EQ(::rename((box + "-moved").c_str(), box.c_str()), 0);
    }
    EXPECT_TRUE(platform::Trash().list().empty());
}

TEST_F(GuardedRemovalTest, ALinkReachedThroughALinkedFolderIsJudgedWhereItReallyLies) {
    const std::string outside = dir_.makeDir("outside");
    ASSERT_EQ(::symlink(item_.c_str(), (outside + "/shortcut").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), home("Downloads/outside-link").c_str()), 0);
    const std::string path = home("Downloads/outside-link/shortcut");
    EXPECT_EQ(refusalText([&] { guardedRemove(path, RemovalMode::permanent, std::nullopt, std::nullopt); }),
              "Não é permitido alterar pastas de outros usuários: " + outside + "/shortcut");
    EXPECT_TRUE(exists(outside + "/shortcut"));
}

// "link/.." climbs out of the link's target when the system walks the path,
// while the text reads as the folder holding the link: such a path is refused
// before anything is looked at, and nothing on either side is touched.
TEST_F(GuardedRemovalTest, APathWhoseTextIsNotThePlaceReachedIsRefused) {
    const std::string lookAlike = makeItem("elsewhere/deep/box");
    makeItem("elsewhere/deep/inner");
    const std::string box = makeItem("Downloads/box");
    ASSERT_EQ(::symlink(home("elsewhere/deep/inner").c_str(), home("Downloads/link").c_str()), 0);
    const std::string path = home("Downloads/link/../box");

    for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
        EXPECT_EQ(refusalText([&] { guardedRemove(path, mode, std::nullopt, std::nullopt); }),
                  std::string(SafetyGuard::ambiguousPathText) + path);
        EXPECT_TRUE(exists(box + "/a.txt"));
        EXPECT_TRUE(exists(lookAlike + "/a.txt"));
    }
}

// The removal step alone, after a caller's own checks: only the very object
// the caller checked is ever acted on.
TEST_F(GuardedRemovalTest, ACheckedItemIsRemovedOnlyWhileItIsStillTheOneChecked) {
    const std::string outside = dir_.makeDir("outside");
    dir_.writeFile("outside/item/precious.txt", "not yours");
    for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
        const auto identity = FileIdentity::read(item_);
        ASSERT_TRUE(identity.has_value());

        const std::string moved = replaceWithNewFolder(item_);
        EXPECT_EQ(refusalText([&] { SafetyGuard::removeCheckedItem(item_, mode, *identity); }),
                  std::string(SafetyGuard::replacedDuringChecksText) + item_);
        EXPECT_TRUE(exists(item_));
        ASSERT_EQ(::rmdir(item_.c_str()), 0);
        ASSERT_EQ(::rename(moved.c_str(), item_.c_str()), 0);

        // Its folder swapped for a link to a look-alike elsewhere.
        const std::string downloads = home("Downloads");
        ASSERT_EQ(::rename(downloads.c_str(), (downloads + "-moved").c_str()), 0);
        ASSERT_EQ(::symlink(outside.c_str(), downloads.c_str()), 0);
        EXPECT_EQ(refusalText([&] { SafetyGuard::removeCheckedItem(item_, mode, *identity); }),
                  std::string(SafetyGuard::replacedDuringChecksText) + item_);
        EXPECT_TRUE(exists(outside + "/item/precious.txt"));
        ASSERT_EQ(::unlink(downloads.c_str()), 0);
        ASSERT_EQ(::rename((downloads + "-moved").c_str(), downloads.c_str()), 0);
        EXPECT_TRUE(exists(item_ + "/a.txt"));
    }
    EXPECT_TRUE(platform::Trash().list().empty());

    const auto trashed =
        SafetyGuard::removeCheckedItem(item_, RemovalMode::trash, *FileIdentity::read(item_));
    ASSERT_TRUE(trashed.has_value());
    EXPECT_TRUE(exists(*trashed + "/a.txt"));
    EXPECT_FALSE(exists(item_));
}

// Another thread swaps the item with a folder elsewhere and back, over and
// over (renameat2 with RENAME_EXCHANGE), while items are removed one after the
// other: whichever way the swaps fall, only items are deleted or trashed.
TEST_F(GuardedRemovalTest, ARenameRacingTheRemovalNeverTouchesAnotherFolder) {
    constexpr int kRemovals = 60;
    const std::string item = home("Downloads/racing");
    const std::string other = makeItem("Documents/precious");
    writeHomeFile("Documents/precious/sub/deep.txt", "keep me too");
    const auto otherIdentity = FileIdentity::read(other);
    ASSERT_TRUE(otherIdentity.has_value());

    std::mutex paused;  // held by the test while it looks and sets up
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop) {
            {
                // Swapped and swapped back, then left alone for a few look-ups:
                // the checks mostly see the item, and any look-up by name may
                // still meet the other folder.
                std::lock_guard hold(paused);
                ::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
                ::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
            }
            for (int pause = 0; pause < 4; ++pause) exists(other);
        }
    });

    int removed = 0;
    for (int attempt = 0; attempt < kRemovals; ++attempt) {
        std::optional<FileIdentity> expected;
        {
            std::lock_guard hold(paused);
            // The other folder must still be whole, at one of the two names.
            if (FileIdentity::read(item) == otherIdentity) {
                ASSERT_EQ(::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
            }
            ASSERT_EQ(FileIdentity::read(other), otherIdentity) << "attempt " << attempt;
            ASSERT_TRUE(exists(other + "/a.txt") && exists(other + "/sub/deep.txt")) << "attempt " << attempt;
            if (!exists(item)) makeItem("Downloads/racing");
            expected = FileIdentity::read(item);
        }
        const auto mode = attempt % 2 == 0 ? RemovalMode::trash : RemovalMode::permanent;
        try {
            guardedRemove(item, mode, expected, snapshotTakenAt(platform::now()));
            ++removed;
        } catch (const SafetyViolationError&) {
            // Refused because the item was elsewhere at a check: that is fine.
        }
    }
    stop = true;
    swapper.join();

    if (FileIdentity::read(item) == otherIdentity) {
        ASSERT_EQ(::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
    }
    EXPECT_EQ(FileIdentity::read(other), otherIdentity);
    EXPECT_TRUE(exists(other + "/a.txt") && exists(other + "/sub/deep.txt"));
    for (const auto& trashed : platform::Trash().list()) {
        EXPECT_FALSE(exists(trashed.trashedPath + "/sub/deep.txt")) << trashed.trashedPath;
    }
    RecordProperty("removed", removed);
}

// /home -> /var/home: a home reached through a link is cleaned like any other,
// whichever of its two names the path uses.
TEST_F(GuardedRemovalTest, AHomeReachedThroughALinkIsCleanedLikeAnyOther) {
    const std::string named = reachHomeThroughLink();
    const std::string other = makeItem("Downloads/other");

    const auto trashed = guardedRemove(named + "/Downloads/item", RemovalMode::trash,
                                       FileIdentity::read(named + "/Downloads/item"), std::nullopt);
    ASSERT_TRUE(trashed.has_value());
    EXPECT_TRUE(exists(*trashed + "/a.txt"));
    EXPECT_FALSE(exists(item_));
    EXPECT_EQ(guardedRemove(other, RemovalMode::permanent, FileIdentity::read(other), std::nullopt),
              std::nullopt);
    EXPECT_FALSE(exists(other));
}

TEST_F(GuardedRemovalTest, DeleteTreeRemovesALinkItselfNeverItsTarget) {
    ASSERT_EQ(::symlink(item_.c_str(), home("Downloads/link").c_str()), 0);
    SafetyGuard::deleteTree(home("Downloads/link"));
    EXPECT_FALSE(exists(home("Downloads/link")));
    EXPECT_TRUE(exists(item_ + "/a.txt"));
}

// A disk mounted at the item belongs to another file system: deleting the
// item must fail without emptying the disk, whichever way its entries are removed.
TEST_F(GuardedRemovalTest, DeleteTreeNeverEmptiesAMountedFileSystem) {
    const std::string disk = makeHomeDir("Downloads/disk");
    const int outcome = test::runWithPrivateMounts([&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) return test::kNoMountHere;
        writeHomeFile("Downloads/disk/a.txt", "on the disk");
        writeHomeFile("Downloads/disk/b/c.txt", "on the disk");
        try {
            SafetyGuard::deleteTree(disk);
            return 1;
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::cross_device_link) return 2;
        }
        return exists(disk + "/a.txt") && exists(disk + "/b/c.txt") ? 0 : 3;
    });
    if (outcome == test::kNoMountHere) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome, 0);
}

// A bind mount shows another folder of the same disk inside the item (the
// user's documents inside a cache, say), which no change of device gives
// away: the fresh measurement finds it by its mount, and both modes refuse
// before anything is deleted or moved, naming the mount point.
TEST_F(GuardedRemovalTest, AFolderHoldingAMountIsRefusedBeforeAnythingIsTouched) {
    const std::string box = makeItem("Downloads/box");
    writeHomeFile("Downloads/box/b.txt", "mine too");
    const std::string shown = makeHomeDir("Downloads/box/shown");
    const std::string data = makeItem("elsewhere/data");
    const int outcome = test::runWithPrivateMounts([&] {
        if (::mount(data.c_str(), shown.c_str(), nullptr, MS_BIND, nullptr) != 0) return test::kNoMountHere;
        int failure = 0;
        for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
            const std::string text =
                refusalText([&] { guardedRemove(box, mode, std::nullopt, std::nullopt); });
            // The fresh measurement meets the mount point before the usage check does.
            if (text != "Não pode ser apagado: ~/Downloads/box/shown é um ponto de montagem (mount).")
                failure = mode == RemovalMode::trash ? 1 : 2;
            if (!exists(box + "/a.txt") || !exists(box + "/b.txt") || !exists(shown + "/a.txt")) return 3;
        }
        try {
            SafetyGuard::deleteTree(box);
            return 4;
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::cross_device_link) return 5;
        }
        if (!exists(box + "/a.txt") || !exists(box + "/b.txt") || !exists(data + "/a.txt")) return 6;
        return platform::Trash().list().empty() ? failure : 7;
    });
    if (outcome == test::kNoMountHere) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome, 0);
}

TEST_F(GuardedRemovalTest, DeleteTreeReportsTheEntryThatResistedAndKeepsTheFolder) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    const std::string folder = dir_.makeDir("shared/folder");
    dir_.writeFile("shared/folder/a.txt");
    dir_.writeFile("shared/folder/locked/x.txt");
    dir_.writeFile("shared/folder/z.txt");
    ASSERT_EQ(::chmod((dir_ / "shared").c_str(), 0755), 0);
    // Unreadable, which no write bit given back mends.
    ASSERT_EQ(::chmod((folder + "/locked").c_str(), 0), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((folder + "/locked").c_str(), 0, 0), 0);
    }

    // As nobody, so that no power of root's removes the locked entry: only its refusal ends well.
    const auto answer = test::answerUnprivileged([&]() -> std::string {
        try {
            SafetyGuard::deleteTree(folder);
        } catch (const platform::PlatformError& error) {
            return error.what();
        }
        return "the locked folder was removed";
    });
    ::chmod((folder + "/locked").c_str(), 0755);
    EXPECT_EQ(answer, canonicalPath(folder) + "/locked: Permission denied");
    EXPECT_TRUE(exists(folder + "/locked/x.txt"));
    EXPECT_FALSE(exists(folder + "/a.txt"));
    EXPECT_FALSE(exists(folder + "/z.txt"));
}

// What a permanent removal did as an ordinary user that owns the whole test
// folder (nobody, when the tests run as root) but `foreign`: "removed", or the
// partial removal's entries, freed bytes, stopping place and reason, or
// another error. `checkedItem` removes an item whose checks were done before,
// as a folder of another user's that came after them meets the removal.
class PermanentRemovalAsUserTest : public GuardedRemovalTest {
protected:
    enum class Removal { guarded, checkedItem };

    std::string removeAsOrdinaryUser(const std::string& path, const std::vector<std::string>& foreign = {},
                                     Removal removal = Removal::guarded) {
        // The fresh measurement's folder, in the test folder the child owns.
        removal_.read.temporaryRoot = *safety_.temporaryRoot;
        ::chmod(safety_.temporaryRoot->c_str(), 0700);
        removal_.read.workerLocation = [worker = test::workerForUnprivileged(dir_.path())] {
            return std::optional(worker);
        };
        const auto answer = test::answerUnprivileged(
            [&]() -> std::string {
                try {
                    if (removal == Removal::guarded) {
                        guardedRemove(path, RemovalMode::permanent, FileIdentity::read(path), std::nullopt);
                    } else {
                        SafetyGuard::removeCheckedItem(path, RemovalMode::permanent,
                                                       *FileIdentity::read(path));
                    }
                } catch (const SafetyGuard::PartialRemovalError& partial) {
                    return "partial " + std::to_string(partial.entries()) + " " +
                           std::to_string(partial.bytes()) + " " + partial.stoppedAt() + ": " +
                           partial.reason();
                } catch (const std::exception& error) {
                    return std::string("error ") + error.what();
                }
                return "removed";
            },
            test::pathsBelow(dir_.path(), foreign));
        return answer.value_or("the child failed");
    }
};

TEST_F(PermanentRemovalAsUserTest, AReadOnlyModuleCacheGoesWhole) {
    const std::string cache = makeItem("Downloads/mod");
    for (const char* file : {"golang.org/x/text@v0.3.0/go.mod", "golang.org/x/text@v0.3.0/unicode/tables.go",
                             "cache/download/golang.org/x/text/@v/v0.3.0.info"}) {
        writeHomeFile(std::string("Downloads/mod/") + file, "module");
        ASSERT_EQ(::chmod((cache + "/" + file).c_str(), 0444), 0);
    }
    for (const char* folder : {"golang.org/x/text@v0.3.0/unicode", "golang.org/x/text@v0.3.0"}) {
        ASSERT_EQ(::chmod((cache + "/" + folder).c_str(), 0555), 0);
    }
    EXPECT_EQ(removeAsOrdinaryUser(cache), "removed");
    EXPECT_FALSE(exists(cache));
}

// One module of a read-only module cache, removed by itself: its own
// folder is made writable like the folders inside it.
TEST_F(PermanentRemovalAsUserTest, AReadOnlyModuleFolderGoesByItself) {
    const std::string module = makeItem("Downloads/mod/golang.org/x/text@v0.3.0");
    writeHomeFile("Downloads/mod/golang.org/x/text@v0.3.0/unicode/tables.go", "package unicode");
    for (const char* folder : {"/unicode", ""}) ASSERT_EQ(::chmod((module + folder).c_str(), 0555), 0);
    EXPECT_EQ(removeAsOrdinaryUser(module), "removed");
    EXPECT_FALSE(exists(module));
    EXPECT_TRUE(exists(home("Downloads/mod/golang.org/x")));
}

// A removal stopped by a folder of another owner puts back the mode of every
// folder it made writable that stays: read-only stays read-only.
TEST_F(PermanentRemovalAsUserTest, AStoppedRemovalLeavesTheFoldersThatStayAsReadOnlyAsTheyWere) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another owner";
    const std::string tree = makeItem("Downloads/tree");
    writeHomeFile("Downloads/tree/ro/b.txt", "b");
    const std::string kept = writeHomeFile("Downloads/tree/ro/foreign/kept.txt", "kept");
    writeHomeFile("Downloads/tree/z/c.txt", "c");
    for (const char* folder : {"/ro/foreign", "/ro", "/z", ""}) ASSERT_EQ(::chmod((tree + folder).c_str(), 0555), 0);
    const std::string answer = removeAsOrdinaryUser(tree, {tree + "/ro/foreign", kept}, Removal::checkedItem);
    EXPECT_TRUE(answer.starts_with("partial ")) << answer;
    EXPECT_TRUE(exists(kept));
    EXPECT_FALSE(exists(tree + "/z"));
    for (const char* folder : {"/ro/foreign", "/ro", ""}) {
        struct stat info {};
        ASSERT_EQ(::stat((tree + folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, 0555u) << folder;
    }
    for (const char* folder : {"/ro", ""}) ::chmod((tree + folder).c_str(), 0755);
}

// Every entry of the first level is tried, so what went is known: the rest
// stays under the item's name and the error says how much went and where it
// stopped. A folder of another owner keeps its mode, so its entries resist.
TEST_F(PermanentRemovalAsUserTest, ARemovalThatStopsPartwaySaysHowMuchWentAndWhere) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another owner";
    const std::string tree = makeItem("Downloads/tree");
    writeHomeFile("Downloads/tree/b.txt", std::string(20000, 'b'));
    writeHomeFile("Downloads/tree/sub/c.txt", std::string(70000, 'c'));
    const std::string kept = writeHomeFile("Downloads/tree/foreign/kept.txt", "kept");
    ASSERT_EQ(::chmod((tree + "/foreign").c_str(), 0555), 0);
    const auto before = test::duBytes(tree);
    const std::string answer = removeAsOrdinaryUser(tree, {tree + "/foreign", kept}, Removal::checkedItem);
    const auto after = test::duBytes(tree);
    ASSERT_TRUE(before && after);
    // a.txt, b.txt, sub and sub/c.txt
    EXPECT_EQ(answer, "partial 4 " + std::to_string(*before - *after) + " " + canonicalPath(tree) +
                          "/foreign/kept.txt: Permission denied");
    EXPECT_TRUE(exists(kept));
    EXPECT_FALSE(exists(tree + "/sub"));
}

// A read-only folder of the user's own is made writable on the way: the
// fresh measurement holds nothing back and the item goes whole.
TEST_F(PermanentRemovalAsUserTest, AReadOnlyFolderOfTheUsersOwnGoes) {
    const std::string cache = makeItem("Downloads/cache");
    writeHomeFile("Downloads/cache/sub/kept.bin", "kept");
    ASSERT_EQ(::chmod((cache + "/sub").c_str(), 0555), 0);
    EXPECT_EQ(removeAsOrdinaryUser(cache), "removed");
    EXPECT_FALSE(exists(cache));
}

// What this user cannot delete is found by the fresh measurement before
// anything goes: the removal refuses the item whole and says what and why. A
// folder of another owner must let the user write and search it; in a sticky
// folder of another owner only the user's own entries go; in the user's own
// sticky folder, all.
TEST_F(PermanentRemovalAsUserTest, AnEntryOfAnotherOwnerThisUserCannotDeleteIsRefusedBeforeAnythingGoes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give entries another owner";
    struct Case {
        const char* name;
        mode_t mode;       // of cache/sub
        bool rootsFolder;  // cache/sub is left to root
        std::string refusal;  // of cache/sub/kept.bin (root's): "sub", "kept" or "" for none
    };
    const Case cases[] = {
        {"another owner's folder the user may not write", 0755, true, "sub"},
        {"another owner's folder the user may write but not search", 0666, true, "sub"},
        {"another owner's folder the user may write and search", 0777, true, ""},
        {"root's file in root's sticky folder", 01777, true, "kept"},
        {"root's file in the user's sticky folder", 01777, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cache = makeItem("Downloads/cache");
        const std::string sub = cache + "/sub";
        const std::string kept = writeHomeFile("Downloads/cache/sub/kept.bin", "kept");
        ASSERT_EQ(::chmod(sub.c_str(), c.mode), 0);
        std::vector<std::string> foreign = {kept};
        if (c.rootsFolder) foreign.push_back(sub);
        const std::string answer = removeAsOrdinaryUser(cache, foreign);
        // Named as every text names a place in the home.
        if (c.refusal == "sub") {
            EXPECT_EQ(answer,
                      "error Não pode ser apagado por este usuário: ~/Downloads/cache/sub pertence a outro usuário.");
        } else if (c.refusal == "kept") {
            EXPECT_EQ(answer, "error Não pode ser apagado por este usuário: ~/Downloads/cache/sub/kept.bin"
                              " pertence a outro usuário, numa pasta com sticky bit (chmod +t).");
        } else {
            EXPECT_EQ(answer, "removed");
            EXPECT_FALSE(exists(cache));
        }
        if (!c.refusal.empty()) {
            EXPECT_TRUE(exists(cache + "/a.txt"));
            EXPECT_TRUE(exists(kept));
        }
        if (exists(cache)) {
            ::chmod(sub.c_str(), 0755);
            std::filesystem::remove_all(cache);
        }
    }
}

// A file or folder flagged immutable or append-only (chattr +i, +a) inside
// the item keeps it whole: nothing goes and the refusal says which and why.
TEST_F(PermanentRemovalAsUserTest, AFlaggedEntryIsRefusedBeforeAnythingGoes) {
    struct Case {
        const char* name;
        const char* flagged;  // below the item
        int flags;
        const char* says;
    };
    const Case cases[] = {
        {"an immutable file", "sub/kept.bin", FS_IMMUTABLE_FL, " é imutável (chattr +i)."},
        {"an append-only folder", "sub", FS_APPEND_FL, " só aceita acréscimos (chattr +a)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cache = makeItem("Downloads/cache");
        const std::string kept = writeHomeFile("Downloads/cache/sub/kept.bin", "kept");
        const std::string flagged = cache + "/" + c.flagged;
        std::string answer;
        {
            // Left to root: a flagged entry's owner cannot change.
            test::ScopedFileFlags flags(flagged, c.flags);
            if (!flags.set()) GTEST_SKIP() << flags.why();
            answer = removeAsOrdinaryUser(cache, {flagged});
        }
        EXPECT_EQ(answer, "error Não pode ser apagado: ~/Downloads/cache/" + std::string(c.flagged) + c.says);
        EXPECT_TRUE(exists(cache + "/a.txt"));
        EXPECT_TRUE(exists(kept));
        std::filesystem::remove_all(cache);
    }
}

}  // namespace
}  // namespace tidvane
