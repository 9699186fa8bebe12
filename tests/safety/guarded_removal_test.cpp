#include "safety/guarded_removal.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/trash.h"
#include "readclient/read_inventory.h"
#include "safety_test_home.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

FileUsageSnapshot snapshotTakenAt(platform::Date capturedAt) {
    FileUsageSnapshot snapshot;
    snapshot.capturedAt = capturedAt;
    return snapshot;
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
        ReadInventory::setWorkerURLForTesting(TIDVANE_WORKER_PATH);
        captured_ = snapshotTakenAt(platform::now());
        SafetyGuard::overrideUsageCaptureForTesting([this] {
            ++captures_;
            // Whatever changes while the usage tools run lands between the two gate runs.
            if (duringChecks_) duringChecks_();
            return captured_;
        });
        item_ = makeItem("Downloads/item");
    }

    void TearDown() override { ReadInventory::setWorkerURLForTesting(std::nullopt); }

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
         "Caminho protegido (Documentos, Chaves, Fotos, Mail, Mensagens, CloudStorage ou iCloud), não será "
         "removido: " +
             documents,
         documents + "/a.txt"},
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
                          SafetyGuard::remove(attempt.path, mode, attempt.expected, attempt.usage,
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
        }
    }
    EXPECT_TRUE(platform::Trash().list().empty());
}

TEST_F(GuardedRemovalTest, MovesToTheTrashOrDeletesAndReportsWhereItWent) {
    const auto trashed =
        SafetyGuard::remove(item_, RemovalMode::trash, FileIdentity::read(item_), std::nullopt);
    ASSERT_TRUE(trashed.has_value());
    EXPECT_EQ(platform::parentPath(*trashed), platform::Trash().filesFolder());
    EXPECT_TRUE(exists(*trashed + "/a.txt"));
    EXPECT_FALSE(exists(item_));

    const std::string other = makeItem("Downloads/other");
    writeHomeFile("Downloads/other/deep/er/b.txt");
    EXPECT_EQ(SafetyGuard::remove(other, RemovalMode::permanent, FileIdentity::read(other), std::nullopt),
              std::nullopt);
    EXPECT_FALSE(exists(other));
    EXPECT_EQ(platform::Trash().list().size(), 1u);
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
        const std::string text = refusalText(
            [&] { SafetyGuard::remove(path, RemovalMode::permanent, std::nullopt, std::nullopt); });
        EXPECT_EQ(text, c.removed ? "" : std::string(SafetyGuard::protectedContentText) + path);
        EXPECT_EQ(exists(path), !c.removed) << c.relative;
    }
}

TEST_F(GuardedRemovalTest, AnIncompleteMeasurementRefuses) {
    ReadInventory::setWorkerURLForTesting(dir_ / "no-worker");
    EXPECT_EQ(
        refusalText([&] { SafetyGuard::remove(item_, RemovalMode::permanent, std::nullopt, std::nullopt); }),
        std::string(SafetyGuard::protectedContentText) + item_);
    EXPECT_TRUE(exists(item_ + "/a.txt"));
}

TEST_F(GuardedRemovalTest, AYoungUsageSnapshotIsReusedAndAnOldOneTakenAgain) {
    captured_.issues.push_back(std::string(FileUsageSnapshot::openFilesIssue));
    const std::string other = makeItem("Downloads/other");

    SafetyGuard::remove(item_, RemovalMode::permanent, std::nullopt, snapshotTakenAt(platform::now() - 5s));
    EXPECT_FALSE(exists(item_));
    EXPECT_EQ(captures_, 0);

    EXPECT_EQ(refusalText([&] {
                  SafetyGuard::remove(other, RemovalMode::permanent, std::nullopt,
                                      snapshotTakenAt(platform::now() - 10s));
              }),
              std::string(FileUsageSnapshot::openFilesIssue) + " " + other);
    EXPECT_EQ(captures_, 1);
    EXPECT_TRUE(exists(other));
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
        EXPECT_EQ(refusalText(
                      [&] { SafetyGuard::remove(item, mode, FileIdentity::read(item), std::nullopt, swap); }),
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
    EXPECT_EQ(
        refusalText([&] { SafetyGuard::remove(path, RemovalMode::permanent, std::nullopt, std::nullopt); }),
        "Não é permitido alterar pastas de outros usuários: " + outside + "/shortcut");
    EXPECT_TRUE(exists(outside + "/shortcut"));
}

// "link/.." climbs out of the link's target when the system walks the path,
// while the removal acts on the folder the text names: the identity the
// caller recorded must be compared with that item, not with a look-alike.
TEST_F(GuardedRemovalTest, TheIdentityIsComparedWithTheItemTheRemovalActsOn) {
    const std::string lookAlike = makeItem("elsewhere/deep/box");
    makeItem("elsewhere/deep/inner");
    const std::string box = makeItem("Downloads/box");
    ASSERT_EQ(::symlink(home("elsewhere/deep/inner").c_str(), home("Downloads/link").c_str()), 0);
    const std::string path = home("Downloads/link/../box");

    for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
        EXPECT_EQ(refusalText(
                      [&] { SafetyGuard::remove(path, mode, FileIdentity::read(lookAlike), std::nullopt); }),
                  std::string(SafetyGuard::changedSinceScanText) + path);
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

    const auto trashed = SafetyGuard::removeCheckedItem(item_, RemovalMode::trash, *FileIdentity::read(item_));
    ASSERT_TRUE(trashed.has_value());
    EXPECT_TRUE(exists(*trashed + "/a.txt"));
    EXPECT_FALSE(exists(item_));
}

TEST_F(GuardedRemovalTest, DeleteTreeRemovesALinkItselfNeverItsTarget) {
    ASSERT_EQ(::symlink(item_.c_str(), home("Downloads/link").c_str()), 0);
    SafetyGuard::deleteTree(home("Downloads/link"));
    EXPECT_FALSE(exists(home("Downloads/link")));
    EXPECT_TRUE(exists(item_ + "/a.txt"));
}

// Runs `body` in a forked child and returns its exit code.
int runInChild(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

// Runs `body` without root's power to remove anything: in a child that has
// dropped to nobody when the tests run as root. Returns its exit code.
int runUnprivileged(const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    return runInChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 90;
        return body();
    });
}

// A disk mounted at the item belongs to another file system: deleting the
// item must fail without emptying the disk, whichever way its entries are removed.
TEST_F(GuardedRemovalTest, DeleteTreeNeverEmptiesAMountedFileSystem) {
    constexpr int kNoMountHere = 77;
    const std::string disk = makeHomeDir("Downloads/disk");
    const int outcome = runInChild([&] {
        // A mount namespace of its own, so the mount ends with the child.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return kNoMountHere;
        }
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
    if (outcome == kNoMountHere) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome, 0);
}

TEST_F(GuardedRemovalTest, DeleteTreeReportsTheEntryThatResistedAndKeepsTheFolder) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    const std::string folder = dir_.makeDir("shared/folder");
    dir_.writeFile("shared/folder/a.txt");
    dir_.writeFile("shared/folder/locked/x.txt");
    dir_.writeFile("shared/folder/z.txt");
    ASSERT_EQ(::chmod((dir_ / "shared").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder + "/locked").c_str(), 0555), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((folder + "/locked").c_str(), 0, 0), 0);
    }

    const int outcome = runUnprivileged([&] {
        try {
            SafetyGuard::deleteTree(folder);
            return 1;
        } catch (const std::system_error& error) {
            return error.code() == std::errc::permission_denied ? 0 : 2;
        }
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(exists(folder + "/locked/x.txt"));
    EXPECT_FALSE(exists(folder + "/a.txt"));
    EXPECT_FALSE(exists(folder + "/z.txt"));
    ::chmod((folder + "/locked").c_str(), 0755);
}

TEST_F(GuardedRemovalTest, RemoveFromTrashDeletesOnlyDirectItemsOfTheUsersTrash) {
    const platform::Trash trash;
    const std::string trashed = trash.trashItem(item_);
    const std::string files = trash.filesFolder();
    makeItem("Downloads/deep");
    const std::string deep = trash.trashItem(home("Downloads/deep")) + "/a.txt";
    const std::string outside = makeItem("Downloads/outside");

    const std::string refusals[] = {
        files,         files + "/",     deep,
        outside,       files + "/x/..", files + "/./" + platform::lastPathComponent(trashed),
        trashed + "/."};
    for (const auto& path : refusals) {
        EXPECT_EQ(refusalText([&] { SafetyGuard::removeFromTrash(path); }),
                  std::string(SafetyGuard::outsideTrashText) + path);
    }
    EXPECT_TRUE(exists(deep));
    EXPECT_TRUE(exists(outside));

    SafetyGuard::removeFromTrash(trashed);
    EXPECT_FALSE(exists(trashed));
    EXPECT_EQ(trash.list().size(), 1u);
    EXPECT_FALSE(exists(trash.infoFolder() + "/" + platform::lastPathComponent(trashed) + ".trashinfo"));
}

}  // namespace
}  // namespace tidvane
