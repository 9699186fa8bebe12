// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>
#include <QSignalSpy>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/support/app_fixtures.h"
#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"
#include "support/byte_units.h"
#include "support/scoped_env.h"
#include "services/support/user_home.h"

namespace tidvane {
namespace {

using test::binaryInfoPlist;
using test::InfoKeys;
using test::UserHome;
using test::xmlInfoPlist;

using test::KiB;

// Matches the whole path exactly, so a trailing slash or other capitals would find nothing. The
// pointer leads into the vector passed in: it stays good only while that vector lives unchanged,
// and is null when no app lies at the path.
const InstalledApp* appAt(const std::vector<InstalledApp>& apps, const std::string& bundle) {
    const auto found = std::find_if(apps.begin(), apps.end(),
                                    [&](const InstalledApp& app) { return app.bundleURL == bundle; });
    return found == apps.end() ? nullptr : &*found;
}

using test::urlsOf;

// The rule is tried on plain strings, with no file behind them. The same rule meets real folders
// in LibraryChildrenGoToTheirAppToAGroupOrNowhere below.
TEST(InstalledApps, AnAppClaimsALibraryChildByItsWholeIdentifierOrItsWholeName) {
    struct Case {
        const char* entry;
        // Empty for an app without an identifier; such an app can still claim by its name.
        const char* identifier;
        const char* name;
        bool claimed;
    };
    // After the identifier the entry must end or go on with a dot: "com.example.editor.plist"
    // passes, while "com.example.editorial" has an "i" where the dot should be. Length is counted
    // in characters, not bytes: "çé" takes four bytes in UTF-8 but is two characters, so it claims
    // nothing, and "café" has four characters in five bytes. All strings here are lower case, so
    // the table says nothing about capitals.
    const Case cases[] = {
        {"com.example.editor", "com.example.editor", "editor", true},
        {"com.example.editor.plist", "com.example.editor", "editor", true},
        {"com.example.editor.savedstate", "com.example.editor", "editor", true},
        {"editor", "com.example.editor", "editor", true},
        // A longer identifier that merely begins with the app's is another app's.
        {"com.example.editorial", "com.example.editor", "editor", false},
        {"com.apple.x", "com.app", "app", false},
        // Contained further in is not owned either (a team-prefixed group, a backup).
        {"group.com.example.editor", "com.example.editor", "editor", false},
        {"editors", "com.example.editor", "editor", false},
        // Names shorter than four characters claim nothing; four do, counted as characters.
        {"vim", "", "vim", false},
        {"note", "", "note", true},
        {"café", "", "café", true},
        {"çé", "", "çé", false},
        // Without an identifier only the name can match.
        {"com.example.editor", "", "editor", false},
        // An identifier of one component, or with an empty one, is no app's
        // own: it would take every file of its vendor prefix.
        {"com.banco.seguro", "com", "com", false},
        {"com.outra.editora.plist", "com", "com", false},
        {"com", "com", "com", false},
        {"com.outra.editora", "com.", "", false},
        {"com.outra.editora", ".outra", "", false},
        {"com..x.plist", "com..x", "", false},
        // The name still counts for such an app.
        {"banco", "com", "banco", true},
    };
    for (const auto& c : cases) {
        // The std::string in the middle is needed: two plain const char* cannot be joined with +.
        SCOPED_TRACE(c.entry + std::string(" / ") + c.identifier + " / " + c.name);
        EXPECT_EQ(DiskScannerService::claimsLibraryEntry(c.entry, c.identifier, c.name), c.claimed);
    }
}

// A closing "plist" or "savedState", in any capitals, is dropped; the last piece left gets a
// capital first letter. So "com.example.Notes.savedState" loses its ending and gives "Notes".
TEST(InstalledApps, AGroupIsNamedAfterTheMeaningfulPieceOfItsName) {
    // A name without a dot comes back untouched, hence the small "somevendor", and so does one
    // with no usable piece, such as "..." or "savedstate.". The "éditeur" row needs the first
    // letter raised as a character, since "é" is two bytes in UTF-8.
    const std::pair<const char*, const char*> cases[] = {
        {"com.example.photoeditor", "Photoeditor"},
        {"com.example.Notes.savedState", "Notes"},
        {"com.example.app.plist", "App"},
        {"com.example.tool.SAVEDSTATE", "Tool"},
        {"somevendor", "somevendor"},
        {"savedstate.", "savedstate."},
        {"...", "..."},
        {".hidden", "Hidden"},
        {"com.example.éditeur", "Éditeur"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(DiskScannerService::prettifyIdentifier(name), expected) << name;
    }
}

TEST(InstalledApps, TheLibraryFoldersAreTheElevenOfTheTableInOrder) {
    std::vector<std::string> folders;
    for (const auto& location : DiskScannerService::libraryLeftoverLocations())
        folders.emplace_back(location.folder);
    // Comparing whole vectors pins the number of folders and their order along with their names,
    // so adding, removing or moving a folder means changing this list too.
    EXPECT_EQ(folders, (std::vector<std::string>{"Library/Application Support", "Library/Containers",
                                                 "Library/Group Containers", "Library/Caches",
                                                 "Library/Cookies", "Library/HTTPStorages", "Library/Logs",
                                                 "Library/Preferences", "Library/Saved Application State",
                                                 "Library/WebKit", "Library/LaunchAgents"}));
}

// What each kind of bundle in the application folders becomes. One scan over
// every fixture; each row names one bundle and what it must give.
TEST(InstalledApps, EachKindOfBundleIsReadWithItsFallbacks) {
    // Two separate trees: `system` plays the machine's application folder and `home` the user's.
    // Both are passed to the one scan further down.
    UserHome home;
    test::TempDir system;
    const std::string applications = system.makeDir("Applications");
    const std::string homeApplications = home.makeDir("Applications");

    // What the scan must report once its fallbacks are applied. The version is the short version
    // string, else the bundle version, else "1.0".
    struct Expected {
        std::string name;
        std::string identifier;
        std::string version;
        // Holds CFBundleVersion alone and has no fallback: a bundle without that key has no build,
        // though its version still reads "1.0".
        std::optional<std::string> build;
        std::optional<std::string> feed;
        bool receipt = false;
    };
    struct Case {
        const char* what;
        // Compared as text with the bundleURL the scan reports, so it has to be spelled the way
        // the scan builds it: the folder passed in, then the bundle's own name.
        std::string bundle;              // where it lies
        std::optional<Expected> listed;  // none: not listed at all
    };
    const std::string feed = "https://updates.example.com/editor.xml";
    // Adding a row also creates its bundle on disk, as writeBundle does the writing and hands back
    // the path. That is why all rows come before the scan.
    std::vector<Case> cases;
    // Both names and both versions are present, so this row shows which one wins: the display name
    // "Editor Pro" over "Editor", and "2.1" over "210", which is kept as the build. The identifier
    // keeps its capitals.
    cases.push_back({"an XML Info.plist with every key",
                     test::writeBundle(system, "Applications/Editor.app",
                                       xmlInfoPlist({{"CFBundleIdentifier", "com.Example.Editor"},
                                                     {"CFBundleDisplayName", "Editor Pro"},
                                                     {"CFBundleName", "Editor"},
                                                     {"CFBundleShortVersionString", "2.1"},
                                                     {"CFBundleVersion", "210"},
                                                     {"SUFeedURL", feed}})),
                     Expected{"Editor Pro", "com.Example.Editor", "2.1", "210", feed}});
    // With no short version string, the "7" of CFBundleVersion serves as both version and build.
    cases.push_back({"a binary Info.plist",
                     test::writeBundle(system, "Applications/Bin.app",
                                       binaryInfoPlist({{"CFBundleIdentifier", "com.example.bin"},
                                                        {"CFBundleName", "Bin Tool"},
                                                        {"CFBundleVersion", "7"}})),
                     Expected{"Bin Tool", "com.example.bin", "7", "7", std::nullopt}});
    // The name goes into the made-up identifier as it is, with its capitals and its space.
    cases.push_back(
        {"no identifier: a local one made of the name",
         test::writeBundle(system, "Applications/NoId.app", xmlInfoPlist({{"CFBundleName", "Sem Id"}})),
         Expected{"Sem Id", "app.local.Sem Id", "1.0", std::nullopt, std::nullopt}});
    // The text stops in the middle of a key, so no value can be read from it. The bundle is still
    // listed, under its file name without the extension.
    cases.push_back({"a broken Info.plist: the file name and version 1.0",
                     test::writeBundle(system, "Applications/Broken.app", "<plist><dict><key>CFBundle"),
                     Expected{"Broken", "app.local.Broken", "1.0", std::nullopt, std::nullopt}});
    cases.push_back({"no Info.plist at all", test::writeBundle(system, "Applications/Bare.app", ""),
                     Expected{"Bare", "app.local.Bare", "1.0", std::nullopt, std::nullopt}});
    // Only the feed is lost: the identifier from the same Info.plist is kept. There is no name key
    // here, so the name comes from the file.
    cases.push_back({"a feed that is no address is dropped",
                     test::writeBundle(system, "Applications/Feedless.app",
                                       xmlInfoPlist({{"CFBundleIdentifier", "com.example.feedless"},
                                                     {"SUFeedURL", "not an address"}})),
                     Expected{"Feedless", "com.example.feedless", "1.0", std::nullopt, std::nullopt}});
    {
        // The bundle is made first because the receipt is a second file placed inside it. The row
        // itself expects nothing else out of the ordinary.
        const auto store = test::writeBundle(system, "Applications/Store.app",
                                             xmlInfoPlist({{"CFBundleIdentifier", "com.example.store"}}));
        system.writeFile("Applications/Store.app/Contents/_MASReceipt/receipt", "receipt");
        cases.push_back({"an App Store receipt", store,
                         Expected{"Store", "com.example.store", "1.0", std::nullopt, std::nullopt, true}});
    }
    // The extension is matched whatever its capitals, and "Loud.APP" is listed under the path as
    // it is spelled on disk.
    cases.push_back(
        {"an extension in capitals",
         test::writeBundle(system, "Applications/Loud.APP", xmlInfoPlist({{"CFBundleName", "Loud"}})),
         Expected{"Loud", "app.local.Loud", "1.0", std::nullopt, std::nullopt}});
    {
        // The link is listed where it lies, read through like any bundle; its
        // size is the link's own, never its target's.
        test::writeBundle(
            system, "elsewhere/Real.app",
            xmlInfoPlist({{"CFBundleIdentifier", "com.example.linked"}, {"CFBundleName", "Linked"}}),
            512 * KiB);
        // The real bundle lies in "elsewhere", which is not scanned, so the link alone can bring
        // it into the list. Its 512 KiB are what the size check at the end of the test tells apart
        // from the link's own few bytes.
        const std::string link = applications + "/Linked.app";
        EXPECT_EQ(::symlink((system / "elsewhere/Real.app").c_str(), link.c_str()), 0);
        cases.push_back({"a bundle that is a link", link,
                         Expected{"Linked", "com.example.linked", "1.0", std::nullopt, std::nullopt}});
    }
    cases.push_back({"a bundle holding another one",
                     test::writeBundle(system, "Applications/Suite.app",
                                       xmlInfoPlist({{"CFBundleIdentifier", "com.example.suite"}})),
                     Expected{"Suite", "com.example.suite", "1.0", std::nullopt, std::nullopt}});
    // Written inside the Suite bundle of the row above. The scan does not look for apps within an
    // app, so Suite is listed and Helper is not.
    cases.push_back({"a bundle inside a bundle",
                     test::writeBundle(system, "Applications/Suite.app/Contents/Applications/Helper.app",
                                       xmlInfoPlist({{"CFBundleIdentifier", "com.example.helper"}})),
                     std::nullopt});
    // Only the direct children of an application folder are candidates: "Utilities" is a plain
    // folder and is not searched.
    cases.push_back({"an app in a subfolder",
                     test::writeBundle(system, "Applications/Utilities/Tool.app",
                                       xmlInfoPlist({{"CFBundleIdentifier", "com.example.tool"}})),
                     std::nullopt});
    cases.push_back(
        {"a hidden bundle", test::writeBundle(system, "Applications/.Hidden.app", ""), std::nullopt});
    // The identifier is the only key in this Info.plist, so it is what keeps the bundle off the
    // list.
    cases.push_back({"Apple's own app",
                     test::writeBundle(system, "Applications/Safari.app",
                                       xmlInfoPlist({{"CFBundleIdentifier", "com.apple.Safari"}})),
                     std::nullopt});
    {
        // Written file by file in the home tree, so the path is put together by hand and has to
        // agree with the one given to writeFile below.
        const std::string mine = homeApplications + "/Mine.app";
        home.writeFile("Applications/Mine.app/Contents/Info.plist",
                       xmlInfoPlist({{"CFBundleIdentifier", "com.example.mine"}}));
        cases.push_back({"the home folder's Applications", mine,
                         Expected{"Mine", "com.example.mine", "1.0", std::nullopt, std::nullopt}});
    }
    system.makeDir("Applications/Notes.txt");  // a folder without the extension is no bundle

    // Both folders are passed in explicitly. The result comes back by value, and the pointers that
    // appAt returns below lead into it.
    const auto found =
        DiskScannerService::scanAppsAndLeftoversOffMain(home.path(), {applications, homeApplications});

    // Counts the rows that expect an app, eleven of them, for the comparison with the full list
    // after the loop.
    std::size_t listed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const InstalledApp* app = appAt(found.apps, c.bundle);
        // An assertion rather than an expectation, so that a bundle wrongly listed or wrongly
        // missing ends the test before `c.listed` or `app` is read.
        ASSERT_EQ(app != nullptr, c.listed.has_value());
        // Rows that expect no app end here; their `listed` is empty and must not be read.
        if (!app) continue;
        ++listed;
        EXPECT_EQ(app->name, c.listed->name);
        EXPECT_EQ(app->bundleIdentifier, c.listed->identifier);
        EXPECT_EQ(app->version, c.listed->version);
        EXPECT_EQ(app->buildVersion, c.listed->build);
        EXPECT_EQ(app->feedURL, c.listed->feed);
        EXPECT_EQ(app->hasAppStoreReceipt, c.listed->receipt);
        EXPECT_TRUE(app->sizeIsComplete);
        // No Library child was written in this home, so no app can have files of its own.
        EXPECT_TRUE(app->relatedFiles.empty());
        EXPECT_FALSE(app->isSelected);
    }
    // Catches what the rows cannot: an app that no row names, such as "Notes.txt" or the target of
    // the link, or one listed twice.
    EXPECT_EQ(found.apps.size(), listed);
    const InstalledApp* editor = appAt(found.apps, applications + "/Editor.app");
    ASSERT_NE(editor, nullptr);
    EXPECT_GE(editor->appSizeBytes, 64 * KiB);
    const InstalledApp* linked = appAt(found.apps, applications + "/Linked.app");
    ASSERT_NE(linked, nullptr);
    // The target alone holds 512 KiB, so a size below 64 KiB shows that the link was not followed
    // when measuring.
    EXPECT_LT(linked->appSizeBytes, 64 * KiB);
}

// Where each Library child ends: listed under an app (selected or not), in
// an orphaned group, or nowhere. One scan over one home; each row is a child.
TEST(InstalledApps, LibraryChildrenGoToTheirAppToAGroupOrNowhere) {
    UserHome home;
    test::TempDir system;
    const std::string applications = system.makeDir("Applications");
    const std::string editor = test::writeBundle(
        system, "Applications/Editor.app",
        xmlInfoPlist({{"CFBundleIdentifier", "com.example.editor"}, {"CFBundleName", "Editor"}}));
    // "com.app" has two components and so counts as an identifier, while the three letters of
    // "App" are too few to claim anything by name.
    const std::string shortName =
        test::writeBundle(system, "Applications/App.app",
                          xmlInfoPlist({{"CFBundleIdentifier", "com.app"}, {"CFBundleName", "App"}}));
    // Not listed, yet what holds its identifier stays its own; its name is too short to protect anything.
    test::writeBundle(system, "Applications/TV.app", xmlInfoPlist({{"CFBundleIdentifier", "com.apple.TV"}}));

    // The first two are listed under an app and differ in whether the file starts ticked.
    // `nowhere` covers several reasons: claimed but empty, too small, in a folder that gives no
    // orphans, or protected.
    enum class Fate { selected, unselected, orphan, nowhere };
    struct Case {
        const char* what;
        std::string path;  // below the home folder
        off_t bytes;       // allocated: the file's, or that of the one file a folder holds
        bool file;         // a file itself rather than a folder
        Fate fate;
        std::string owner{};  // the app's bundle, for selected and unselected
    };
    // Well above the 256 KiB an orphan must exceed, so a row of this size that ends `nowhere` was
    // left out for another reason than its size.
    constexpr off_t big = 300 * KiB;
    // Protection from the orphan list is wider than ownership: "Editors" and
    // "group.com.example.editor" belong to no app, yet resemble an installed one closely enough to
    // be left alone. "backup.com.apple.tv" is kept back by com.apple.TV, so capitals do not matter
    // there. The size limit is strict: 262,144 bytes are dropped, 262,145 make an orphan.
    const std::vector<Case> cases{
        {"the identifier in Caches", "Library/Caches/com.example.editor", big, false, Fate::selected, editor},
        {"the identifier and a dot in Preferences", "Library/Preferences/com.example.editor.plist", 8 * KiB,
         true, Fate::selected, editor},
        {"saved state", "Library/Saved Application State/com.example.editor.savedState", big, false,
         Fate::selected, editor},
        {"the whole name in Application Support", "Library/Application Support/Editor", 2 * big, false,
         Fate::selected, editor},
        {"a shared group container starts unselected", "Library/Group Containers/com.example.editor", big,
         false, Fate::unselected, editor},
        {"a name that only begins with the app's", "Library/Application Support/Editors", big, false,
         Fate::nowhere},
        {"an identifier that only begins with the app's, kept out of the orphans too",
         "Library/Caches/com.example.editorial", big, false, Fate::nowhere},
        {"a container that only holds the identifier", "Library/Group Containers/group.com.example.editor",
         big, false, Fate::nowhere},
        {"an empty item of the app: claimed, not listed", "Library/Containers/com.example.editor", 0, true,
         Fate::nowhere},
        {"a short identifier claims its own", "Library/Caches/com.app.cache", big, false, Fate::selected,
         shortName},
        {"a short identifier is no prefix of a longer word", "Library/Caches/com.apple.Music", big, false,
         Fate::nowhere},
        {"a short name claims nothing by name", "Library/Application Support/app", big, false, Fate::orphan},
        {"an orphan in Application Support", "Library/Application Support/com.example.tool", big, false,
         Fate::orphan},
        {"the same orphan in Caches", "Library/Caches/com.example.tool", big, false, Fate::orphan},
        {"its saved state, a group of its own", "Library/Saved Application State/com.example.tool.savedState",
         big, false, Fate::orphan},
        {"an orphan container", "Library/Containers/com.example.gone", big, false, Fate::orphan},
        {"exactly 256 KiB is too small", "Library/Caches/com.example.small", 256 * KiB, true, Fate::nowhere},
        {"a byte more is not", "Library/Caches/com.example.larger", 256 * KiB + 1, true, Fate::orphan},
        {"logs are never orphans", "Library/Logs/com.example.gone", big, false, Fate::nowhere},
        {"preferences are never orphans", "Library/Preferences/com.example.gone.plist", big, true,
         Fate::nowhere},
        {"cookies are never orphans", "Library/Cookies/com.example.gone.binarycookies", big, true,
         Fate::nowhere},
        {"launch agents are never orphans", "Library/LaunchAgents/com.example.gone.plist", big, true,
         Fate::nowhere},
        {"Apple's", "Library/Caches/com.apple.bird", big, false, Fate::nowhere},
        {"a name holding an installed Apple app's identifier",
         "Library/Application Support/backup.com.apple.tv", big, false, Fate::nowhere},
        {"a protected cache", "Library/Caches/cloudkit", big, false, Fate::nowhere},
        {"the system's crash reports", "Library/Caches/com.vendor.CrashReporter", big, false, Fate::nowhere},
        {"our own", "Library/Caches/com.tidvane.app", big, false, Fate::nowhere},
        {"a hidden child", "Library/Caches/.hidden", big, false, Fate::nowhere},
        {"Linux's own folders are not a Library", ".config/someapp", big, false, Fate::nowhere},
        {"nor is its data folder", ".local/share/someapp", big, false, Fate::nowhere},
    };
    for (const auto& c : cases) {
        // An empty file stands for the item with nothing in it; the other rows need real blocks on
        // disk because allocated size is what counts.
        if (c.bytes == 0) {
            home.writeFile(c.path, "");
        } else {
            // A folder row gets a single file called "data" inside it. The scan must still report
            // the folder, not that file.
            home.allocatedFile(c.file ? c.path : c.path + "/data", c.bytes);
        }
    }

    const auto found = DiskScannerService::scanAppsAndLeftoversOffMain(home.path(), {applications});

    // Where each child went.
    std::map<std::string, std::vector<std::pair<std::string, bool>>> owners;  // child -> (bundle, selected)
    // Each child keeps a list of its owners, so a child given to two apps, or twice to one, fails
    // the comparison below instead of going unseen.
    for (const auto& app : found.apps) {
        for (const auto& file : app.relatedFiles)
            owners[file.url].emplace_back(app.bundleURL, file.isSelected);
    }
    // The pointers lead into `found`, which is const and lives to the end of the test.
    std::map<std::string, const OrphanedLeftoverGroup*> groupOf;
    for (const auto& group : found.groups) {
        for (const auto& file : group.files) {
            groupOf[file.url] = &group;
            // Orphans are never ticked in advance, unlike most files listed under an app.
            EXPECT_FALSE(file.isSelected) << file.url;
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string child = home.path(c.path);
        switch (c.fate) {
            case Fate::selected:
            case Fate::unselected:
                // Asks for exactly one owner, the right one, with the right tick. A child that was
                // not listed gives an empty list here, since operator[] adds one, and the row
                // fails with a readable message.
                EXPECT_EQ(owners[child],
                          (std::vector<std::pair<std::string, bool>>{{c.owner, c.fate == Fate::selected}}));
                EXPECT_FALSE(groupOf.contains(child));
                break;
            case Fate::orphan:
                // The two lists exclude each other: what an app owns is no orphan, and an orphan
                // has no owner.
                EXPECT_TRUE(owners[child].empty());
                EXPECT_TRUE(groupOf.contains(child));
                break;
            case Fate::nowhere:
                EXPECT_TRUE(owners[child].empty());
                EXPECT_FALSE(groupOf.contains(child));
                break;
        }
    }

    // The editor's files, largest first, with the row of the folder they were found in.
    const InstalledApp* app = appAt(found.apps, editor);
    ASSERT_NE(app, nullptr);
    // Application Support, Caches, Saved Application State, Group Containers and Preferences. The
    // item in Containers is the editor's too, but it is empty and so left out.
    ASSERT_EQ(app->relatedFiles.size(), 5U);
    // Four of the five files hold 300 KiB each, so only the ends of the list are checked; the 8
    // KiB preferences file comes last.
    EXPECT_EQ(app->relatedFiles[0].url, home.path("Library/Application Support/Editor"));
    EXPECT_EQ(app->relatedFiles[4].url, home.path("Library/Preferences/com.example.editor.plist"));
    for (const auto& file : app->relatedFiles) {
        SCOPED_TRACE(file.url);
        EXPECT_TRUE(file.sizeIsComplete);
        // A lower bound, as the file system may allocate more than was asked for and a folder can
        // take blocks of its own.
        EXPECT_GE(file.sizeBytes, file.url.ends_with(".plist") ? 8 * KiB : big);
        // Group containers can serve several apps, hence the caution, and hence the `unselected`
        // fate in the table.
        if (file.url.find("Group Containers") != std::string::npos) {
            EXPECT_EQ(file.locationType, "Group Containers");
            EXPECT_EQ(file.caution, LeftoverCaution::shared);
        } else {
            EXPECT_EQ(file.caution, std::nullopt);
        }
        if (file.url.find("Saved Application State") != std::string::npos) {
            // The label shown is shorter than the folder's real name.
            EXPECT_EQ(file.locationType, "Saved State");
            EXPECT_EQ(file.kind, LeftoverKind::savedState);
        }
        if (file.url.ends_with(".plist")) {
            EXPECT_EQ(file.kind, LeftoverKind::preferences);
        }
    }
    // The editor and its files outweigh the short-named app: it comes first.
    EXPECT_EQ(found.apps.front().bundleURL, editor);

    // Groups by name as found, the same name in two folders sharing one.
    std::vector<std::pair<std::string, std::string>> groups;  // hint, shown name
    for (const auto& group : found.groups) groups.emplace_back(group.identifierHint, group.inferredAppName);
    // Sorted so that the comparison does not depend on the order of the groups, which is checked
    // separately below.
    std::sort(groups.begin(), groups.end());
    // The hint keeps the name as found, so "com.example.tool.savedState" stays apart from
    // "com.example.tool" though both are shown as "Tool". "com.example.gone" comes from Containers
    // alone; its namesakes in Logs and Preferences add no group.
    EXPECT_EQ(groups,
              (std::vector<std::pair<std::string, std::string>>{{"app", "app"},
                                                                {"com.example.gone", "Gone"},
                                                                {"com.example.larger", "Larger"},
                                                                {"com.example.tool", "Tool"},
                                                                {"com.example.tool.savedState", "Tool"}}));
    // operator[] gives null for a path in no group, which the assertion below stops before it is
    // read.
    const OrphanedLeftoverGroup* tool = groupOf[home.path("Library/Caches/com.example.tool")];
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(urlsOf(tool->files),
              (std::vector<std::string>{home.path("Library/Application Support/com.example.tool"),
                                        home.path("Library/Caches/com.example.tool")}));
    EXPECT_EQ(found.groups.front().identifierHint, "com.example.tool");  // two files: the largest total
    EXPECT_FALSE(tool->isSelected);
}

// A size the reader could not finish is shown as partial and never makes an
// item look empty or small: nothing is dropped for it.
TEST(InstalledApps, APartialMeasurementKeepsEveryItemAndSaysSo) {
    UserHome home;
    test::TempDir system;
    const std::string applications = system.makeDir("Applications");
    const std::string editor = test::writeBundle(
        system, "Applications/Editor.app", xmlInfoPlist({{"CFBundleIdentifier", "com.example.editor"}}));
    home.makeDir("Library/Caches/com.example.editor");         // empty: dropped only when known to be
    home.writeFile("Library/Caches/com.example.gone/x", "x");  // tiny: dropped only when known to be
    // A reader that cannot start leaves every size unfinished.
    const test::ScopedEnv worker("TIDVANE_READ_WORKER", system / "no-worker");

    // The variable above names a file that was never created in `system`, and it stays set until
    // the test ends, so the whole scan runs without its reader.
    const auto found = DiskScannerService::scanAppsAndLeftoversOffMain(home.path(), {applications});

    const InstalledApp* app = appAt(found.apps, editor);
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(app->sizeIsComplete);
    EXPECT_FALSE(app->sizeIssues.empty());
    // The words take the place of a number, so an unfinished size is not shown as if it were zero.
    EXPECT_EQ(app->measuredSizeDescription(), "Não verificado");
    // The empty folder stays listed because its emptiness was not proven. With a finished
    // measurement an empty item is dropped, as the table in the test above shows.
    ASSERT_EQ(app->relatedFiles.size(), 1U);
    EXPECT_FALSE(app->relatedFiles[0].sizeIsComplete);
    EXPECT_FALSE(app->relatedFiles[0].sizeIssues.empty());
    // One byte is far below the 256 KiB limit, but the limit is applied only to sizes known to be
    // complete.
    ASSERT_EQ(found.groups.size(), 1U);
    EXPECT_EQ(found.groups[0].identifierHint, "com.example.gone");
    EXPECT_FALSE(found.groups[0].files[0].sizeIsComplete);
}

// One Library name in another encoding costs nothing to the others: every
// size still comes from the one batched read.
TEST(InstalledApps, ANameThatIsNotUtf8IsMeasuredWithTheRest) {
    UserHome home;
    test::TempDir system;
    const std::string applications = system.makeDir("Applications");
    const std::string editor = test::writeBundle(
        system, "Applications/Editor.app", xmlInfoPlist({{"CFBundleIdentifier", "com.example.editor"}}));
    home.allocatedFile("Library/Caches/com.example.editor/data", 300 * KiB);
    // The byte e9 opens a longer UTF-8 sequence that "-" cannot continue, and ff never occurs in
    // UTF-8. The "-" and the "/" also end the two hex escapes, which would otherwise take in any
    // hex digits that followed.
    home.allocatedFile("Library/Caches/caf\xe9-\xff/data", 200 * KiB);

    const auto found = DiskScannerService::scanAppsAndLeftoversOffMain(home.path(), {applications});

    const InstalledApp* app = appAt(found.apps, editor);
    ASSERT_NE(app, nullptr);
    // On failure the first issue is printed; the empty case is handled apart because front() on an
    // empty vector is undefined.
    EXPECT_TRUE(app->sizeIsComplete) << (app->sizeIssues.empty() ? "" : app->sizeIssues.front());
    EXPECT_GT(app->appSizeBytes, 0);
    ASSERT_EQ(app->relatedFiles.size(), 1U);
    EXPECT_TRUE(app->relatedFiles[0].sizeIsComplete);
    // The full size shows that the editor's cache was measured to the end despite its oddly named
    // neighbour.
    EXPECT_GE(app->relatedFiles[0].sizeBytes, 300 * KiB);
}

TEST(InstalledApps, TheScanPublishesBothListsWhenItEnds) {
    UserHome home;
    test::TempDir system;
    test::ServiceFixture fixture;
    // The folders are set before makeService() so that the service is built around these two
    // trees.
    fixture.context.home = home.path();
    fixture.context.applicationFolders = {system.makeDir("Applications")};
    const std::string editor = test::writeBundle(
        system, "Applications/Editor.app", xmlInfoPlist({{"CFBundleIdentifier", "com.example.editor"}}));
    home.allocatedFile("Library/Caches/com.example.editor/data", 300 * KiB);
    home.allocatedFile("Library/Caches/com.example.gone/data", 300 * KiB);

    auto service = fixture.makeService();
    // Stands for the result of an earlier scan, so the test can see whether a new scan clears the
    // list too soon.
    const std::vector<InstalledApp> previous{InstalledApp{.bundleURL = "/anterior.app"}};
    service->setInstalledApps(previous);
    // Both spies are attached before the scan starts, so they see the flags go up as well as down.
    QSignalSpy apps(service.get(), &DiskScannerService::isScanningAppsChanged);
    QSignalSpy leftovers(service.get(), &DiskScannerService::isScanningLeftoversChanged);

    // Taken before the scan is started, so the scan cannot finish while the checks in between look
    // at its running state.
    auto hold = fixture.held.hold();
    auto scan = service->scanAppsAndLeftovers();
    // The flags are already up when the call returns: the coroutine runs on its own as far as its
    // first wait.
    EXPECT_TRUE(service->isScanningApps());
    EXPECT_TRUE(service->isScanningLeftovers());
    EXPECT_EQ(service->installedApps(), previous);  // kept while the scan runs
    // Has to come before waitFor, which returns only when the scan has ended.
    hold.release();
    QCoro::waitFor(scan);

    ASSERT_EQ(service->installedApps().size(), 1U);
    EXPECT_EQ(service->installedApps()[0].bundleURL, editor);
    EXPECT_EQ(urlsOf(service->installedApps()[0].relatedFiles),
              std::vector<std::string>{home.path("Library/Caches/com.example.editor")});
    // The new lists replace the old one whole: "/anterior.app" is gone, and the cache no app
    // claims is now a group.
    ASSERT_EQ(service->leftoverGroups().size(), 1U);
    EXPECT_EQ(service->leftoverGroups()[0].inferredAppName, "Gone");
    EXPECT_FALSE(service->isScanningApps());
    EXPECT_FALSE(service->isScanningLeftovers());
    // Two signals for each flag, one when it goes up and one when it comes down; a third would
    // mean a needless change in between.
    EXPECT_EQ(apps.count(), 2);
    EXPECT_EQ(leftovers.count(), 2);
}

}  // namespace
}  // namespace tidvane
