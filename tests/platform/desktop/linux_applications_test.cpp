/*
 * Checks how the installed Flatpaks, AppImages and programs of a home are found, which files
 * belong to each, and what is left over once an app is gone. A test lays out a temporary home,
 * describes it with LinuxAppRoots and reads it with readLinuxApplications or readLinuxLeftovers;
 * the verdict functions then judge single paths from the same roots. Several tests change files
 * between two calls and expect the new state, so answers have to come from the disk at each call.
 * Environment variables and the SystemTools table are shared by the whole process, so the tests
 * that depend on them put scoped values in place before the call.
 */
#include "platform/desktop/linux_applications.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop/app_item_rules.h"
#include "platform/desktop/appstream.h"
#include "platform/desktop/flatpak_runtimes.h"
#include "platform/system_tools.h"
#include "support/file_helpers.h"
#include "support/linux_app_fixtures.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

using test::deployFlatpak;
using test::writeAppImage;
using test::writeDesktopEntry;

// `content` at `path` with `mode`, its missing folders made.
void writeFileIn(const std::string& path, const std::string& content, mode_t mode = 0644) {
    // The folders come first because opening a file creates no missing parent. This overload
    // throws on failure, so a broken setup stops the test here and does not surface later as a
    // puzzling expectation.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::writeFile(path, content, mode);
}

// Turns each app into one string such as "org.example.Editor --user" and keeps the order of the
// list, so one comparison checks identifiers, installations and sequence together.
std::vector<std::string> identifiersOf(const std::vector<FlatpakApp>& apps) {
    std::vector<std::string> identifiers;
    for (const auto& app : apps)
        identifiers.push_back(app.identifier + " " + std::string(installationOption(app.installation)));
    return identifiers;
}

TEST(LinuxApplications, FlatpakAppsOfBothInstallationsWithTheirEntryAndRelease) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string system = folder.makeDir("system-flatpak");
    const std::string user = home + "/.local/share/flatpak";
    deployFlatpak(user, {.identifier = "org.example.Editor", .name = "Editor", .version = "3.2.1"});
    // With no name or version to read, the app must fall back to its identifier as the name and to
    // an empty version. The branch beta has to reach the ref, as the name of the folder alone does
    // not tell it.
    deployFlatpak(system, {.identifier = "com.example.Chat", .name = "", .version = "", .branch = "beta"});
    // Not applications: a runtime's metadata, a half-written deployment, a stray file.
    const std::string runtime = deployFlatpak(user, {.identifier = "org.example.Platform", .name = "P"});
    // The folder keeps the layout of an app, current link included, so the [Runtime] group in its
    // metadata is all that tells it apart.
    test::writeFile(runtime + "/current/active/metadata", "[Runtime]\nname=org.example.Platform\n");
    // This one stops at arch and branch, with no current link and no metadata. It has to be passed
    // over without spoiling the rest of the list.
    folder.makeDir("home/.local/share/flatpak/app/org.example.Partial/x86_64/stable");
    folder.writeFile("home/.local/share/flatpak/app/README", "x");
    // The metadata names another app: this folder is not that app.
    const std::string renamed = deployFlatpak(system, {.identifier = "com.example.Renamed", .name = "R"});
    test::writeFile(renamed + "/current/active/metadata", "[Application]\nname=com.example.Other\n");

    // The user's installation is not named here, so it is taken from its default place under the
    // home, while the system's folder is given.
    const auto found = readLinuxApplications({.home = home, .systemFlatpak = system});
    // The assertion ends the test on a wrong list, which protects the indexed reads below. The
    // user's app comes before the system's.
    ASSERT_EQ(identifiersOf(found.flatpaks),
              (std::vector<std::string>{"org.example.Editor --user", "com.example.Chat --system"}));
    const FlatpakApp& editor = found.flatpaks[0];
    EXPECT_EQ(editor.deployment, user + "/app/org.example.Editor");
    // The ref has the form app/id/arch/branch. No branch was asked for with this app, so the
    // fixture's stable shows up here, against beta for the other one.
    EXPECT_EQ(editor.ref, "app/org.example.Editor/x86_64/stable");
    EXPECT_EQ(editor.name, "Editor");
    EXPECT_EQ(editor.icon, "org.example.Editor");
    EXPECT_EQ(editor.version, "3.2.1");
    // The entry's path goes through current/active and is not resolved to a particular deployment,
    // so it stays valid when an update moves those links.
    EXPECT_EQ(
        editor.desktopEntry,
        user + "/app/org.example.Editor/current/active/export/share/applications/org.example.Editor.desktop");
    const FlatpakApp& chat = found.flatpaks[1];
    EXPECT_EQ(chat.ref, "app/com.example.Chat/x86_64/beta");
    EXPECT_EQ(chat.name, "com.example.Chat");
    EXPECT_EQ(chat.version, "");
    EXPECT_EQ(chat.desktopEntry, std::nullopt);

    EXPECT_TRUE(readLinuxApplications({.home = home, .systemFlatpak = ""}).flatpaks.size() == 1)
        << "no system installation is read when none is given";
}

// Where flatpak itself keeps its installations: the user's under
// $FLATPAK_USER_DIR, else $XDG_DATA_HOME/flatpak, else ~/.local/share/flatpak;
// the system's under $FLATPAK_SYSTEM_DIR, else the table's, plus each
// installation of installations.d.
TEST(LinuxApplications, FlatpakInstallationsAreFoundWhereFlatpakKeepsThem) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string config = folder.makeDir("installations.d");
    // Among these sections only extra may survive. The id -x starts like an option, opt/flatpak is
    // not absolute and pathless has no Path at all. The slashes that end extra's Path must go too,
    // or the same folder could be known under two spellings.
    folder.writeFile("installations.d/extra.conf",
                     "[Installation \"extra\"]\nPath=" + folder.path() +
                         "/extra//\nDisplayName=Extra\n\n"
                         "[Installation \"-x\"]\nPath=/opt/dash\n"
                         "[Installation \"relative\"]\nPath=opt/flatpak\n"
                         "[Installation \"pathless\"]\nDisplayName=Sem caminho\n");
    folder.writeFile("installations.d/sdcard.conf", "[Installation \"sdcard\"]\nPath=/media/sd/flatpak\n");
    // Its content is well formed, so the name is what excludes it: a file has to end in .conf to
    // be read.
    folder.writeFile("installations.d/notes.txt", "[Installation \"ignored\"]\nPath=/ignored\n");
    // Starts from a copy of the current table and changes just the two Flatpak places, so other
    // tools keep their values. The scoped object has to outlive the loop, because forHome looks
    // the places up again for each row.
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpakSystemInstallation = folder.path() + "/table-system";
    tools.flatpakInstallationsConfig = config;
    const platform::ScopedSystemTools scoped(tools);

    // Each row gives all three variables, set or unset, so neither the machine's own environment
    // nor the row before can decide the outcome.
    const struct {
        const char* situation;
        std::vector<std::pair<std::string, std::string>> environment;  // unset when the value is empty
        std::string user;
        std::string system;
    } cases[] = {
        {"nothing set",
         {{"FLATPAK_USER_DIR", ""}, {"XDG_DATA_HOME", ""}, {"FLATPAK_SYSTEM_DIR", ""}},
         home + "/.local/share/flatpak",
         folder.path() + "/table-system"},
        {"the data home moved",
         {{"FLATPAK_USER_DIR", ""}, {"XDG_DATA_HOME", "/srv/data"}, {"FLATPAK_SYSTEM_DIR", ""}},
         "/srv/data/flatpak",
         folder.path() + "/table-system"},
        {"a relative data home counts for nothing",
         {{"FLATPAK_USER_DIR", ""}, {"XDG_DATA_HOME", "data"}, {"FLATPAK_SYSTEM_DIR", ""}},
         home + "/.local/share/flatpak",
         folder.path() + "/table-system"},
        {"flatpak's own variables win",
         {{"FLATPAK_USER_DIR", "/srv/fp-user/"},
          {"XDG_DATA_HOME", "/srv/data"},
          {"FLATPAK_SYSTEM_DIR", "/srv/fp-sys"}},
         "/srv/fp-user",
         "/srv/fp-sys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        test::ScopedEnv env;
        for (const auto& [name, value] : c.environment) {
            // Unsetting is not the same as setting to an empty string, so the table's empty value
            // is turned into a real unset here.
            if (value.empty())
                env.unset(name);
            else
                env.set(name, value);
        }
        std::vector<std::string> found;
        // The roots are built inside the loop, after the variables are in place, since forHome is
        // the step that reads them.
        for (const auto& installation : LinuxAppRoots::forHome(home).flatpakInstallations())
            found.push_back(installation.path + " " + installationOption(installation));
        // The order is part of the contract: user, system, then the configured ones, with
        // extra.conf ahead of sdcard.conf. Other tests index this list and count on the user's
        // installation being first. In the last row /srv/fp-user/ also loses its final slash.
        EXPECT_EQ(found, (std::vector<std::string>{c.user + " --user", c.system + " --system",
                                                   folder.path() + "/extra --installation=extra",
                                                   "/media/sd/flatpak --installation=sdcard"}));
    }
}

TEST(LinuxApplications, AppsOfEveryInstallationAreInstalledAndTheirDataIsNoLeftover) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    // All three installations lie outside the home, so none of them can be found by falling back
    // to the default place.
    const std::string user = folder.makeDir("fp-user");
    const std::string system = folder.makeDir("fp-system");
    const std::string extra = folder.makeDir("fp-extra");
    deployFlatpak(user, {.identifier = "org.example.Mine", .name = "Mine"});
    deployFlatpak(system, {.identifier = "org.example.Shared", .name = "Shared"});
    deployFlatpak(extra, {.identifier = "org.example.Card", .name = "Card"});
    // Four ids have data but only three are deployed, which leaves org.example.Gone as the one
    // possible leftover. An installation forgotten by the reader would show up as an extra
    // leftover, that is, as live data offered for removal.
    for (const char* id : {"org.example.Mine", "org.example.Shared", "org.example.Card", "org.example.Gone"})
        folder.writeFile(std::string("home/.var/app/") + id + "/config/settings", "s");
    // Naming userFlatpakFolder replaces the default under the home and does not add to it. The
    // roots are filled by hand, so no environment variable has to be set.
    const LinuxAppRoots roots{
        .home = home,
        .systemFlatpak = system,
        .userFlatpakFolder = user,
        .extraFlatpaks = {{.path = extra, .scope = FlatpakScope::system, .id = "extra"}}};

    EXPECT_EQ(identifiersOf(readLinuxApplications(roots).flatpaks),
              (std::vector<std::string>{"org.example.Mine --user", "org.example.Shared --system",
                                        "org.example.Card --installation=extra"}));
    // Looks the app up from its folder alone, which means the roots must be searched for the
    // installation that contains that folder in order to give the right option back.
    const auto card = flatpakAppAt(extra + "/app/org.example.Card", roots);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(installationOption(card->installation), "--installation=extra");
    EXPECT_EQ(readLinuxLeftovers(roots).flatpakData,
              std::vector<std::string>{home + "/.var/app/org.example.Gone"})
        << "the data of an app of any installation is that app's";
    EXPECT_FALSE(flatpakAppAt(home + "/.local/share/flatpak/app/org.example.Mine", roots).has_value())
        << "the default user folder is no installation when flatpak keeps it elsewhere";
}

// Only what no installed app can need is ever called unused; beside each
// unused runtime, the extensions only it loads, which Flatpak would
// otherwise take with it or leave behind.
TEST(LinuxApplications, UnusedFlatpakRuntimesAreOnlyThoseNoInstalledAppCanNeed) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string user = home + "/.local/share/flatpak";
    const std::string system = folder.makeDir("system-flatpak");
    // The editor names both a runtime and an SDK. Both have to count as needed, even though the
    // SDK is not what the app runs on.
    const std::string editor = deployFlatpak(user, {.identifier = "org.example.Editor",
                                                    .name = "Editor",
                                                    .runtime = "org.example.Platform/x86_64/24",
                                                    .sdk = "org.example.Sdk/x86_64/24"});
    // The viewer lives in the system's installation but its runtime is deployed in the user's as
    // well. The user's copy must be kept, so the needs of apps are gathered over all installations
    // before one of them is judged.
    deployFlatpak(
        system, {.identifier = "org.kde.Viewer", .name = "Viewer", .runtime = "org.kde.Platform/x86_64/6.7"});
    test::deployFlatpakRuntime(system, "org.kde.Platform/x86_64/6.7");
    writeFileIn(user + "/repo/config", "[core]\nrepo_version=1\nxa.pinned=runtime/org.example.Pinned/*/1;\n");
    const struct {
        const char* situation;
        std::string name;  // <id>/<arch>/<branch>
        // The full ref of what this extends, with its runtime/ or app/ prefix. Where it is empty,
        // the tie has to be found from the name or from another ref's extension points.
        std::string extensionOf;
        std::string runtime;  // what its own metadata names
        bool unused;
        std::string beside{};  // the unused runtime it is listed with; empty: listed by itself
    } cases[] = {
        {"an app's runtime", "org.example.Platform/x86_64/24", "", "", false},
        {"another branch no app names", "org.example.Platform/x86_64/23", "", "", true},
        {"named by an app only as its SDK", "org.example.Sdk/x86_64/24", "", "org.example.Base/x86_64/24",
         false},
        {"named only by the metadata of a used SDK", "org.example.Base/x86_64/24", "", "", false},
        {"the translations of a used runtime", "org.example.Platform.Locale/x86_64/24",
         "runtime/org.example.Platform/x86_64/24", "", false},
        {"the debug symbols of a used SDK, whatever their branch", "org.example.Sdk.Debug/x86_64/23", "", "",
         false},
        {"GL drivers while any app is installed", "org.freedesktop.Platform.GL.default/x86_64/23.08",
         "runtime/org.freedesktop.Platform/x86_64/23.08", "", false},
        {"an extension of an installed app", "org.example.Editor.Plugin.Spell/x86_64/stable",
         "app/org.example.Editor/x86_64/stable", "", false},
        {"the runtime of an app of another installation", "org.kde.Platform/x86_64/6.7", "", "", false},
        {"pinned by the installation", "org.example.Pinned/x86_64/1", "", "", false},
        {"a runtime no app names", "org.gnome.Platform/x86_64/44", "", "", true},
        {"the translations of an unused runtime", "org.gnome.Platform.Locale/x86_64/44",
         "runtime/org.gnome.Platform/x86_64/44", "", true, "org.gnome.Platform/x86_64/44"},
        {"an extension of something not installed here", "org.other.Codecs/x86_64/1",
         "runtime/org.other.Platform/x86_64/1", "", false},
        {"GL drivers only an unused branch loads", "org.example.Platform.GL.default/x86_64/23", "", "", true,
         "org.example.Platform/x86_64/23"},
        {"GL drivers a used branch loads as well", "org.example.Platform.GL.vendor/x86_64/1.4", "", "",
         false},
        {"codecs an installed app loads as well", "org.example.Codecs/x86_64/23", "", "", false},
        {"codecs of a branch nothing loads", "org.example.Codecs/x86_64/22", "", "", true},
    };
    std::vector<FlatpakRuntime> expected;
    // This pass deploys every row, used or not, and collects the unused ones that stand by
    // themselves. Everything must be on disk before the call under test, because whether one
    // runtime is needed depends on the others.
    for (const auto& c : cases) {
        const std::string deployment =
            test::deployFlatpakRuntime(user, c.name, c.extensionOf, 4096, c.runtime);
        if (c.unused && c.beside.empty())
            expected.push_back({.ref = "runtime/" + c.name, .deployment = deployment});
    }
    // Extensions are attached in a second pass, when the runtimes they belong to are already in
    // the expected list, so the table's rows may stand in any order.
    for (const auto& c : cases) {
        if (c.beside.empty()) continue;
        const auto parent = std::find_if(expected.begin(), expected.end(), [&](const FlatpakRuntime& r) {
            return r.ref == "runtime/" + c.beside;
        });
        // The iterator is dereferenced on the next line, so a beside value that matches no unused
        // row has to stop the test.
        ASSERT_NE(parent, expected.end()) << c.situation;
        parent->extensions.push_back({.ref = "runtime/" + c.name, .deployment = user + "/runtime/" + c.name});
    }
    // What each loads, as their metadata's extension points say.
    const auto points = [](const std::string& metadata, const std::string& text) {
        // Append mode keeps the metadata the fixture wrote. The stream is a temporary and closes
        // at the end of the statement, so the text is on disk before anything reads it.
        std::ofstream(metadata, std::ios::app) << text;
    };
    // Branch 23 loads GL drivers of version 23 or 1.4, and codecs with no version given, which
    // means its own branch. That is why Codecs/22 is loaded by nothing and stands by itself, while
    // GL.default/23 is listed beside this runtime.
    points(user + "/runtime/org.example.Platform/x86_64/23/active/metadata",
           "\n[Extension org.example.Platform.GL]\nversions=23;1.4\nsubdirectories=true\n"
           "\n[Extension org.example.Codecs]\ndirectory=lib/codecs\n");
    // Branch 24 is in use and accepts 1.4 as well, so GL.vendor/1.4 has to stay even though the
    // unused branch 23 also loads it. GL.default/23 is not among its versions and gets no such
    // protection.
    points(user + "/runtime/org.example.Platform/x86_64/24/active/metadata",
           "\n[Extension org.example.Platform.GL]\nversions=24;1.4\nsubdirectories=true\n");
    // The installed editor loads codecs 23 directly. They are therefore neither listed alone nor
    // placed beside the unused Platform/23, which loads them too.
    points(editor + "/current/active/metadata", "\n[Extension org.example.Codecs]\nversion=23\n");
    // Half-written: no metadata to tell what it is.
    folder.makeDir("home/.local/share/flatpak/runtime/org.example.Partial/x86_64/1");
    // The result is compared as a whole list, so the expected one is put in the order of the refs.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.ref < b.ref; });

    const LinuxAppRoots roots{.home = home, .systemFlatpak = system};
    const auto installations = roots.flatpakInstallations();
    // The first installation is the user's and the second the system's; the calls below index them
    // on that basis.
    ASSERT_EQ(installations.size(), 2u);
    const auto unused = unusedFlatpakRuntimes(installations[0], roots);
    for (const auto& c : cases) {
        // A row counts as listed whether it stands at the top or as an extension of another
        // runtime, since either way it would be removed.
        const bool listed = std::any_of(unused.begin(), unused.end(), [&](const FlatpakRuntime& r) {
            return r.ref == "runtime/" + c.name ||
                   std::any_of(r.extensions.begin(), r.extensions.end(),
                               [&](const FlatpakRuntime& e) { return e.ref == "runtime/" + c.name; });
        });
        EXPECT_EQ(listed, c.unused) << c.situation;
    }
    // The loop above names the row that went wrong, while this comparison also pins the nesting,
    // the deployment paths and the order, which the loop does not see.
    EXPECT_EQ(unused, expected);
    EXPECT_TRUE(unusedFlatpakRuntimes(installations[1], roots).empty()) << "nothing unused in the system's";
}

// The data of an id outlives uninstalling one copy while another copy or
// another branch stays.
TEST(LinuxApplications, AnotherCopyOrBranchKeepsTheIdInstalled) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string user = home + "/.local/share/flatpak";
    const std::string system = folder.makeDir("system");
    deployFlatpak(user, {.identifier = "org.example.Alone", .name = "A"});
    deployFlatpak(user, {.identifier = "org.example.Both", .name = "B"});
    deployFlatpak(system, {.identifier = "org.example.Both", .name = "B"});
    // Beta is deployed first and its current link is then deleted. Removing a symbolic link leaves
    // its target alone, so the beta branch stays on disk when stable is deployed and becomes the
    // current one.
    deployFlatpak(user, {.identifier = "org.example.Branches", .name = "C", .branch = "beta"});
    // Deployed again from the stable branch, which becomes the current one.
    std::filesystem::remove(user + "/app/org.example.Branches/current");
    deployFlatpak(user, {.identifier = "org.example.Branches", .name = "C"});
    const LinuxAppRoots roots{.home = home, .systemFlatpak = system};

    // The question is asked of one copy at a time and leaves that copy out: org.example.Alone has
    // its own folder, yet the answer is false.
    const struct {
        std::string deployment;
        bool otherCopy;
    } cases[] = {
        {user + "/app/org.example.Alone", false},
        {user + "/app/org.example.Both", true},      // the system installation holds it too
        {system + "/app/org.example.Both", true},    // and the user's, seen from the system's copy
        {user + "/app/org.example.Branches", true},  // beta stays when stable goes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deployment);
        const auto app = flatpakAppAt(c.deployment, roots);
        ASSERT_TRUE(app.has_value());
        // A true answer means the data under the id must outlive the uninstall, so missing a copy
        // or a branch here would cost the user data still in use.
        EXPECT_EQ(otherFlatpakCopyExists(*app, roots), c.otherCopy);
    }
}

// A name is never read as an option, nor as a path.
TEST(LinuxApplications, OnlyPlainDottedIdsAreFlatpakNames) {
    // At least two parts are needed, none may be empty, and none may start with a digit or a dash.
    // The dash in My_App-2 is accepted because it stands inside the last part. The trailing space
    // is refused and not trimmed.
    const std::pair<const char*, bool> cases[] = {
        {"org.gimp.GIMP", true},
        {"com.example.My_App-2", true},
        {"-org.example.App", false},  // would read as an option
        {"org.-example.App", false},
        {"org.example.2App", false},
        {"org", false},
        {"org..App", false},
        {"org.example/../App", false},
        {"org.example.App ", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(isValidFlatpakName(name), valid) << name;
}

TEST(LinuxApplications, TheNewestReleaseOfAMetainfoIsItsVersion) {
    // The newest release is the first one listed: the dates are only "x", so nothing is compared.
    // Attributes may come in any order and with either kind of quote, but xversion must not pass
    // for version, and a release outside a releases element does not count.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"<releases><release version=\"2.0\" date=\"x\"/><release version=\"1.0\"/></releases>", "2.0"},
        {"<releases>\n  <release date='x' version='1.5-beta'>\n<description/></release></releases>",
         "1.5-beta"},
        {"<releases><release type=\"stable\" urgency=\"low\" version=\"7\"/></releases>", "7"},
        {"<releases><release date=\"x\" timestamp=\"1\"/></releases>", std::nullopt},
        {"<releases><release xversion=\"1\" /></releases>", std::nullopt},
        {"<component><release version=\"9\"/></component>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [xml, version] : cases) EXPECT_EQ(metainfoReleaseVersion(xml), version) << xml;
}

TEST(LinuxApplications, AppImagesTakeNameAndIconsFromTheEntryThatStartsThem) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string applications = home + "/.local/share/applications";
    // The three AppImages lie in three different folders and are expected in the order
    // Applications, .local/bin, Apps, which the indexes further down depend on.
    const std::string withEntry = writeAppImage(home + "/Applications/Notes-2.1-x86_64.AppImage");
    const std::string bare = writeAppImage(home + "/.local/bin/tool.appimage");
    const std::string apps = writeAppImage(home + "/Apps/Player.AppImage");
    // Not AppImages: a script, an ELF program, a link to an AppImage.
    folder.writeFile("home/.local/bin/script", "#!/bin/sh\n");
    // The length is passed because the text holds zero bytes, where a plain C string would end:
    // four bytes of magic, three more and four zeros make 11. The literal is split after \x7f
    // since the E of ELF is a hexadecimal digit and would be taken into the escape.
    folder.writeFile("home/.local/bin/program", std::string("\x7f"
                                                            "ELF\x02\x01\x01\x00\x00\x00\x00",
                                                            11));
    // The link must not make a second app of the same file, which is why three and not four are
    // expected below.
    std::filesystem::create_symlink(withEntry, home + "/.local/bin/notes");

    // The quoted Exec with an argument has to lead to the same file as the unquoted one in the
    // next entry, so that both are recognised as launchers of one AppImage.
    writeDesktopEntry(applications + "/appimagekit-notes.desktop", "Notes", "\"" + withEntry + "\" %U",
                      "Icon=appimagekit-notes\nX-AppImage-Version=2.1\n");
    // A second launcher of the same file goes into otherEntries and changes neither the app's name
    // nor its identifier. It has no Icon line, so it does not dispute the icon either.
    writeDesktopEntry(applications + "/notes-extra.desktop", "Notes (nova janela)", withEntry + " --new");
    const std::string icon =
        folder.writeFile("home/.local/share/icons/hicolor/256x256/apps/appimagekit-notes.png", "p");
    const std::string svg =
        folder.writeFile("home/.local/share/icons/hicolor/scalable/apps/appimagekit-notes.svg", "s");
    // The name merely starts like the icon's, so matching by prefix would wrongly take this file
    // along.
    folder.writeFile("home/.local/share/icons/hicolor/256x256/apps/appimagekit-notes-other.png", "p");
    // An icon two entries name belongs to neither alone.
    writeDesktopEntry(applications + "/player.desktop", "Player", apps, "Icon=media-player\n");
    // This launcher starts /bin/sh and not the AppImage, yet it names the same icon. Removing that
    // icon with the player would leave this entry without one, so the player must end up with no
    // icons.
    writeDesktopEntry(applications + "/other-player.desktop", "Other", "/bin/sh", "Icon=media-player\n");
    folder.writeFile("home/.local/share/icons/hicolor/48x48/apps/media-player.png", "p");

    const auto found = readLinuxApplications({.home = home});
    ASSERT_EQ(found.appImages.size(), 3u);
    const AppImageApp& notes = found.appImages[0];
    EXPECT_EQ(notes.path, withEntry);
    // With a launcher, the identifier is the entry's file name without its ending. The AppImage
    // without one gets its identifier from its own file name instead, with appimage. in front.
    EXPECT_EQ(notes.identifier, "appimagekit-notes");
    EXPECT_EQ(notes.name, "Notes");
    ASSERT_TRUE(notes.desktopEntry.has_value());
    EXPECT_EQ(notes.desktopEntry->path, applications + "/appimagekit-notes.desktop");
    EXPECT_EQ(notes.otherEntries, std::vector<std::string>{applications + "/notes-extra.desktop"});
    EXPECT_EQ(notes.icons, (std::vector<std::string>{icon, svg}));

    EXPECT_EQ(found.appImages[1].path, bare);
    EXPECT_EQ(found.appImages[1].identifier, "appimage.tool.appimage");
    // The name drops the .appimage ending while the identifier keeps it.
    EXPECT_EQ(found.appImages[1].name, "tool");
    EXPECT_FALSE(found.appImages[1].desktopEntry.has_value());

    EXPECT_EQ(found.appImages[2].path, apps);
    EXPECT_EQ(found.appImages[2].icons, std::vector<std::string>{});
    EXPECT_TRUE(found.homePrograms.empty()) << "an AppImage's entries make no program of their own";
}

TEST(LinuxApplications, ProgramsOfTheHomeStartedByAnEntryAreApps) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string applications = home + "/.local/share/applications";
    const std::string program = home + "/opt/editor/bin/editor";
    // The executable bit matters here, because a file without it is not accepted as a launcher's
    // program.
    writeFileIn(program, "#!/bin/sh\n", 0755);
    writeDesktopEntry(applications + "/editor.desktop", "Editor", program + " %F");
    // The env and its assignment are skipped, so this entry starts the same program as the one
    // before. The two must give one app with two launchers, not two apps.
    writeDesktopEntry(applications + "/editor-alt.desktop", "Editor 2", "env A=1 " + program);
    // Started elsewhere, deleted, missing or no application: no program of the home.
    writeDesktopEntry(applications + "/system.desktop", "System", "/usr/bin/true");
    // The program's file is never written, so there is nothing to list as an app.
    writeDesktopEntry(applications + "/gone.desktop", "Gone", home + "/opt/gone/bin/gone");
    writeDesktopEntry(applications + "/hidden.desktop", "Hidden", program, "Hidden=true\n");
    // A bare name is not resolved into the home here, even though it equals the name of the
    // editor's own file.
    writeDesktopEntry(applications + "/relative.desktop", "Relative", "editor");
    folder.writeFile("home/.local/share/applications/link.desktop",
                     "[Desktop Entry]\nType=Link\nName=L\nExec=" + program + "\n");
    // The path begins with the home's text but leaves it through the two dots, so comparing
    // prefixes without resolving them would let it in.
    folder.writeFile("home/.local/share/applications/outside.desktop",
                     "[Desktop Entry]\nType=Application\nName=O\nExec=" + home + "/../x/bin\n");

    const auto found = readLinuxApplications({.home = home});
    ASSERT_EQ(found.homePrograms.size(), 1u);
    EXPECT_EQ(found.homePrograms[0].program, program);
    // The app's folder is the one directly inside opt, not the bin folder that holds the program.
    EXPECT_EQ(found.homePrograms[0].folder, home + "/opt/editor");
    // The first launcher in path order leads: editor-alt.desktop sorts before editor.desktop
    // because the dash has a lower code than the dot.
    EXPECT_EQ(found.homePrograms[0].desktopEntry.identifier, "editor-alt");
    EXPECT_EQ(found.homePrograms[0].otherEntries, std::vector<std::string>{applications + "/editor.desktop"});
}

// A launcher's program is an app only where it plainly is one: a program of
// its own, and its folder the app only when the folder holds this one
// program. Each row lays out one home; the first three are apps unpacked from
// an archive, every other one changes one thing.
TEST(LinuxApplications, AProgramIsAnAppOnlyInAFolderOfItsOwn) {
    // With programOnly the file is still an app, but its folder holds something else as well and
    // must not be removed with it.
    enum class Expected { none, folder, programOnly };
    struct Case {
        const char* why;
        std::string exec;                        // the launcher's Exec, "~" for the home
        // In the rows that expect an app, the launcher's program has to come first here, as the
        // checks below take the first element as the app's path.
        std::vector<std::string> executables{};  // made with mode 0755, relative to the home
        std::vector<std::string> files{};        // made with mode 0644
        std::string otherExec{};                 // a second launcher
        Expected expected = Expected::none;
        std::string folder{};                  // the program's folder, for folder and programOnly
        std::vector<std::string> appImages{};  // AppImages made with mode 0644
    };
    // The suite shows the middle result: writer and calc share opt/suite and each has a launcher,
    // so writer alone is the app and the folder stays. A helper deeper inside opt/Tool/lib does
    // not have that effect, as no launcher starts it and it does not lie at the folder's top.
    const std::vector<Case> cases{
        {"a tarball app in ~/.local/opt",
         "~/.local/opt/Tool/bin/tool %U",
         {".local/opt/Tool/bin/tool"},
         {},
         {},
         Expected::folder,
         ".local/opt/Tool"},
        {"in ~/opt", "~/opt/Tool/tool", {"opt/Tool/tool"}, {}, {}, Expected::folder, "opt/Tool"},
        {"in ~/Applications",
         "~/Applications/Tool/bin/tool",
         {"Applications/Tool/bin/tool"},
         {},
         {},
         Expected::folder,
         "Applications/Tool"},
        {"executables deeper down are the app's own",
         "~/opt/Tool/tool",
         {"opt/Tool/tool", "opt/Tool/lib/helper"},
         {"opt/Tool/README"},
         {},
         Expected::folder,
         "opt/Tool"},
        {"not executable", "~/opt/Tool/tool", {}, {"opt/Tool/tool"}},
        {"the Exec names a folder", "~/opt/Tool/bin", {"opt/Tool/bin/tool"}},
        {"lying directly in ~/opt, in no folder of its own", "~/opt/tool", {"opt/tool"}},
        {"outside the app folders", "~/.local/bin/tool", {".local/bin/tool"}},
        {"a picture the launcher points at", "~/Pictures/foto.png", {"Pictures/foto.png"}},
        {"a file of ~/.var/app",
         "~/.var/app/org.example.Tool/data/tool",
         {".var/app/org.example.Tool/data/tool"}},
        {"an interpreter that runs a script",
         "~/opt/python/bin/python3.12 ~/opt/python/app.py",
         {"opt/python/bin/python3.12"},
         {"opt/python/app.py"}},
        {"a runtime that runs a jar", "~/opt/jdk/bin/java -jar ~/opt/jdk/app.jar", {"opt/jdk/bin/java"}},
        {"a shell that runs a command", "~/opt/busybox/sh -c run", {"opt/busybox/sh"}},
        {"a program of a conda environment's bin/",
         "~/opt/miniconda3/bin/spyder",
         {"opt/miniconda3/bin/spyder"},
         {"opt/miniconda3/conda-meta/history"}},
        {"a program of a virtual environment's bin/",
         "~/.local/opt/tools/venv/bin/tool",
         {".local/opt/tools/venv/bin/tool"},
         {".local/opt/tools/venv/pyvenv.cfg"}},
        {"a folder another launcher starts another program of",
         "~/opt/suite/bin/writer",
         {"opt/suite/bin/writer", "opt/suite/bin/calc"},
         {},
         "~/opt/suite/bin/calc",
         Expected::programOnly,
         "opt/suite"},
        {"a folder an interpreter runs a script of",
         "~/opt/Tool/tool",
         {"opt/Tool/tool"},
         {"opt/Tool/extra.py"},
         "/usr/bin/python3 ~/opt/Tool/extra.py",
         Expected::programOnly,
         "opt/Tool"},
        {"a shared ~/Applications folder with another program at its top",
         "~/Applications/Tools/tool",
         {"Applications/Tools/tool", "Applications/Tools/other"},
         {},
         {},
         Expected::programOnly,
         "Applications/Tools"},
        {"a shared ~/Applications folder with an AppImage at its top",
         "~/Applications/Tools/bin/tool",
         {"Applications/Tools/bin/tool"},
         {},
         {},
         Expected::programOnly,
         "Applications/Tools",
         {"Applications/Tools/Player.AppImage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir folder;
        const std::string home = folder.makeDir("home");
        // No user dirs but their default names, whatever the machine's say.
        const test::ScopedEnv config("XDG_CONFIG_HOME", folder.makeDir("config"));
        // Replaces each tilde and not just the first, because an Exec may name the home twice, as
        // the row with python3.12 and its script does.
        const auto inHome = [&](std::string text) {
            for (std::size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at))
                text.replace(at, 1, home);
            return text;
        };
        for (const auto& file : c.executables) writeFileIn(home + "/" + file, "#!/bin/sh\n", 0755);
        for (const auto& file : c.files) writeFileIn(home + "/" + file, "x", 0644);
        // The mode is lowered after writing, so the AppImage cannot be noticed by its executable
        // bit. It must be known by its content, or the folder would be taken as the tool's alone.
        for (const auto& file : c.appImages) {
            writeAppImage(home + "/" + file);
            ::chmod((home + "/" + file).c_str(), 0644);
        }
        writeDesktopEntry(home + "/.local/share/applications/tool.desktop", "Tool", inHome(c.exec));
        if (!c.otherExec.empty())
            writeDesktopEntry(home + "/.local/share/applications/other.desktop", "Other",
                              inHome(c.otherExec));

        // The reading starts only when all files and launchers of the row are in place, because
        // whether the folder is shared depends on the whole set.
        const auto found = readLinuxApplications({.home = home});
        const auto program = std::find_if(
            found.homePrograms.begin(), found.homePrograms.end(),
            [&](const HomeProgramApp& app) { return app.program == home + "/" + c.executables.front(); });
        if (c.expected == Expected::none) {
            // The streamed text is evaluated only when the check fails, so front() is not reached
            // on an empty list.
            EXPECT_TRUE(found.homePrograms.empty()) << found.homePrograms.front().program;
            continue;
        }
        ASSERT_NE(program, found.homePrograms.end());
        EXPECT_EQ(program->folder, home + "/" + c.folder);
        // The reason is printed on failure, and the last check asks that it is never empty,
        // whether or not the folder belongs to the app.
        EXPECT_EQ(program->ownsFolder, c.expected == Expected::folder) << program->folderReason;
        // What would be removed follows from ownership: the folder when it is the app's own,
        // otherwise just the program file.
        EXPECT_EQ(program->app(), c.expected == Expected::folder ? home + "/" + c.folder
                                                                 : home + "/" + c.executables.front());
        EXPECT_FALSE(program->folderReason.empty());
    }
}

// Links and hard links: the program is some other file's too.
TEST(LinuxApplications, AProgramReachedThroughALinkOrHardLinkedIsNoApp) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string real = home + "/opt/Real/real";
    writeFileIn(real, "#!/bin/sh\n", 0755);
    // The placeholder is there to create the folder, since making a link does not create its
    // parent.
    writeFileIn(home + "/opt/Linked/placeholder", "x");
    std::filesystem::create_symlink(real, home + "/opt/Linked/linked");
    writeDesktopEntry(home + "/.local/share/applications/linked.desktop", "Linked",
                      home + "/opt/Linked/linked");
    // The link's target has no launcher of its own yet, so an empty list shows that the real file
    // was not taken as the app through the link.
    EXPECT_TRUE(readLinuxApplications({.home = home}).homePrograms.empty()) << "a link";

    writeDesktopEntry(home + "/.local/share/applications/real.desktop", "Real", real);
    // This is the starting point for the next step: with its own launcher the real program is an
    // app, so the later empty result can come only from the hard link.
    ASSERT_EQ(readLinuxApplications({.home = home}).homePrograms.size(), 1u);
    // A hard link needs both names on one file system, which holds as both lie in the same
    // temporary folder. Afterwards neither name is the original, so removing one as the app would
    // not remove the file.
    std::filesystem::create_hard_link(real, folder.makeDir("home/.local/bin") + "/real");
    EXPECT_TRUE(readLinuxApplications({.home = home}).homePrograms.empty()) << "a hard link elsewhere";
}

// The user's personal folders are never an app's, wherever the desktop puts
// them: nothing in one is a program, and a folder holding one is no app.
TEST(LinuxApplications, NothingOfAPersonalFolderIsAnApp) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    // Both personal folders are placed under opt, where programs are looked for, so their place
    // alone would not rule them out. The file is written to a configuration folder outside the
    // home, which the variable set next points to.
    writeFileIn(folder / "config/user-dirs.dirs",
                "XDG_PICTURES_DIR=\"$HOME/opt/Imagens\"\nXDG_DOCUMENTS_DIR=\"$HOME/opt/Stuff/Docs\"\n");
    const test::ScopedEnv config("XDG_CONFIG_HOME", folder / "config");
    // The picture gets the executable bit and a launcher, so being in a personal folder is the one
    // thing that keeps it from counting as a program.
    writeFileIn(home + "/opt/Imagens/foto.png", "png", 0755);
    writeDesktopEntry(home + "/.local/share/applications/foto.desktop", "Foto",
                      home + "/opt/Imagens/foto.png");
    EXPECT_TRUE(readLinuxApplications({.home = home}).homePrograms.empty());

    // Here the personal folder lies one level below the program's folder. The program itself is
    // accepted, but taking all of Stuff would take the documents with it.
    writeFileIn(home + "/opt/Stuff/Docs/carta.odt", "odt");
    writeFileIn(home + "/opt/Stuff/run", "#!/bin/sh\n", 0755);
    writeDesktopEntry(home + "/.local/share/applications/stuff.desktop", "Stuff", home + "/opt/Stuff/run");
    const auto found = readLinuxApplications({.home = home});
    // The photo's launcher is still in place, so a count of one also shows that it remains
    // excluded.
    ASSERT_EQ(found.homePrograms.size(), 1u);
    EXPECT_FALSE(found.homePrograms[0].ownsFolder)
        << "a folder that holds the documents is no program's folder";
    EXPECT_EQ(found.homePrograms[0].app(), home + "/opt/Stuff/run");
    // Asking about the folder itself must give the same refusal as the listing. The verdict has to
    // exist, since a missing one would mean the folder is not an app item at all.
    EXPECT_EQ(appItemVerdict(home + "/opt/Stuff", {}, {.home = home})->own, false);
}

// A launcher whose program is found nowhere is a leftover; one whose program
// is on a volume not mounted now, or found by name, is not.
TEST(LinuxApplications, LaunchersOfProgramsFoundNowhereAreLeftovers) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string applications = home + "/.local/share/applications";
    const std::string autostart = home + "/.config/autostart";
    // This folder lies outside the home and is known only through sessionPath, while mine is found
    // in .local/bin, which sessionPath does not name.
    writeFileIn(folder / "bin/on-path", "#!/bin/sh\n", 0755);
    writeFileIn(home + "/.local/bin/mine", "#!/bin/sh\n", 0755);
    writeDesktopEntry(applications + "/missing-name.desktop", "Missing", "tidvane-no-such-program %U");
    writeDesktopEntry(applications + "/missing-path.desktop", "Gone", home + "/opt/gone/run");
    writeDesktopEntry(applications + "/on-path.desktop", "On path", "on-path");
    writeDesktopEntry(applications + "/mine.desktop", "Mine", "mine");
    writeDesktopEntry(applications + "/volume.desktop", "Volume", "/media/tidvane-no-such-volume/app/run");
    // The program is missing here too, but a hidden entry does its work without one by masking an
    // entry of the same name, so it is no leftover.
    writeDesktopEntry(applications + "/hidden.desktop", "Hidden", "tidvane-no-such-program", "Hidden=true\n");
    writeDesktopEntry(autostart + "/daemon.desktop", "Serviço", "tidvane-no-such-daemon --background");
    // The program must be read as mine and not as env. A reader that stopped at the first word
    // would judge the wrong program.
    writeDesktopEntry(autostart + "/kept.desktop", "Kept", "env A=1 mine");

    // Menu and autostart entries come back in separate lists. The volume's launcher is in neither,
    // because a program on a disk that is not mounted cannot be called gone.
    const auto found = readLinuxLeftovers({.home = home, .sessionPath = {folder / "bin"}});
    const auto paths = [](const std::vector<DesktopEntryFile>& entries) {
        std::vector<std::string> paths;
        for (const auto& entry : entries) paths.push_back(entry.path);
        return paths;
    };
    EXPECT_EQ(paths(found.brokenEntries), (std::vector<std::string>{applications + "/missing-name.desktop",
                                                                    applications + "/missing-path.desktop"}));
    EXPECT_EQ(paths(found.brokenAutostartEntries), std::vector<std::string>{autostart + "/daemon.desktop"});
}

// An app's icons: only files of the hicolor theme or directly in
// ~/.local/share/icons, named exactly after its Icon key, and only while no
// other entry (the user's, the system's, one Flatpak exports) names the same
// icon. Each row adds one thing to the home of an AppImage whose launcher says
// Icon=notes (or the row's own Icon line).
TEST(LinuxApplications, AnIconIsAnAppsOnlyInHicolorOrUnthemedAndNamedByNoOtherEntry) {
    struct Case {
        const char* why;
        std::string icon;  // the icon file, relative to the home
        bool own;
        std::string iconKey = "notes";  // the launcher's Icon value, "~" for the home
        std::string otherEntry{};       // relative to the case's folder: another entry naming Icon=notes
        // This default exists on ordinary systems, so the other entry counts as live and blocks
        // the icon. One row swaps it for a path that is missing.
        std::string otherExec = "/usr/bin/true";
        // Judged alone the file is named after no key: only the list, which
        // looks for the key's name, leaves it out.
        bool namedAfterKey = true;
    };
    // Who else names the icon decides. Another user launcher, an autostart entry, a system entry
    // or one exported by Flatpak each blocks it, but an entry whose own program is gone does not.
    // An absolute Icon gains nothing by itself: it has to point into hicolor or the icons folder,
    // so the photo stays out.
    const std::vector<Case> cases{
        {"a hicolor icon", ".local/share/icons/hicolor/64x64/apps/notes.png", true},
        {"a scalable hicolor icon", ".local/share/icons/hicolor/scalable/apps/notes.svg", true},
        {"an unthemed icon directly in the folder", ".local/share/icons/notes.xpm", true},
        {"an icon of another theme", ".local/share/icons/Papirus/64x64/apps/notes.svg", false},
        {"an unthemed icon in a subfolder", ".local/share/icons/extra/notes.png", false},
        {"a name that only begins alike",
         ".local/share/icons/hicolor/64x64/apps/notes-old.png",
         false,
         "notes",
         {},
         "/usr/bin/true",
         false},
        {"another user launcher names it", ".local/share/icons/hicolor/64x64/apps/notes.png", false, "notes",
         "home/.local/share/applications/other.desktop"},
        {"a launcher of a gone program names it", ".local/share/icons/hicolor/64x64/apps/notes.png", true,
         "notes", "home/.local/share/applications/other.desktop", "/tidvane-no-such-dir/run"},
        {"an autostart entry of another program names it", ".local/share/icons/hicolor/64x64/apps/notes.png",
         false, "notes", "home/.config/autostart/other.desktop"},
        {"an entry of the system's names it", ".local/share/icons/hicolor/64x64/apps/notes.png", false,
         "notes", "share/applications/other.desktop"},
        {"an entry a Flatpak installation exports names it",
         ".local/share/icons/hicolor/64x64/apps/notes.png", false, "notes",
         "flatpak/exports/share/applications/org.example.Other.desktop"},
        {"an absolute Icon in the icons folder", ".local/share/icons/hicolor/64x64/apps/notes.png", true,
         "~/.local/share/icons/hicolor/64x64/apps/notes.png"},
        {"an absolute Icon of a photo", "Pictures/foto.png", false, "~/Pictures/foto.png"},
        {"an absolute Icon inside another theme", ".local/share/icons/Papirus/64x64/apps/notes.svg", false,
         "~/.local/share/icons/Papirus/64x64/apps/notes.svg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir folder;
        const std::string home = folder.makeDir("home");
        const std::string appImage = writeAppImage(home + "/Applications/Notes.AppImage");
        std::string key = c.iconKey;
        // Only a leading tilde stands for the home. The plain key notes passes unchanged and is
        // looked up by name.
        if (key.starts_with('~')) key.replace(0, 1, home);
        writeDesktopEntry(home + "/.local/share/applications/notes.desktop", "Notes", appImage,
                          "Icon=" + key + "\n");
        // The theme's index file makes Papirus a real theme in every row, including those whose
        // icon lies in hicolor.
        writeFileIn(home + "/.local/share/icons/Papirus/index.theme", "[Icon Theme]\nName=Papirus\n");
        writeFileIn(home + "/" + c.icon, "icon");
        if (!c.otherEntry.empty())
            writeDesktopEntry(folder / c.otherEntry, "Other", c.otherExec, "Icon=notes\n");
        // System data and Flatpak exports are taken from this row's folder, so the entries of the
        // machine running the test do not take part.
        const LinuxAppRoots roots{
            .home = home, .userFlatpakFolder = folder / "flatpak", .systemDataFolders = {folder / "share"}};

        const auto found = readLinuxApplications(roots);
        ASSERT_EQ(found.appImages.size(), 1u);
        EXPECT_EQ(found.appImages[0].icons,
                  c.own ? std::vector<std::string>{home + "/" + c.icon} : std::vector<std::string>{});
        // The launcher is passed along, so its own mention of the icon is not held against the
        // app. The listing above and this verdict have to agree, as one offers the file and the
        // other is asked about it.
        const auto verdict =
            iconVerdict(home + "/" + c.icon, {home + "/.local/share/applications/notes.desktop"}, {}, roots);
        if (c.namedAfterKey) {
            EXPECT_EQ(verdict.own, c.own) << verdict.reason;
        }
        EXPECT_FALSE(verdict.reason.empty());
    }
}

// A configured Flatpak installation that is not there now may hold any id:
// no ~/.var/app/<id> is a leftover meanwhile, and the verdict says why.
TEST(LinuxApplications, AnInstallationNotThereNowKeepsEveryAppsData) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    folder.writeFile("home/.var/app/org.example.Gone/config/settings", "s");
    const std::string present = folder.makeDir("present");
    struct Case {
        const char* why;
        FlatpakInstallation installation;
        bool reachable;
    };
    // The first and the last row have the same missing path and differ in configured. Only a place
    // someone configured is known to be absent for now; a default that was never created holds
    // nothing and must not block the cleaning of leftovers.
    const std::vector<Case> cases{
        {"its Path is missing",
         {.path = folder / "missing", .scope = FlatpakScope::system, .id = "extra", .configured = true},
         false},
        {"an SD card not mounted now",
         {.path = "/media/tidvane-no-such-card/flatpak",
          .scope = FlatpakScope::system,
          .id = "sdcard",
          .storageType = "sdcard",
          .configured = true},
         false},
        {"a USB disk under /run/media not mounted now",
         {.path = "/run/media/tidvane/tidvane-no-such-disk/flatpak",
          .scope = FlatpakScope::system,
          .id = "usb",
          .storageType = "harddisk",
          .configured = true},
         false},
        {"its Path is a file",
         {.path = folder.writeFile("a-file", "x"),
          .scope = FlatpakScope::system,
          .id = "f",
          .configured = true},
         false},
        {"a configured folder that is there",
         {.path = present, .scope = FlatpakScope::system, .id = "here", .configured = true},
         true},
        {"a default installation nobody configured is simply empty",
         {.path = folder / "missing", .scope = FlatpakScope::system, .id = {}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const LinuxAppRoots roots{.home = home, .systemFlatpak = "", .extraFlatpaks = {c.installation}};
        // A true reachable in the table means that nothing is reported as out of reach, and the
        // data of the missing app may then count as a leftover.
        EXPECT_EQ(roots.unreachableFlatpakInstallations().empty(), c.reachable);
        // The id itself is passed as leaving in the same request, and even that must not make its
        // data removable while an installation is out of reach.
        const auto verdict =
            flatpakDataVerdict("org.example.Gone", {.paths = {}, .flatpakIds = {"org.example.Gone"}}, roots);
        EXPECT_EQ(verdict.own, c.reachable) << verdict.reason;
        // The listing has to follow the same rule as the verdict, or an item could be offered that
        // the later check then refuses.
        EXPECT_EQ(readLinuxLeftovers(roots).flatpakData.empty(), !c.reachable);
        if (!c.reachable) {
            // The reason must name the missing path, so that a reader can tell which disk or
            // folder to bring back.
            EXPECT_NE(verdict.reason.find(c.installation.path), std::string::npos) << verdict.reason;
        }
    }

    // Where installations.d and $FLATPAK_* name them.
    folder.writeFile("card.d/card.conf",
                     "[Installation \"card\"]\nPath=/media/tidvane-no-such-card/fp\n"
                     "StorageType=sdcard\nDisplayName=Cartão\n");
    // Reading the configuration is what sets the configured flag, even though the path is not
    // there. The earlier rows set it by hand.
    const auto configured = readFlatpakInstallationsConfig(folder / "card.d");
    ASSERT_EQ(configured.size(), 1u);
    EXPECT_EQ(configured[0].storageType, "sdcard");
    EXPECT_TRUE(configured[0].configured);
    platform::SystemTools tools = platform::SystemTools::current();
    // This folder is never created, yet the count below is one and not two: a missing default for
    // the system counts as empty.
    tools.flatpakSystemInstallation = folder / "table-system";
    tools.flatpakInstallationsConfig = folder.makeDir("installations.d");
    const platform::ScopedSystemTools scoped(tools);
    test::ScopedEnv env;
    // The variable names a folder that does not exist, which counts as configured by the user and
    // so as out of reach.
    env.set("FLATPAK_USER_DIR", folder / "moved-user").unset("FLATPAK_SYSTEM_DIR");
    EXPECT_EQ(LinuxAppRoots::forHome(home).unreachableFlatpakInstallations().size(), 1u)
        << "a user installation $FLATPAK_USER_DIR names that is missing";
    env.unset("FLATPAK_USER_DIR");
    // XDG_DATA_HOME moves the default place without turning it into a configured installation, so
    // a missing folder there means there are no apps.
    const test::ScopedEnv data("XDG_DATA_HOME", folder / "no-data-home");
    EXPECT_TRUE(LinuxAppRoots::forHome(home).unreachableFlatpakInstallations().empty())
        << "the user's installation where flatpak keeps it by default is simply empty";
}

// Only a volume mounted on a folder of its own holds a removable installation;
// the bare folder it would be mounted on is an empty place, not an empty
// installation.
TEST(LinuxApplications, ARemovableInstallationCountsOnlyOnAMountOfItsOwn) {
    // The mount tables are made up and passed as arguments, so no disk has to be present for any
    // row.
    const MountEntry system{.device = "8:1", .root = "/", .mountPoint = "/", .fileSystem = "ext4"};
    const MountEntry run{.device = "0:25", .root = "/", .mountPoint = "/run", .fileSystem = "tmpfs"};
    const MountEntry media{.device = "0:26", .root = "/", .mountPoint = "/media", .fileSystem = "tmpfs"};
    const MountEntry card{.device = "179:1", .root = "/", .mountPoint = "/media/ana/CARD", .fileSystem = "vfat"};
    const MountEntry srv{.device = "8:2", .root = "/", .mountPoint = "/srv", .fileSystem = "ext4"};
    struct Case {
        const char* why;
        std::string path;
        std::string storageType;
        std::vector<MountEntry> mounts;
        bool mounted;
    };
    // The deepest mount above the path decides. For /media/ana/CARD/flatpak that is /media while
    // the card is out, which only holds volumes and gives false; with the card in, it is
    // /media/ana/CARD and gives true. Outside such folders the sdcard type is what asks for a
    // mount: /srv/card fails on / and passes on /srv.
    const std::vector<Case> cases{
        {"a card's folder left on the system's disk", "/media/ana/CARD/flatpak", "sdcard", {system}, false},
        {"a card's folder on a folder of volumes mounted itself", "/media/ana/CARD/flatpak", "sdcard",
         {system, media}, false},
        {"the same without a storage type", "/media/ana/CARD/flatpak", "", {system, media}, false},
        {"a disk's folder under /run/media on the tmpfs of /run", "/run/media/ana/DISK/flatpak", "", {system, run},
         false},
        {"an sdcard installation outside the folders of volumes, on the system's disk", "/srv/card/flatpak",
         "sdcard", {system}, false},
        {"the card mounted", "/media/ana/CARD/flatpak", "sdcard", {system, media, card}, true},
        {"an sdcard installation on a disk of its own", "/srv/card/flatpak", "sdcard", {system, srv}, true},
        {"a fixed installation on the system's disk", "/var/lib/flatpak-extra", "", {system}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(flatpakVolumeMounted(c.path, c.storageType, c.mounts), c.mounted);
    }
}

// A menu or autostart entry that starts a Flatpak app, by X-Flatpak or by
// "flatpak run" of its id, is that app's: it goes with the uninstall, is a
// leftover once the app is gone, and stays while the app may be installed.
TEST(LinuxApplications, AnEntryThatStartsAFlatpakAppIsThatAppsOwn) {
    // The id is the first word after run that is no option. In the second row --command takes
    // telegram as its value, so the id is the word after it; //beta is cut off in the third. A
    // program called run in another folder is not flatpak, and X-Flatpak alone is not enough when
    // Exec starts something else.
    const std::vector<std::pair<std::string, std::optional<std::string>>> named{
        {"X-Flatpak=org.telegram.desktop\nExec=flatpak run --command=telegram-desktop org.telegram.desktop -- %u\n",
         "org.telegram.desktop"},
        {"Exec=/usr/bin/flatpak run --branch=stable --arch=x86_64 --command telegram org.telegram.desktop @@u %u @@\n",
         "org.telegram.desktop"},
        {"Exec=env GDK_BACKEND=x11 flatpak --user run org.example.Chat//beta\n", "org.example.Chat"},
        {"Exec=flatpak update -y\n", std::nullopt},
        {"Exec=flatpak run --command=sh\n", std::nullopt},
        {"Exec=/opt/flatpak-tools/run org.example.Chat\n", std::nullopt},
        {"X-Flatpak=not-an-id\nExec=flatpak run not-an-id\n", std::nullopt},
        {"X-Flatpak=org.example.Chat\nExec=/home/ana/bin/chat\n", std::nullopt},
    };
    for (const auto& [content, identifier] : named) {
        SCOPED_TRACE(content);
        EXPECT_EQ(flatpakAppStarted(DesktopEntryKeys::parse("[Desktop Entry]\n" + content)), identifier);
    }

    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string user = home + "/.local/share/flatpak";
    // The folder returned here is used again below, both as the path that leaves in an uninstall
    // and as what is deleted to make the app disappear.
    const std::string deployment = deployFlatpak(user, {.identifier = "org.telegram.desktop", .name = "Telegram"});
    const std::string autostart = writeDesktopEntry(
        home + "/.config/autostart/org.telegram.desktop.desktop", "Telegram",
        "flatpak run --command=telegram-desktop org.telegram.desktop -- -autostart",
        "X-Flatpak=org.telegram.desktop\n");
    // Without an X-Flatpak line, this entry can be tied to the app only through its Exec. Its file
    // name shares nothing with the id.
    const std::string menu = writeDesktopEntry(home + "/.local/share/applications/telegram-mine.desktop",
                                               "Telegram (meu)", "/usr/bin/flatpak run org.telegram.desktop");
    writeDesktopEntry(home + "/.config/autostart/off.desktop", "Off", "flatpak run org.telegram.desktop",
                      "Hidden=true\n");
    const LinuxAppRoots roots{.home = home, .systemFlatpak = ""};

    const auto apps = readLinuxApplications(roots);
    // The count is asserted first because at() throws on a missing id.
    ASSERT_EQ(apps.flatpakStarters.count("org.telegram.desktop"), 1u);
    const FlatpakStarters& starters = apps.flatpakStarters.at("org.telegram.desktop");
    EXPECT_EQ(starters.autostartEntries, std::vector<std::string>{autostart}) << "a deleted entry is the user's choice";
    EXPECT_EQ(starters.entries, std::vector<std::string>{menu});
    EXPECT_TRUE(apps.homePrograms.empty()) << "flatpak itself is no app of the home";

    // An uninstall names both the deployment and the id. With it the app is treated as already
    // gone, so its entries can be judged while the files are still on disk.
    const LeavingItems uninstall{.paths = {deployment}, .flatpakIds = {"org.telegram.desktop"}};
    for (const auto& entry : {autostart, menu}) {
        SCOPED_TRACE(entry);
        EXPECT_FALSE(appItemVerdict(entry, {}, roots)->own) << "the app is still installed";
        EXPECT_TRUE(appItemVerdict(entry, uninstall, roots)->own) << "the uninstall takes it";
    }
    // While the app is installed its entries are not broken, although flatpak is only a command
    // here and no program of the home.
    EXPECT_TRUE(readLinuxLeftovers(roots).brokenAutostartEntries.empty());

    // An installation out of reach may hold the app: its entries stay.
    const LinuxAppRoots away{.home = home,
                             .systemFlatpak = "",
                             .extraFlatpaks = {{.path = folder / "missing",
                                                .scope = FlatpakScope::system,
                                                .id = "card",
                                                .configured = true}}};
    // From here on the app is in no installation that can be read, and the result depends only on
    // whether another one is out of reach.
    std::filesystem::remove_all(deployment);
    EXPECT_FALSE(appItemVerdict(autostart, uninstall, away)->own);
    EXPECT_TRUE(readLinuxLeftovers(away).brokenAutostartEntries.empty());

    // Once the app is gone, what started it is a leftover, asked again the same way.
    EXPECT_TRUE(appItemVerdict(autostart, {}, roots)->own);
    const auto left = readLinuxLeftovers(roots);
    // Exactly one is expected, so the hidden off.desktop is not a leftover even now that its app
    // is gone.
    ASSERT_EQ(left.brokenAutostartEntries.size(), 1u);
    EXPECT_EQ(left.brokenAutostartEntries[0].path, autostart);
    ASSERT_EQ(left.brokenEntries.size(), 1u);
    EXPECT_EQ(left.brokenEntries[0].path, menu);
}

// An id whose folder an installation still holds, however broken, is installed.
TEST(LinuxApplications, AHalfRemovedOrHalfInstalledFlatpakStillCountsAsInstalled) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases{
        {"an empty folder of the id", {}},
        {"a branch without its current link", {"x86_64/stable/0123abcd/metadata"}},
        {"a current link to nothing", {"current->x86_64/gone"}},
    };
    for (const auto& [why, contents] : cases) {
        SCOPED_TRACE(why);
        test::TempDir folder;
        const std::string home = folder.makeDir("home");
        const std::string user = home + "/.local/share/flatpak";
        const std::string deployment = folder.makeDir("home/.local/share/flatpak/app/org.example.Half");
        for (const auto& item : contents) {
            // The name is what stands before the arrow and the target starts two characters after
            // it. The target is never created, so the link leads nowhere, which is the state the
            // row needs.
            if (const auto arrow = item.find("->"); arrow != std::string::npos) {
                std::filesystem::create_directory_symlink(item.substr(arrow + 2),
                                                          deployment + "/" + item.substr(0, arrow));
            } else {
                writeFileIn(deployment + "/" + item, "x");
            }
        }
        folder.writeFile("home/.var/app/org.example.Half/config/settings", "s");
        const LinuxAppRoots roots{.home = home};
        EXPECT_TRUE(readLinuxApplications(roots).flatpaks.empty()) << "no readable deployment";
        // The listing shows no app, yet the id counts as installed. The two questions differ on
        // purpose: one needs a readable deployment, while the other protects data and is content
        // with the id's folder.
        EXPECT_TRUE(isFlatpakInstalled("org.example.Half", roots));
        EXPECT_FALSE(flatpakDataVerdict("org.example.Half", {}, roots).own);
        EXPECT_TRUE(readLinuxLeftovers(roots).flatpakData.empty());
    }
}

// A launcher in the Trash leaves its icons and autostart copy only while its
// place is empty and its program is found nowhere; and only a launcher of the
// menu has an autostart copy of its name.
TEST(LinuxApplications, ATrashedLauncherTakesItsOwnFilesOnlyOnceItsProgramIsGone) {
    struct Case {
        const char* why;
        std::string originalPath;  // "~" for the home
        std::string exec;
        bool somethingAtThePlace;
        std::vector<std::string> expected;  // relative to the home
    };
    // The icon and the autostart entry are on disk in every row, so a shorter list means they were
    // held back and not that they were missing. An empty original path gives nothing, because it
    // cannot be checked whether another launcher has taken the place.
    const std::vector<Case> cases{
        {"a menu launcher of a gone program",
         "~/.local/share/applications/tool.desktop",
         "~/opt/Tool/tool",
         false,
         {".local/share/icons/hicolor/48x48/apps/tool.png", ".config/autostart/tool.desktop"}},
        {"a launcher from the desktop takes no autostart entry",
         "~/Desktop/tool.desktop",
         "~/opt/Tool/tool",
         false,
         {".local/share/icons/hicolor/48x48/apps/tool.png"}},
        {"its program is still there", "~/.local/share/applications/tool.desktop", "/bin/sh", false, {}},
        {"its place holds a launcher again",
         "~/.local/share/applications/tool.desktop",
         "~/opt/Tool/tool",
         true,
         {}},
        {"without the place it was", "", "~/opt/Tool/tool", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        test::TempDir folder;
        const std::string home = folder.makeDir("home");
        // Only a leading tilde is replaced, so the empty path of the last row stays empty and
        // reaches the function as such.
        const auto inHome = [&](std::string text) {
            if (text.starts_with('~')) text.replace(0, 1, home);
            return text;
        };
        folder.writeFile("home/.local/share/icons/hicolor/48x48/apps/tool.png", "png");
        writeDesktopEntry(home + "/.config/autostart/tool.desktop", "Tool", inHome("~/opt/Tool/tool"));
        // The new launcher starts a program that exists, but what counts is that the place is
        // taken, as the trashed one's program is still missing in this row.
        if (c.somethingAtThePlace) writeDesktopEntry(inHome(c.originalPath), "Tool", "/bin/sh");
        // The trashed launcher is never written to its place. Its keys are parsed from text, as
        // they would be read from the copy in the Trash.
        const auto keys = DesktopEntryKeys::parse(
            "[Desktop Entry]\nType=Application\nName=Tool\nIcon=tool\nExec=" + inHome(c.exec) + "\n");
        std::vector<std::string> expected;
        for (const auto& path : c.expected) expected.push_back(home + "/" + path);
        // Icons come before the autostart entry, and the vectors are compared in that order.
        EXPECT_EQ(launcherOwnFiles(keys, inHome(c.originalPath), {.home = home}), expected);
    }
}

// Right before an item goes it is judged again as it is then, by the rule of
// its kind; a path of no such kind is left to the ordinary checks.
TEST(LinuxApplications, EachAppItemIsJudgedAgainByTheRuleOfItsKind) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string apps = home + "/.local/share/applications";
    const std::string appImage = writeAppImage(home + "/Applications/Notes.AppImage");
    writeDesktopEntry(apps + "/notes.desktop", "Notes", appImage, "Icon=notes\n");
    // Gone.AppImage is never written. The menu entry, the autostart copy and the icon gone.png all
    // depend on that one missing program.
    writeDesktopEntry(apps + "/gone.desktop", "Gone", home + "/Applications/Gone.AppImage", "Icon=gone\n");
    writeDesktopEntry(home + "/.config/autostart/gone.desktop", "Gone", home + "/Applications/Gone.AppImage");
    writeDesktopEntry(apps + "/hidden.desktop", "Hidden", home + "/Applications/Gone.AppImage",
                      "Hidden=true\n");
    folder.writeFile("home/.local/share/icons/hicolor/48x48/apps/notes.png", "png");
    folder.writeFile("home/.local/share/icons/hicolor/48x48/apps/gone.png", "png");
    writeFileIn(home + "/opt/Editor/editor", "#!/bin/sh\n", 0755);
    writeDesktopEntry(apps + "/editor.desktop", "Editor", home + "/opt/Editor/editor");
    writeFileIn(home + "/opt/Suite/writer", "#!/bin/sh\n", 0755);
    writeFileIn(home + "/opt/Suite/calc", "#!/bin/sh\n", 0755);
    writeDesktopEntry(apps + "/writer.desktop", "Writer", home + "/opt/Suite/writer");
    writeDesktopEntry(apps + "/calc.desktop", "Calc", home + "/opt/Suite/calc");
    folder.writeFile("home/.var/app/org.example.Gone/config/x", "x");
    // An empty folder of the id is enough to protect its data, so org.example.Kept counts as
    // installed without any deployment.
    folder.makeDir("home/.local/share/flatpak/app/org.example.Kept");
    folder.writeFile("home/.var/app/org.example.Kept/config/x", "x");
    folder.writeFile("home/.var/app/org.example.Kept/cache/x", "x");
    const test::ScopedEnv config("XDG_CONFIG_HOME", folder.makeDir("config"));
    const LinuxAppRoots roots{.home = home};
    // Only the AppImage is named as leaving. The launcher and the icon have to be worked out from
    // it, as the file itself is still there during the check.
    const LeavingItems leavingNotes{.paths = {appImage}, .flatpakIds = {}};

    struct Case {
        const char* why;
        std::string path;         // relative to the home
        // Three answers are possible: true may go with the app, false must stay, and no value
        // means that this rule has nothing to say, which is not a refusal.
        std::optional<bool> own;  // nothing: no app item
        const LeavingItems* leaving = nullptr;
    };
    // The cache and config of org.example.Kept differ although the app counts as installed. The
    // config is refused as the app's data, while the cache is no app item and is left to other
    // checks.
    const std::vector<Case> cases{
        {"a launcher of a gone program", ".local/share/applications/gone.desktop", true},
        {"an autostart entry of a gone program", ".config/autostart/gone.desktop", true},
        {"a launcher of a program that is there", ".local/share/applications/notes.desktop", false},
        {"a launcher whose program leaves in the same request", ".local/share/applications/notes.desktop",
         true, &leavingNotes},
        {"a deleted launcher hides one of the system's", ".local/share/applications/hidden.desktop", false},
        {"an icon only a gone program's launcher names", ".local/share/icons/hicolor/48x48/apps/gone.png",
         true},
        {"an icon a present app's launcher names", ".local/share/icons/hicolor/48x48/apps/notes.png", false},
        {"an icon whose app leaves in the same request", ".local/share/icons/hicolor/48x48/apps/notes.png",
         true, &leavingNotes},
        {"an AppImage", "Applications/Notes.AppImage", true},
        {"a folder that holds one program", "opt/Editor", true},
        {"a folder that holds two programs", "opt/Suite", false},
        {"a program of a shared folder", "opt/Suite/writer", true},
        {"data of an id no installation holds", ".var/app/org.example.Gone", true},
        {"data of an id a half-removed folder holds", ".var/app/org.example.Kept", false},
        {"what lies in that data", ".var/app/org.example.Kept/config", false},
        {"the cache of an installed id, made again by the app", ".var/app/org.example.Kept/cache",
         std::nullopt},
        {"a file of no app", "Documents/carta.odt", std::nullopt},
        {"a file started by no launcher in an app folder", "opt/Editor/README", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto verdict =
            appItemVerdict(home + "/" + c.path, c.leaving ? *c.leaving : LeavingItems{}, roots);
        // Both sides must agree on whether there is a verdict before either is dereferenced below.
        ASSERT_EQ(verdict.has_value(), c.own.has_value());
        if (!verdict) continue;
        EXPECT_EQ(verdict->own, *c.own) << verdict->reason;
        EXPECT_FALSE(verdict->reason.empty());
    }
    // A launcher that leaves because of its program names the path it follows, here the AppImage,
    // so the two can be kept together.
    EXPECT_EQ(launcherVerdict(apps + "/notes.desktop", leavingNotes, roots).follows, appImage);
}

}  // namespace
}  // namespace tidvane::platform
