/*
 * Runs the Trash class against real files in a temporary folder and checks what is left on disk
 * after each operation. A trashed item moves into the trash's files folder, and a .trashinfo file
 * of the same name in the info folder records its origin and deletion date, which listing and
 * restoring read back. The fixture points the home and data folders into the temporary folder, and
 * a derived fixture mounts a small file system to reach the trash kept on another volume. Later
 * tests take a file's identity first and pass it to removal or restore, which must refuse when
 * another object has taken the name.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <atomic>
#include <functional>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "support/file_helpers.h"
#include "support/file_stamps.h"
#include "support/scoped_env.h"
#include "support/scoped_mount.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

using test::readFile;

using namespace std::chrono_literals;

using test::exists;

// Goes two levels up from the item and down into info: <root>/files/a.txt gives
// <root>/info/a.txt.trashinfo. Because the root comes from the item's own path, this works for a
// volume's trash as well as for the home one.
std::string infoPathOf(const std::string& trashedPath) {
    return appendPath(appendPath(parentPath(parentPath(trashedPath)), "info"),
                      lastPathComponent(trashedPath) + ".trashinfo");
}

// Volume trashes carry the numeric user id in their folder name, so expected paths are built from
// it.
std::string uid() { return std::to_string(::getuid()); }

class TrashTest : public ::testing::Test {
protected:
    // The base path has its symbolic links resolved before the trash root is built from it. The
    // trash gets its root explicitly, so it does not depend on the environment set in the body; a
    // default-made Trash does.
    TrashTest() : base(resolveSymlinks(dir.path())), trash(base + "/data/Trash") {
        env.set("HOME", base + "/home").set("XDG_DATA_HOME", base + "/data");
    }

    // The one item listed for `trashedPath`.
    Trash::Item listed(const std::string& trashedPath) const {
        // A missing item fails the test but does not stop it: the caller gets an empty Item, so
        // the end iterator is never dereferenced.
        auto items = trash.list();
        auto found = std::find_if(items.begin(), items.end(),
                                  [&](const Trash::Item& item) { return item.trashedPath == trashedPath; });
        EXPECT_NE(found, items.end()) << trashedPath;
        return found != items.end() ? *found : Trash::Item{};
    }

    // Members are initialised in declaration order, and base reads dir while trash reads base.
    // Moving dir or base further down would use them before they exist.
    test::TempDir dir;
    test::ScopedEnv env;
    const std::string base;
    Trash trash;
};

// With no arguments the root comes from XDG_DATA_HOME, which the fixture has set to the data
// folder.
TEST_F(TrashTest, DefaultTrashIsInTheDataHome) {
    EXPECT_EQ(Trash().root(), base + "/data/Trash");
    EXPECT_EQ(Trash().filesFolder(), base + "/data/Trash/files");
    EXPECT_EQ(Trash().infoFolder(), base + "/data/Trash/info");
}

TEST_F(TrashTest, TrashesAFileWritingItsInfoFirst) {
    const std::string original = dir.writeFile("docs/Relatório final 100%.txt", "content");
    const auto before = std::chrono::system_clock::now();
    const std::string trashed = trash.trashItem(original);

    EXPECT_EQ(trashed, trash.filesFolder() + "/Relatório final 100%.txt");
    EXPECT_FALSE(exists(original));
    EXPECT_EQ(readFile(trashed), "content");

    const std::string info = readFile(infoPathOf(trashed));
    // The whole file has to match, so an extra line or a missing final newline fails. The dot does
    // not match a newline, which keeps the captured path on its own line.
    const std::regex layout(
        "\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(info, match, layout)) << info;
    // The path is stored percent-encoded, byte by byte in UTF-8: the accented o becomes %C3%B3, a
    // space %20 and the percent sign itself %25.
    EXPECT_EQ(match[1].str(), percentEncodePath(original));
    EXPECT_NE(match[1].str().find("Relat%C3%B3rio%20final%20100%25.txt"), std::string::npos);

    struct stat folder {};
    ASSERT_EQ(::stat(trash.filesFolder().c_str(), &folder), 0);
    // The folder made on first use is closed to other users.
    EXPECT_EQ(folder.st_mode & 0777, 0700U);

    auto item = listed(trashed);
    EXPECT_EQ(item.originalPath, original);
    EXPECT_FALSE(item.isDirectory);
    ASSERT_TRUE(item.deletionDate);
    // The info file keeps whole seconds, so the date read back can be up to a second earlier than
    // the time taken before the call. Two seconds of tolerance cover that.
    EXPECT_LE(std::chrono::abs(*item.deletionDate - before), 2s);
}

TEST_F(TrashTest, TrashesFoldersAndLinksAsThemselves) {
    const std::string folder = dir.writeFile("folder/inside.txt", "x");
    const std::string target = dir.writeFile("target/keep.txt", "keep");
    const std::string link = base + "/link";
    // The link points to a folder, so following it at any step would move or list the target
    // instead of the link.
    ASSERT_EQ(::symlink(parentPath(target).c_str(), link.c_str()), 0);

    const std::string trashedFolder = trash.trashItem(parentPath(folder));
    const std::string trashedLink = trash.trashItem(link);

    EXPECT_TRUE(listed(trashedFolder).isDirectory);
    EXPECT_TRUE(exists(trashedFolder + "/inside.txt"));
    struct stat info {};
    // lstat looks at the link itself, where stat would report the folder it leads to.
    ASSERT_EQ(::lstat(trashedLink.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_FALSE(listed(trashedLink).isDirectory);
    EXPECT_EQ(readFile(target), "keep");
}

TEST_F(TrashTest, TrashItemAtMovesTheEntryOfTheOpenedFolderOnly) {
    dir.writeFile("work/item", "checked");
    dir.writeFile("elsewhere/item", "outside");
    // The descriptor stays bound to this folder even after its path is renamed, and that is what
    // the rest of the test relies on.
    UniqueFd folder = openDirectoryNoFollow(base + "/work");
    ASSERT_TRUE(folder);
    // After the checks the folder's path is made to lead somewhere else.
    ASSERT_EQ(::rename((base + "/work").c_str(), (base + "/moved").c_str()), 0);
    // From here on, work/item by path is the outside file, while the same name under the
    // descriptor is still the checked one.
    ASSERT_EQ(::symlink((base + "/elsewhere").c_str(), (base + "/work").c_str()), 0);

    const std::string trashed = trash.trashItemAt(folder.get(), base + "/work", "item");
    EXPECT_EQ(readFile(trashed), "checked");
    EXPECT_FALSE(exists(base + "/moved/item"));
    EXPECT_EQ(readFile(base + "/elsewhere/item"), "outside");
    // The recorded origin is built from the folder path the caller passes, not from where the
    // opened folder has moved to.
    EXPECT_EQ(listed(trashed).originalPath, base + "/work/item");

    // The name must be a single entry of the opened folder: empty, dot, dot-dot and anything with
    // a slash are refused. A plain name that does not exist fails with the same error type.
    for (const char* name : {"", ".", "..", "elsewhere/item", "missing"}) {
        EXPECT_THROW(trash.trashItemAt(folder.get(), base + "/work", name), TrashError) << name;
    }
    const auto infoFiles = std::distance(std::filesystem::directory_iterator(trash.infoFolder()),
                                         std::filesystem::directory_iterator());
    EXPECT_EQ(infoFiles, 1) << "a refusal leaves no info file behind";
    EXPECT_EQ(readFile(base + "/elsewhere/item"), "outside");
}

// The rename takes whatever the name leads to at that moment: when that is not
// the object the caller checked, it goes back and the Trash forgets it.
TEST_F(TrashTest, TrashItemAtMovesBackAnObjectOtherThanTheExpectedOne) {
    dir.writeFile("work/item", "checked");
    dir.writeFile("elsewhere/item", "outside");
    UniqueFd folder = openDirectoryNoFollow(base + "/work");
    const auto checked = identityAt(folder.get(), "item");
    ASSERT_TRUE(checked);
    // RENAME_EXCHANGE swaps the two names in one step, so both files survive and work/item now
    // holds the unchecked one.
    ASSERT_EQ(::renameat2(AT_FDCWD, (base + "/work/item").c_str(), AT_FDCWD,
                          (base + "/elsewhere/item").c_str(), RENAME_EXCHANGE),
              0);

    EXPECT_THROW(trash.trashItemAt(folder.get(), base + "/work", "item", checked), TrashItemReplaced);
    // The wrong object is back under its old name, and neither an item nor an info file is left in
    // the Trash.
    EXPECT_EQ(readFile(base + "/work/item"), "outside");
    EXPECT_TRUE(trash.list().empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(trash.infoFolder()),
                            std::filesystem::directory_iterator()),
              0);

    UniqueFd elsewhere = openDirectoryNoFollow(base + "/elsewhere");
    // The identity belongs to the file and not to its name. The exchange moved the checked file to
    // elsewhere/item, where the same expectation is now met.
    const std::string trashed = trash.trashItemAt(elsewhere.get(), base + "/elsewhere", "item", checked);
    EXPECT_EQ(readFile(trashed), "checked");
}

TEST_F(TrashTest, PicksAFreeNameKeepingTheExtension) {
    std::vector<std::string> trashed;
    for (const char* folder : {"a", "b", "c"}) {
        // Each file's content is the name of its source folder, which later shows which of the
        // equal names ended up where.
        trashed.push_back(trash.trashItem(dir.writeFile(std::string(folder) + "/Foo.app", folder)));
    }
    trashed.push_back(trash.trashItem(dir.writeFile("a/.hidden", "h1")));
    trashed.push_back(trash.trashItem(dir.writeFile("b/.hidden", "h2")));
    // The number goes before the extension and starts at 2: Foo.app, Foo.2.app, Foo.3.app. A
    // leading dot does not start an extension, so .hidden becomes .hidden.2.
    const std::vector<std::string> names = {"Foo.app", "Foo.2.app", "Foo.3.app", ".hidden", ".hidden.2"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(trashed[i], trash.filesFolder() + "/" + names[i]);
        EXPECT_TRUE(exists(infoPathOf(trashed[i]))) << names[i];
    }
    EXPECT_EQ(readFile(trashed[2]), "c");
    EXPECT_EQ(listed(trashed[1]).originalPath, base + "/b/Foo.app");
}

TEST_F(TrashTest, NeverReplacesAnItemWhoseInfoIsMissing) {
    // A file placed straight in the files folder has no info file, so a free info name alone does
    // not prove that the item name is free.
    const std::string orphan = dir.writeFile("data/Trash/files/note.txt", "orphan");
    const std::string trashed = trash.trashItem(dir.writeFile("note.txt", "new"));
    EXPECT_EQ(trashed, trash.filesFolder() + "/note.2.txt");
    EXPECT_EQ(readFile(orphan), "orphan");
    EXPECT_FALSE(exists(infoPathOf(orphan)));

    auto item = listed(orphan);
    // An item without an info file is still listed, with an empty origin and no date.
    EXPECT_EQ(item.originalPath, "");
    EXPECT_FALSE(item.deletionDate);
}

TEST_F(TrashTest, LongNamesStillGetAnInfoFile) {
    // The name is 244 bytes, and with .trashinfo it is 254, just under the usual limit of 255. The
    // second copy would need .2 as well, making 256, so its base name has to be shortened.
    const std::string name = std::string(240, 'n') + ".txt";
    const std::string first = trash.trashItem(dir.writeFile("a/" + name, "1"));
    const std::string second = trash.trashItem(dir.writeFile("b/" + name, "2"));
    EXPECT_NE(first, second);
    for (const auto& trashed : {first, second}) {
        EXPECT_EQ(pathExtension(trashed), "txt");
        EXPECT_TRUE(exists(infoPathOf(trashed))) << trashed;
    }
    // Shortening affects the name inside the Trash only; the info file still records the full
    // original path.
    EXPECT_EQ(listed(second).originalPath, base + "/b/" + name);
}

TEST_F(TrashTest, RefusesWhatCannotBeTrashed) {
    // A missing path, the file system root and a relative path are each refused with TrashError.
    EXPECT_THROW(trash.trashItem(base + "/missing"), TrashError);
    EXPECT_THROW(trash.trashItem("/"), TrashError);
    EXPECT_THROW(trash.trashItem("relative"), TrashError);
    // The trash cannot swallow a folder that holds it; no info file stays behind.
    dir.writeFile("data/Trash/files/.keep");
    EXPECT_THROW(trash.trashItem(base + "/data"), TrashError);
    EXPECT_TRUE(exists(base + "/data/Trash/files/.keep"));
    EXPECT_FALSE(exists(trash.infoFolder() + "/data.trashinfo"));
}

// Nothing has been trashed yet, so the files folder does not exist. That counts as an empty trash
// and not as an error.
TEST_F(TrashTest, ListsNothingWhenThereIsNoTrash) { EXPECT_TRUE(trash.list().empty()); }

TEST_F(TrashTest, IgnoresRelativeOrBrokenInfo) {
    dir.writeFile("data/Trash/files/rel", "");
    // In the home trash a relative Path gives no usable origin, and an unreadable date gives none.
    // The item itself stays listed.
    dir.writeFile("data/Trash/info/rel.trashinfo", "[Trash Info]\nPath=relative/rel\nDeletionDate=bad\n");
    dir.writeFile("data/Trash/files/other", "");
    // The Path under another group must not be taken, and the carriage returns at the line ends
    // must not become part of the values. The encoded /x%20y reads back as "/x y".
    dir.writeFile(
        "data/Trash/info/other.trashinfo",
        "[Other Group]\nPath=/wrong\n[Trash Info]\r\nPath=/x%20y\r\nDeletionDate=2024-02-29T10:11:12\r\n");
    EXPECT_EQ(listed(trash.filesFolder() + "/rel").originalPath, "");
    EXPECT_FALSE(listed(trash.filesFolder() + "/rel").deletionDate);
    auto other = listed(trash.filesFolder() + "/other");
    EXPECT_EQ(other.originalPath, "/x y");
    ASSERT_TRUE(other.deletionDate);
    // The date in the info file is local time, so it is converted back with the local zone before
    // its parts are compared. tm_year counts from 1900, which makes 2024 come out as 124.
    std::time_t seconds = std::chrono::system_clock::to_time_t(*other.deletionDate);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    EXPECT_EQ(local.tm_year, 124);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_sec, 12);
}

TEST_F(TrashTest, RestoresWithoutEverReplacing) {
    const std::string original = dir.writeFile("docs/a.txt", "old");
    const std::string trashed = trash.trashItem(original);

    dir.writeFile("docs/a.txt", "newer file");
    // With the original place taken, restore fails and changes nothing: the newer file, the
    // trashed item and its info file all stay, so a later attempt can succeed.
    EXPECT_THROW(trash.restore(trashed), TrashError);
    EXPECT_EQ(readFile(original), "newer file");
    EXPECT_EQ(readFile(trashed), "old");
    EXPECT_TRUE(exists(infoPathOf(trashed)));

    ASSERT_EQ(::unlink(original.c_str()), 0);
    // Once the place is free, the same call moves the item back, returns where it went and removes
    // the info file.
    EXPECT_EQ(trash.restore(trashed), original);
    EXPECT_EQ(readFile(original), "old");
    EXPECT_FALSE(exists(trashed));
    EXPECT_FALSE(exists(infoPathOf(trashed)));
}

TEST_F(TrashTest, RestoresFoldersToAChosenDestination) {
    // The parent of the written file is proj/src, so it is the src folder that goes to the Trash.
    const std::string folder = parentPath(dir.writeFile("proj/src/main.cpp", "int main() {}"));
    const std::string trashed = trash.trashItem(folder);
    dir.makeDir("elsewhere/existing");
    EXPECT_THROW(trash.restore(trashed, base + "/elsewhere/existing"),
                 TrashError);  // not even an empty folder

    // A destination names the item's new path itself, not a folder to put it in.
    EXPECT_EQ(trash.restore(trashed, base + "/elsewhere/src"), base + "/elsewhere/src");
    EXPECT_EQ(readFile(base + "/elsewhere/src/main.cpp"), "int main() {}");
    EXPECT_FALSE(exists(infoPathOf(trashed)));
}

TEST_F(TrashTest, RestoresIntoAFolderMadeAgainButNeverWithoutOrigin) {
    const std::string original = dir.writeFile("gone/a.txt", "x");
    const std::string trashed = trash.trashItem(original);
    // The folder is empty because its one file was trashed, so rmdir succeeds and restore has to
    // create the folder again.
    ASSERT_EQ(::rmdir((base + "/gone").c_str()), 0);
    EXPECT_EQ(trash.restore(trashed), original);
    EXPECT_EQ(readFile(original), "x");
    EXPECT_FALSE(exists(trashed));

    const std::string orphan = dir.writeFile("data/Trash/files/orphan", "");
    // No info file means no recorded origin, and without a destination from the caller there is
    // nowhere to restore to.
    EXPECT_THROW(trash.restore(orphan), TrashError);
}

TEST_F(TrashTest, RemoveItemDeletesTheTreeAndItsInfo) {
    const std::string outside = dir.writeFile("outside/keep.txt", "keep");
    const std::string folder = parentPath(dir.writeFile("junk/deep/file", "x"));
    // The link sits inside the tree that gets deleted and leads to a folder outside it. Removal
    // must delete the link itself and not go through it.
    ASSERT_EQ(::symlink(parentPath(outside).c_str(), (folder + "/link").c_str()), 0);
    const std::string trashed = trash.trashItem(parentPath(folder));

    trash.removeItem(trashed);
    EXPECT_FALSE(exists(trashed));
    EXPECT_FALSE(exists(infoPathOf(trashed)));
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_TRUE(trash.list().empty());
}

TEST_F(TrashTest, RemoveItemAcceptsOnlyDirectChildrenOfTheFilesFolder) {
    const std::string trashed = trash.trashItem(dir.writeFile("victim/file", "x"));
    const std::string info = infoPathOf(trashed);
    const std::string files = trash.filesFolder();
    dir.writeFile("precious/file", "keep");
    // It has the layout of a volume trash, but the folder holding it is an ordinary one and not
    // the top of a mounted file system.
    dir.writeFile("notmount/.Trash-" + uid() + "/files/item", "keep");

    // Several of these spellings, such as files//file and files/./file, lead to the real trashed
    // item. They are refused all the same: the path must be the files folder plus one plain name.
    const std::vector<std::string> refused = {
        files,
        trash.root(),
        files + "/",
        files + "/..",
        files + "/.",
        files + "/../info/file.trashinfo",
        files + "/file/..",
        files + "//file",
        files + "/./file",
        files + "/file/inner",
        base + "/precious/file",
        base + "/notmount/.Trash-" + uid() + "/files/item",  // not at the top of a file system
        "files/file",
        "",
        "/",
    };
    // The exception is caught by hand so that its text can be compared too: the message ends with
    // the path exactly as it was passed.
    for (const auto& path : refused) {
        try {
            trash.removeItem(path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const TrashError& error) {
            EXPECT_EQ(std::string(error.what()), "Item fora da Lixeira do usuário: " + path);
        }
    }
    EXPECT_TRUE(exists(trashed));
    EXPECT_TRUE(exists(info));
    EXPECT_TRUE(exists(base + "/precious/file"));
    EXPECT_TRUE(exists(base + "/notmount/.Trash-" + uid() + "/files/item"));
    EXPECT_THROW(trash.restore(files + "/../info/file.trashinfo"), TrashError);

    // A well-formed path that names nothing is an error as well, not a silent success.
    EXPECT_THROW(trash.removeItem(files + "/missing"), TrashError);
}

// Items on another file system need a mounted one; tests skip where mounting is not allowed.
class OtherVolumeTrash : public TrashTest {
protected:
    // Skipping in SetUp keeps the test body from running, but TearDown still runs, so the flag is
    // set only after the mount has succeeded.
    void SetUp() override {
        mountPoint = dir.makeDir("volume");
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a file system here";
        }
        mounted = true;
    }
    void TearDown() override {
        // This runs before the fixture's members are destroyed, so the mount is gone when the
        // temporary folder is cleaned up. MNT_DETACH lets the unmount go through even if something
        // still holds the volume open.
        if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }

    std::string mountPoint;
    bool mounted = false;
};

TEST_F(OtherVolumeTrash, UsesTheVolumesOwnTrashWithRelativePaths) {
    const std::string original = dir.writeFile("volume/docs/a b.txt", "on volume");
    const std::string trashed = trash.trashItem(original);
    EXPECT_EQ(trashed, mountPoint + "/.Trash-" + uid() + "/files/a b.txt");
    EXPECT_EQ(readFile(trashed), "on volume");
    // On a volume the path is stored relative to its top: <volume>/docs/a b.txt becomes
    // docs/a%20b.txt. The newline in the searched text makes sure that the value starts there and
    // is not the tail of an absolute path.
    EXPECT_NE(readFile(infoPathOf(trashed)).find("\nPath=docs/a%20b.txt\n"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((mountPoint + "/.Trash-" + uid()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    EXPECT_TRUE(trash.list().empty());  // the home trash only
    EXPECT_FALSE(exists(trash.infoFolder() + "/a b.txt.trashinfo"));

    // Restore puts the relative path back under the volume's top to find the original place.
    EXPECT_EQ(trash.restore(trashed), original);
    EXPECT_EQ(readFile(original), "on volume");
    EXPECT_FALSE(exists(infoPathOf(trashed)));

    const std::string again = trash.trashItem(original);
    trash.removeItem(again);
    EXPECT_FALSE(exists(again));
    EXPECT_FALSE(exists(infoPathOf(again)));
}

TEST_F(OtherVolumeTrash, RestoresNothingOutsideTheVolumeAnInfoFileClimbsOutOf) {
    const std::string trashed = trash.trashItem(dir.writeFile("volume/x", "x"));
    {
        // Truncating replaces the recorded path with a hostile one, and the block closes the
        // stream so that the text is on disk before restore reads it. From the volume's top,
        // docs/.. is the top again and the next .. leaves it, so the path would end beside the
        // mount point.
        std::ofstream info(infoPathOf(trashed), std::ios::trunc);
        info << "[Trash Info]\nPath=docs/../../outside\nDeletionDate=2026-01-02T03:04:05\n";
    }
    try {
        trash.restore(trashed);
        ADD_FAILURE() << "restored";
    } catch (const TrashError& error) {
        // A path that climbs out is treated as an unknown origin, the same as having none.
        EXPECT_EQ(std::string(error.what()),
                  "Não foi possível restaurar " + trashed + " da Lixeira: o local de origem é desconhecido.");
    }
    EXPECT_EQ(readFile(trashed), "x");
    EXPECT_FALSE(exists(parentPath(mountPoint) + "/outside"));
}

TEST_F(OtherVolumeTrash, UsesASharedStickyTrashWhenTheVolumeHasOne) {
    const std::string shared = dir.makeDir("volume/.Trash");
    // The sticky bit stops users from renaming or deleting each other's entries in a folder that
    // all can write to. With it set, the user's trash is the folder named by the user id inside
    // .Trash.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string trashed = trash.trashItem(dir.writeFile("volume/x", "x"));
    EXPECT_EQ(trashed, shared + "/" + uid() + "/files/x");
}

TEST_F(OtherVolumeTrash, IgnoresASharedTrashWithoutTheStickyBit) {
    const std::string shared = dir.makeDir("volume/.Trash");
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string trashed = trash.trashItem(dir.writeFile("volume/x", "x"));
    // Without the sticky bit the shared folder is passed over, and the user's own .Trash-<uid> at
    // the volume's top is used instead.
    EXPECT_EQ(trashed, mountPoint + "/.Trash-" + uid() + "/files/x");
}

TEST_F(OtherVolumeTrash, RefusesWhenTheVolumeCannotHoldATrash) {
    const std::string original = dir.writeFile("volume/x", "x");
    // The file has to be written before the volume turns read-only. After that no trash folder can
    // be created on it.
    ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    try {
        trash.trashItem(original);
        ADD_FAILURE() << "trashed";
    } catch (const TrashError& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "Não foi possível mover para a Lixeira: o item está em outro volume sem Lixeira disponível: " +
                original);
    }
    // The item is not copied to the home trash as a substitute: it stays where it was, and no info
    // file for it appears there.
    EXPECT_EQ(readFile(original), "x");
    EXPECT_TRUE(trash.list().empty());
    EXPECT_FALSE(exists(trash.infoFolder() + "/x.trashinfo"));
}

// On a file system that keeps no birth time (ramfs), an item's identity
// stamp is its change time, which removing any name of a file sets for all
// its names. Two items that are names of one file, emptied together, both
// go: the second is still the listed object, changed only by the first's
// removal, so the file is counted once, with the last of its names.
TEST_F(TrashTest, TwoItemsThatAreNamesOfOneFileGoTogetherWhereNoBirthTimeIsKept) {
    const std::string volume = dir.makeDir("volume");
    const test::ScopedMount ramfs(volume, "ramfs", "mode=0755");
    if (!ramfs.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    const std::string file = dir.writeFile("volume/film.mkv", std::string(100'000, 'f'));
    const std::string link = volume + "/film-link.mkv";
    // A hard link gives the same file a second name, so removing either name changes the stamps
    // seen through the other.
    ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
    const std::string first = trash.trashItem(file);
    const std::string second = trash.trashItem(link);
    // Both identities are read before anything is removed, as they would be from one listing.
    const auto firstListed = FileIdentity::read(first);
    const auto secondListed = FileIdentity::read(second);
    ASSERT_TRUE(firstListed && secondListed);
    // What the first removal changes is stamped after the listing.
    test::letFileStampsPass(now());

    // The two tallies share one ledger, so the second removal can tell that the first one already
    // took a name of this file.
    const auto links = std::make_shared<LinkLedger>();
    RemovalTally firstTally{.entries = {}, .bytes = {}, .links = links};
    RemovalTally secondTally{.entries = {}, .bytes = {}, .links = links};
    trash.removeItem(first, firstListed, &firstTally);
    EXPECT_NO_THROW(trash.removeItem(second, secondListed, &secondTally));
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    // Two names were removed, one entry each. Only the sum is checked, not how it is split between
    // the tallies.
    EXPECT_EQ(firstTally.entries.load() + secondTally.entries.load(), 2);

    // Another object under a listed name is still left alone.
    const std::string third = trash.trashItem(dir.writeFile("volume/notes.txt", "n"));
    const auto thirdListed = FileIdentity::read(third);
    ASSERT_EQ(::unlink(third.c_str()), 0);
    // The new file takes the name of the item just unlinked, so the path matches the listing but
    // the object does not.
    dir.writeFile("volume/.Trash-" + uid() + "/files/notes.txt", "other");
    EXPECT_THROW(trash.removeItem(third, thirdListed, &firstTally), TrashItemReplaced);
    EXPECT_EQ(readFile(third), "other");
}

// Anyone may make ".Trash-$uid" or ".Trash" at the top of a shared volume. Only
// what the freedesktop.org rules let count as this user's trash is listed,
// emptied or restored from; a link planted there never leads anywhere.
TEST_F(TrashTest, VolumeTrashesCountOnlyWhenTheyAreTheUsersOwnRealFolders) {
    struct Case {
        std::string name;
        std::function<std::string(const std::string& top)> plant;  // the trash root to use
        bool listed;
        bool needsRoot = false;
    };
    // The target of the planted links has files and info folders like a real trash. Following a
    // link would therefore list the page as an item and let it be deleted.
    const std::string victim = dir.makeDir("home/Documents/site");
    dir.writeFile("home/Documents/site/files/page.html", "site");
    dir.writeFile("home/Documents/site/info/page.html.trashinfo", "[Trash Info]\nPath=page.html\n");
    // writeFile takes a path relative to the temporary folder, so the base and its slash are cut
    // off: <base>/volumes/0/.Trash-7 becomes volumes/0/.Trash-7. The mode is set afterwards, since
    // the folders are created by that write.
    const auto privateTrash = [&](const std::string& root) {
        dir.writeFile(root.substr(base.size() + 1) + "/files/item", "item");
        ::chmod(root.c_str(), 0700);
        return root;
    };
    const std::vector<Case> cases = {
        {"own .Trash-uid", [&](const std::string& top) { return privateTrash(top + "/.Trash-" + uid()); }, true},
        {"link as .Trash-uid",
         [&](const std::string& top) {
             std::filesystem::create_directory_symlink(victim, top + "/.Trash-" + uid());
             return top + "/.Trash-" + uid();
         },
         false},
        {"another user's .Trash-uid",
         [&](const std::string& top) {
             const std::string root = privateTrash(top + "/.Trash-" + uid());
             EXPECT_EQ(::chown(root.c_str(), 65534, 65534), 0);
             return root;
         },
         false, true},
        {"sticky .Trash with the user's folder",
         [&](const std::string& top) {
             // The user's folder is created first, which also makes .Trash, and then .Trash gets
             // the sticky bit.
             const std::string root = privateTrash(top + "/.Trash/" + uid());
             ::chmod((top + "/.Trash").c_str(), 01777);
             return root;
         },
         true},
        {".Trash without the sticky bit",
         [&](const std::string& top) {
             const std::string root = privateTrash(top + "/.Trash/" + uid());
             ::chmod((top + "/.Trash").c_str(), 0777);
             return root;
         },
         false},
        {"sticky .Trash that is a link",
         [&](const std::string& top) {
             // Everything here is as the rules want, the sticky bit and the private user folder
             // included, except that .Trash is a link to a folder beside the volume.
             const std::string shared = dir.makeDir(top.substr(base.size() + 1) + "-shared");
             privateTrash(shared + "/" + uid());
             ::chmod(shared.c_str(), 01777);
             std::filesystem::create_directory_symlink(shared, top + "/.Trash");
             return top + "/.Trash/" + uid();
         },
         false},
        {"link as the user's folder in .Trash",
         [&](const std::string& top) {
             dir.makeDir(top.substr(base.size() + 1) + "/.Trash");
             ::chmod((top + "/.Trash").c_str(), 01777);
             std::filesystem::create_directory_symlink(victim, top + "/.Trash/" + uid());
             return top + "/.Trash/" + uid();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::getuid() != 0) continue;  // only root can give a folder away here
        // The position of the case in the vector gives each one its own volume folder: volumes/0,
        // volumes/1 and so on. This needs c to be a reference, since the address of a copy would
        // have no relation to the vector.
        const std::string top = dir.makeDir("volumes/" + std::to_string(&c - cases.data()));
        const std::string root = c.plant(top);
        // The fixture's trash knows nothing of these folders, so each case makes a Trash that is
        // told about its volume.
        const Trash withVolume(base + "/data/Trash", {top});
        const Trash::Listing listing = withVolume.listAll();
        const std::string item = root + (c.listed ? "/files/item" : "/files/page.html");
        EXPECT_EQ(listing.items.size(), c.listed ? 1U : 0U);
        EXPECT_TRUE(listing.unreadable.empty());
        // A root that is turned down is reported as skipped and not as unreadable, so the listing
        // still counts as complete.
        EXPECT_EQ(listing.skipped, c.listed ? std::vector<std::string>{} : std::vector<std::string>{root});
        if (c.listed) {
            withVolume.removeItem(item, listing.items.at(0).identity);
            EXPECT_FALSE(exists(item));
        } else {
            EXPECT_THROW(withVolume.removeItem(item), TrashError);
            // A destination is given so that the refusal cannot come from an unknown origin.
            EXPECT_THROW(withVolume.restore(item, base + "/home/restored"), TrashError);
        }
    }
    EXPECT_EQ(readFile(victim + "/files/page.html"), "site");
    EXPECT_TRUE(exists(victim + "/info/page.html.trashinfo"));
    EXPECT_FALSE(exists(base + "/home/restored"));
}

// A mount the user may not enter (tracefs, mounted root-only by perf) is in
// the mount table of every desktop that ran it; it must not make every
// listing partial.
TEST_F(TrashTest, AVolumeTheUserMayNotEnterIsNoUnreadableTrash) {
    // Root passes the permission bits, so a folder with mode 0 would still be open to it.
    if (::getuid() == 0) GTEST_SKIP() << "needs an ordinary user";
    const std::string closed = dir.makeDir("volumes/closed");
    // The closed volume gets a trash with an item while it can still be written to, so the listing
    // has something it must miss.
    dir.writeFile("volumes/closed/.Trash-" + uid() + "/files/item", "item");
    const std::string open = dir.makeDir("volumes/open");
    dir.writeFile("volumes/open/.Trash-" + uid() + "/files/kept", "kept");
    ::chmod((open + "/.Trash-" + uid()).c_str(), 0700);
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    // The folder is opened again right after the listing and before the checks, so a failing
    // assertion does not leave it closed for the clean-up.
    const Trash::Listing listing = Trash(base + "/data/Trash", {closed, open}).listAll();
    ::chmod(closed.c_str(), 0755);
    EXPECT_TRUE(listing.unreadable.empty());
    ASSERT_EQ(listing.items.size(), 1U);
    EXPECT_EQ(listing.items.at(0).trashedPath, open + "/.Trash-" + uid() + "/files/kept");
}

// ext4 gives a freed inode number to the next new file at once: an item
// trashed after the listing under the same name may carry the listed item's
// device and inode, but not its birth.
TEST_F(TrashTest, AnItemMadeUnderAListedNameIsNeitherDeletedNorRestored) {
    const std::string trashed = trash.trashItem(dir.writeFile("home/report.pdf", "listed"));
    // The identity is taken from the listing, the same value a caller would hold when the user
    // picks an item.
    const auto listedIdentity = listed(trashed).identity;
    ASSERT_TRUE(listedIdentity.has_value());
    // Replaced by a new file, until one gets the freed inode number (at once on ext4).
    bool reused = false;
    for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
        ASSERT_EQ(::unlink(trashed.c_str()), 0);
        std::ofstream(trashed) << "another";
        // The stream on the previous line is a temporary that closes at the end of its statement,
        // so the new file is complete when its identity is read. The loop compares device and
        // inode alone, because those are what the new file has to share with the listed one.
        const auto now = FileIdentity::read(trashed);
        reused = now && now->deviceInode() == listedIdentity->deviceInode();
    }
    if (!reused) GTEST_SKIP() << "this file system did not reuse the inode number";
    // With device and inode equal, the refusal has to rest on another part of the identity. Both
    // calls leave the new file and the info file in place.
    EXPECT_THROW(trash.removeItem(trashed, listedIdentity), TrashItemReplaced);
    EXPECT_THROW(trash.restore(trashed, std::nullopt, listedIdentity), TrashItemReplaced);
    EXPECT_EQ(readFile(trashed), "another");
    EXPECT_TRUE(exists(infoPathOf(trashed)));
    EXPECT_FALSE(exists(base + "/home/report.pdf"));
}

TEST_F(TrashTest, RestoreMakesMissingFoldersAsTheUmaskGivesAndKeepsARecordedPlaceOnly) {
    // None of the folders shared, new and deeper exists yet, so restore has to make all three.
    const std::string original = base + "/home/shared/new/deeper/a.txt";
    const std::string trashed = trash.trashItem(dir.writeFile("home/a.txt", "a"));
    // A restore that must go where the Trash recorded refuses another place.
    EXPECT_THROW(trash.restore(trashed, original, std::nullopt, /*onlyToRecordedPlace=*/true), TrashItemReplaced);
    // With this umask a folder made with mode 0777 ends up as 0777 & ~022 = 0755, which is the
    // mode checked below. The umask belongs to the whole process, so the old value is put back
    // right after the restore.
    const mode_t previous = ::umask(022);
    EXPECT_EQ(trash.restore(trashed, original, FileIdentity::read(trashed)), original);
    ::umask(previous);
    EXPECT_EQ(readFile(original), "a");
    for (const std::string folder : {"home/shared", "home/shared/new", "home/shared/new/deeper"}) {
        struct stat info {};
        ASSERT_EQ(::stat((base + "/" + folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0755U) << folder;
    }
}

// A parent swapped for a link while items are restored (RENAME_EXCHANGE from
// another thread) never redirects one of them.
TEST_F(TrashTest, AParentSwappedForALinkDuringRestoreRedirectsNothing) {
    constexpr int count = 300;
    const std::string landing = dir.makeDir("home/landing");
    const std::string target = dir.makeDir("home/target");
    // All items are trashed before the swapping starts, so the set-up itself writes into the real
    // folder.
    std::vector<std::string> trashed;
    for (int i = 0; i < count; ++i) {
        trashed.push_back(trash.trashItem(dir.writeFile("home/target/item-" + std::to_string(i), "x")));
    }
    std::filesystem::create_directory_symlink(landing, base + "/home/swap");
    std::atomic<bool> stop{false};
    // Each exchange flips what the target path means: the real folder at one moment, the link to
    // landing at the next. The loop runs without pause so that some restores are likely to meet a
    // swap halfway.
    std::thread swapper([&] {
        while (!stop) {
            ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, (base + "/home/swap").c_str(), RENAME_EXCHANGE);
        }
    });
    for (int i = 0; i < count; ++i) {
        try {
            trash.restore(trashed[i], target + "/item-" + std::to_string(i));
        } catch (const TrashError&) {
            // Refused while the link stood there: the item stays in the Trash.
        }
    }
    stop = true;
    // The thread is joined before landing is checked, so nothing moves any more during the check.
    // A std::thread destroyed while still joinable would end the process.
    swapper.join();
    // Restores may succeed or be refused, and the split depends on timing. What has to hold in any
    // run is that no item came out through the link.
    EXPECT_TRUE(std::filesystem::is_empty(landing));
}

}  // namespace
}  // namespace tidvane::platform
