/*
 * Lays out small homes and flatpak installations in temporary folders and checks which
 * applications are found in them: flatpaks, AppImages and programs that a desktop entry starts.
 * The places to read come as LinuxAppRoots, filled in by hand or built by forHome from the
 * environment and the system tools table. readLinuxApplications reports what is installed there,
 * and readLinuxLeftovers reports data and launchers whose application is gone. Fixtures must be
 * written before either is called, and several tests change one file and read again.
 */
#include "platform/linux_applications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_helpers.h"
#include "platform/system_tools.h"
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
    // Folders that already exist are no error here, so several files can share one.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::writeFile(path, content, mode);
}

// Joins each id with the option that names its installation, so one comparison checks the apps,
// where they belong and their order.
std::vector<std::string> identifiersOf(const std::vector<FlatpakApp>& apps) {
    std::vector<std::string> identifiers;
    for (const auto& app : apps) identifiers.push_back(app.identifier + " " + std::string(installationOption(app.installation)));
    return identifiers;
}

TEST(LinuxApplications, FlatpakAppsOfBothInstallationsWithTheirEntryAndRelease) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string system = folder.makeDir("system-flatpak");
    const std::string user = home + "/.local/share/flatpak";
    // The roots below name no user installation, so it is found from the home at this default
    // place.
    deployFlatpak(user, {.identifier = "org.example.Editor", .name = "Editor", .version = "3.2.1"});
    // With no name or version given, the app must still be listed: its id stands in for the name,
    // the version is empty and there is no desktop entry.
    deployFlatpak(system, {.identifier = "com.example.Chat", .name = "", .version = "", .branch = "beta"});
    // Not applications: a runtime's metadata, a half-written deployment, a stray file.
    const std::string runtime = deployFlatpak(user, {.identifier = "org.example.Platform", .name = "P"});
    // Replaces the metadata of a complete deployment, so the [Runtime] group is what rules it out
    // and not a missing file.
    test::writeFile(runtime + "/current/active/metadata", "[Runtime]\nname=org.example.Platform\n");
    folder.makeDir("home/.local/share/flatpak/app/org.example.Partial/x86_64/stable");
    folder.writeFile("home/.local/share/flatpak/app/README", "x");
    // The metadata names another app: this folder is not that app.
    const std::string renamed = deployFlatpak(system, {.identifier = "com.example.Renamed", .name = "R"});
    test::writeFile(renamed + "/current/active/metadata", "[Application]\nname=com.example.Other\n");

    const auto found = readLinuxApplications({.home = home, .systemFlatpak = system});
    // The user's apps come before the system's, even though com.example.Chat would sort first by
    // name. This is an ASSERT because the lines below index into the list.
    ASSERT_EQ(identifiersOf(found.flatpaks),
              (std::vector<std::string>{"org.example.Editor --user", "com.example.Chat --system"}));
    const FlatpakApp& editor = found.flatpaks[0];
    EXPECT_EQ(editor.deployment, user + "/app/org.example.Editor");
    // The ref is made of the kind, id, architecture and branch. The second app was deployed from
    // beta, so its ref ends in beta where this one ends in stable.
    EXPECT_EQ(editor.ref, "app/org.example.Editor/x86_64/stable");
    EXPECT_EQ(editor.name, "Editor");
    EXPECT_EQ(editor.icon, "org.example.Editor");
    EXPECT_EQ(editor.version, "3.2.1");
    EXPECT_EQ(editor.desktopEntry,
              user + "/app/org.example.Editor/current/active/export/share/applications/org.example.Editor.desktop");
    const FlatpakApp& chat = found.flatpaks[1];
    EXPECT_EQ(chat.ref, "app/com.example.Chat/x86_64/beta");
    EXPECT_EQ(chat.name, "com.example.Chat");
    EXPECT_EQ(chat.version, "");
    EXPECT_EQ(chat.desktopEntry, std::nullopt);

    // An empty system folder means there is none to read, which leaves Editor as the single app.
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
    // One usable installation and three that must be passed over. The slashes at the end of the
    // first path are dropped. The id "-x" would read as an option, "opt/flatpak" is not absolute,
    // and the last group has no path.
    folder.writeFile("installations.d/extra.conf",
                     "[Installation \"extra\"]\nPath=" + folder.path() + "/extra//\nDisplayName=Extra\n\n"
                     "[Installation \"-x\"]\nPath=/opt/dash\n"
                     "[Installation \"relative\"]\nPath=opt/flatpak\n"
                     "[Installation \"pathless\"]\nDisplayName=Sem caminho\n");
    folder.writeFile("installations.d/sdcard.conf", "[Installation \"sdcard\"]\nPath=/media/sd/flatpak\n");
    // Its name does not end in .conf, so the group inside must not appear among the results.
    folder.writeFile("installations.d/notes.txt", "[Installation \"ignored\"]\nPath=/ignored\n");
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpakSystemInstallation = folder.path() + "/table-system";
    tools.flatpakInstallationsConfig = config;
    // The table is put in force here, so its fields have to be filled in before this line.
    const platform::ScopedSystemTools scoped(tools);

    // The rows go from the weakest source to the strongest. The last sets all three variables, and
    // FLATPAK_USER_DIR wins over XDG_DATA_HOME; its final slash is dropped as well.
    const struct {
        const char* situation;
        std::vector<std::pair<std::string, std::string>> environment;  // unset when the value is empty
        std::string user;
        std::string system;
    } cases[] = {
        {"nothing set", {{"FLATPAK_USER_DIR", ""}, {"XDG_DATA_HOME", ""}, {"FLATPAK_SYSTEM_DIR", ""}},
         home + "/.local/share/flatpak", folder.path() + "/table-system"},
        {"the data home moved", {{"FLATPAK_USER_DIR", ""}, {"XDG_DATA_HOME", "/srv/data"}, {"FLATPAK_SYSTEM_DIR", ""}},
         "/srv/data/flatpak", folder.path() + "/table-system"},
        {"a relative data home counts for nothing",
         {{"FLATPAK_USER_DIR", ""}, {"XDG_DATA_HOME", "data"}, {"FLATPAK_SYSTEM_DIR", ""}},
         home + "/.local/share/flatpak", folder.path() + "/table-system"},
        {"flatpak's own variables win",
         {{"FLATPAK_USER_DIR", "/srv/fp-user/"}, {"XDG_DATA_HOME", "/srv/data"}, {"FLATPAK_SYSTEM_DIR", "/srv/fp-sys"}},
         "/srv/fp-user", "/srv/fp-sys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Made anew for each row, and each row sets or unsets all three variables, so neither the
        // row before nor the session running the tests decides the result.
        test::ScopedEnv env;
        for (const auto& [name, value] : c.environment) {
            if (value.empty()) env.unset(name);
            else env.set(name, value);
        }
        std::vector<std::string> found;
        for (const auto& installation : LinuxAppRoots::forHome(home).flatpakInstallations())
            found.push_back(installation.path + " " + installationOption(installation));
        // The user's installation comes first, then the system's, then those of the .conf files.
        // The last two stay the same in all rows, as the variables move just the first two.
        EXPECT_EQ(found, (std::vector<std::string>{c.user + " --user", c.system + " --system",
                                                   folder.path() + "/extra --installation=extra",
                                                   "/media/sd/flatpak --installation=sdcard"}));
    }
}

TEST(LinuxApplications, AppsOfEveryInstallationAreInstalledAndTheirDataIsNoLeftover) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string user = folder.makeDir("fp-user");
    const std::string system = folder.makeDir("fp-system");
    const std::string extra = folder.makeDir("fp-extra");
    deployFlatpak(user, {.identifier = "org.example.Mine", .name = "Mine"});
    deployFlatpak(system, {.identifier = "org.example.Shared", .name = "Shared"});
    deployFlatpak(extra, {.identifier = "org.example.Card", .name = "Card"});
    // Four apps have data but three are installed, one in each installation. That leaves
    // org.example.Gone as the only leftover expected below.
    for (const char* id : {"org.example.Mine", "org.example.Shared", "org.example.Card", "org.example.Gone"})
        folder.writeFile(std::string("home/.var/app/") + id + "/config/settings", "s");
    // Names the user folder outright, which takes the place of the default under the home. The
    // extra installation has system scope, but its id makes the option --installation=extra and
    // not --system.
    const LinuxAppRoots roots{.home = home,
                              .systemFlatpak = system,
                              .userFlatpakFolder = user,
                              .extraFlatpaks = {{.path = extra, .scope = FlatpakScope::system, .id = "extra"}}};

    EXPECT_EQ(identifiersOf(readLinuxApplications(roots).flatpaks),
              (std::vector<std::string>{"org.example.Mine --user", "org.example.Shared --system",
                                        "org.example.Card --installation=extra"}));
    // The installation is worked out from where the deployment lies, so the path must be under one
    // of the given roots.
    const auto card = flatpakAppAt(extra + "/app/org.example.Card", roots);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(installationOption(card->installation), "--installation=extra");
    EXPECT_EQ(readLinuxLeftovers(roots).flatpakData, std::vector<std::string>{home + "/.var/app/org.example.Gone"})
        << "the data of an app of any installation is that app's";
    EXPECT_FALSE(flatpakAppAt(home + "/.local/share/flatpak/app/org.example.Mine", roots).has_value())
        << "the default user folder is no installation when flatpak keeps it elsewhere";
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
    deployFlatpak(user, {.identifier = "org.example.Branches", .name = "C", .branch = "beta"});
    // Deployed again from the stable branch, which becomes the current one.
    std::filesystem::remove(user + "/app/org.example.Branches/current");
    // With no branch given the fixture deploys stable. The beta branch stays on disk beside it, no
    // longer current but still installed.
    deployFlatpak(user, {.identifier = "org.example.Branches", .name = "C"});
    const LinuxAppRoots roots{.home = home, .systemFlatpak = system};

    // A copy can be kept by another installation or by another branch of the same one. Both is
    // asked from either side, since the answer must not depend on which copy is being removed.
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
        // The value is read on the next line, so a deployment that is not found has to end the
        // test here.
        ASSERT_TRUE(app.has_value());
        EXPECT_EQ(otherFlatpakCopyExists(*app, roots), c.otherCopy);
    }
}

// A name is never read as an option, nor as a path.
TEST(LinuxApplications, OnlyPlainDottedIdsAreFlatpakNames) {
    // A dash or underscore within a part is fine, but a part may not begin with a dash or a digit.
    // A lone part, an empty part, a slash and a space at the end are refused as well.
    const std::pair<const char*, bool> cases[] = {
        {"org.gimp.GIMP", true},
        {"com.example.My_App-2", true},
        {"-org.example.App", false},     // would read as an option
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
    // The version may stand anywhere among the attributes, in either kind of quotes, with line
    // breaks between tags. The attribute name has to match whole, so xversion gives nothing, and a
    // release outside the releases element does not count. A release without a version gives no
    // value, not an empty one.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"<releases><release version=\"2.0\" date=\"x\"/><release version=\"1.0\"/></releases>", "2.0"},
        {"<releases>\n  <release date='x' version='1.5-beta'>\n<description/></release></releases>", "1.5-beta"},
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
    // The three AppImages lie in different folders of the home and spell their extension in
    // different cases. All of them must be found.
    const std::string withEntry = writeAppImage(home + "/Applications/Notes-2.1-x86_64.AppImage");
    const std::string bare = writeAppImage(home + "/.local/bin/tool.appimage");
    const std::string apps = writeAppImage(home + "/Apps/Player.AppImage");
    // Not AppImages: a script, an ELF program, a link to an AppImage.
    folder.writeFile("home/.local/bin/script", "#!/bin/sh\n");
    // The literal is split after \x7f because the E that follows is a hex digit and would be taken
    // into the escape. The length is given because the text holds zero bytes, which would
    // otherwise end it after 7 of its 11 bytes.
    folder.writeFile("home/.local/bin/program", std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00", 11));
    // Leads to an AppImage that is listed already, so it must not raise the count to four.
    std::filesystem::create_symlink(withEntry, home + "/.local/bin/notes");

    // Quotes around the path and the %U after it must not hide which file is started. This entry
    // supplies the id, name and icon expected below.
    writeDesktopEntry(applications + "/appimagekit-notes.desktop", "Notes",
                      "\"" + withEntry + "\" %U", "Icon=appimagekit-notes\nX-AppImage-Version=2.1\n");
    // Starts the same file with an argument, so it is listed as another entry of that app and not
    // as a second app.
    writeDesktopEntry(applications + "/notes-extra.desktop", "Notes (nova janela)", withEntry + " --new");
    const std::string icon = folder.writeFile("home/.local/share/icons/hicolor/256x256/apps/appimagekit-notes.png", "p");
    const std::string svg = folder.writeFile("home/.local/share/icons/hicolor/scalable/apps/appimagekit-notes.svg", "s");
    // Begins with the icon's name but is not that name, so it must stay out of the app's icons.
    folder.writeFile("home/.local/share/icons/hicolor/256x256/apps/appimagekit-notes-other.png", "p");
    // An icon two entries name belongs to neither alone.
    writeDesktopEntry(applications + "/player.desktop", "Player", apps, "Icon=media-player\n");
    // This entry starts something other than an AppImage, yet its use of the icon is enough to
    // keep media-player from being listed as the player's.
    writeDesktopEntry(applications + "/other-player.desktop", "Other", "/usr/bin/other", "Icon=media-player\n");
    folder.writeFile("home/.local/share/icons/hicolor/48x48/apps/media-player.png", "p");

    const auto found = readLinuxApplications({.home = home});
    // The three elements are read by index below, so a different count has to end the test here.
    ASSERT_EQ(found.appImages.size(), 3u);
    const AppImageApp& notes = found.appImages[0];
    EXPECT_EQ(notes.path, withEntry);
    EXPECT_EQ(notes.identifier, "appimagekit-notes");
    EXPECT_EQ(notes.name, "Notes");
    ASSERT_TRUE(notes.desktopEntry.has_value());
    EXPECT_EQ(notes.desktopEntry->path, applications + "/appimagekit-notes.desktop");
    // Extra launchers are kept by path, so that they are known to belong to the app.
    EXPECT_EQ(notes.otherEntries, std::vector<std::string>{applications + "/notes-extra.desktop"});
    // The same icon name is gathered across size folders and file types, here a 256x256 png and a
    // scalable svg.
    EXPECT_EQ(notes.icons, (std::vector<std::string>{icon, svg}));

    EXPECT_EQ(found.appImages[1].path, bare);
    // Without an entry the id is "appimage." followed by the file name, extension included. The
    // shown name drops the extension, so "tool.appimage" becomes "tool".
    EXPECT_EQ(found.appImages[1].identifier, "appimage.tool.appimage");
    EXPECT_EQ(found.appImages[1].name, "tool");
    EXPECT_FALSE(found.appImages[1].desktopEntry.has_value());

    EXPECT_EQ(found.appImages[2].path, apps);
    // The player has an entry with an icon, but a shared icon is not listed, so the list is empty.
    EXPECT_EQ(found.appImages[2].icons, std::vector<std::string>{});
    EXPECT_TRUE(found.homePrograms.empty()) << "an AppImage's entries make no program of their own";
}

TEST(LinuxApplications, ProgramsOfTheHomeStartedByAnEntryAreApps) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string applications = home + "/.local/share/applications";
    const std::string program = home + "/opt/editor/bin/editor";
    writeFileIn(program, "#!/bin/sh\n", 0755);
    writeDesktopEntry(applications + "/editor.desktop", "Editor", program + " %F");
    // The program is the first word after env and its assignments, so both launchers start the
    // same file and make one app.
    writeDesktopEntry(applications + "/editor-alt.desktop", "Editor 2", "env A=1 " + program);
    // Started elsewhere, deleted, missing or no application: no program of the home.
    writeDesktopEntry(applications + "/system.desktop", "System", "/usr/bin/true");
    writeDesktopEntry(applications + "/gone.desktop", "Gone", home + "/opt/gone/bin/gone");
    // Names the real program, so it would show up among the other entries if Hidden were ignored.
    // In a desktop entry Hidden=true means deleted.
    writeDesktopEntry(applications + "/hidden.desktop", "Hidden", program, "Hidden=true\n");
    // A bare name gives no place on disk, so it is not matched with the editor in ~/opt even
    // though the file names are equal.
    writeDesktopEntry(applications + "/relative.desktop", "Relative", "editor");
    // The Exec is a good one, so the type alone keeps this entry out.
    folder.writeFile("home/.local/share/applications/link.desktop",
                     "[Desktop Entry]\nType=Link\nName=L\nExec=" + program + "\n");
    // The path starts with the home's own text but climbs out of it through "..", so comparing the
    // beginning of the text would not be enough.
    folder.writeFile("home/.local/share/applications/outside.desktop",
                     "[Desktop Entry]\nType=Application\nName=O\nExec=" + home + "/../x/bin\n");

    const auto found = readLinuxApplications({.home = home});
    ASSERT_EQ(found.homePrograms.size(), 1u);
    EXPECT_EQ(found.homePrograms[0].program, program);
    // The bin folder is passed over: the app's folder is the one directly below ~/opt, which holds
    // everything the app brought along.
    EXPECT_EQ(found.homePrograms[0].folder, home + "/opt/editor");
    // One of the two launchers stands for the app and the other goes to otherEntries. The expected
    // one has the file name that sorts first, as "-" comes before "." in "editor-alt.desktop" and
    // "editor.desktop".
    EXPECT_EQ(found.homePrograms[0].desktopEntry.identifier, "editor-alt");
    EXPECT_EQ(found.homePrograms[0].otherEntries, std::vector<std::string>{applications + "/editor.desktop"});
}

// A launcher's program is an app only where it plainly is one: a program of
// its own in a folder of its own. Each row lays out one home; the first three
// are apps unpacked from an archive, every other one changes one thing.
TEST(LinuxApplications, AProgramIsAnAppOnlyInAFolderOfItsOwn) {
    // The defaults let a row stop early. A row without an expected folder is one where no app may
    // be found.
    struct Case {
        const char* why;
        std::string exec;                        // the launcher's Exec, "~" for the home
        std::vector<std::string> executables{};  // made with mode 0755, relative to the home
        std::vector<std::string> files{};        // made with mode 0644
        std::string otherExec{};                 // a second launcher
        std::string expectedFolder{};            // empty: no app
    };
    // Some rows fail on the file itself: no execute permission, or a folder in its place. Others
    // fail on where it lies, and others on the command, when the program just runs a script, jar
    // or shell command. The last ones fail on the folder: conda-meta or pyvenv.cfg marks an
    // environment, and a second launcher shows that the folder serves more than one program.
    const std::vector<Case> cases{
        {"a tarball app in ~/.local/opt",
         "~/.local/opt/Tool/bin/tool %U",
         {".local/opt/Tool/bin/tool"},
         {},
         {},
         ".local/opt/Tool"},
        {"in ~/opt", "~/opt/Tool/tool", {"opt/Tool/tool"}, {}, {}, "opt/Tool"},
        {"in ~/Applications",
         "~/Applications/Tool/bin/tool",
         {"Applications/Tool/bin/tool"},
         {},
         {},
         "Applications/Tool"},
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
         "~/opt/suite/bin/calc"},
        {"a folder an interpreter runs a script of",
         "~/opt/Tool/tool",
         {"opt/Tool/tool"},
         {"opt/Tool/extra.py"},
         "/usr/bin/python3 ~/opt/Tool/extra.py"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row gets an empty home, so a launcher or program of one row cannot change the
        // verdict on another.
        test::TempDir folder;
        const std::string home = folder.makeDir("home");
        const auto inHome = [&](std::string text) {
            // Replaces each "~", since a command may name two paths, as the python row does. The
            // search goes on from the start of the inserted text, so the home's own path must hold
            // no "~".
            for (std::size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at))
                text.replace(at, 1, home);
            return text;
        };
        // The permission is the whole difference between the two lists: the "not executable" row
        // has the same path as the row for ~/opt, but in the other list.
        for (const auto& file : c.executables) writeFileIn(home + "/" + file, "#!/bin/sh\n", 0755);
        for (const auto& file : c.files) writeFileIn(home + "/" + file, "x", 0644);
        writeDesktopEntry(home + "/.local/share/applications/tool.desktop", "Tool", inHome(c.exec));
        if (!c.otherExec.empty())
            writeDesktopEntry(home + "/.local/share/applications/other.desktop", "Other",
                              inHome(c.otherExec));

        const auto found = readLinuxApplications({.home = home});
        if (c.expectedFolder.empty()) {
            // The message is built only when the expectation fails, and then the list has a first
            // element to name.
            EXPECT_TRUE(found.homePrograms.empty()) << found.homePrograms.front().program;
            continue;
        }
        ASSERT_EQ(found.homePrograms.size(), 1u);
        EXPECT_EQ(found.homePrograms[0].folder, home + "/" + c.expectedFolder);
        // In the rows that expect an app, the first executable is the one the launcher starts.
        EXPECT_EQ(found.homePrograms[0].program, home + "/" + c.executables.front());
    }
}

// Links and hard links: the program is some other file's too.
TEST(LinuxApplications, AProgramReachedThroughALinkOrHardLinkedIsNoApp) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string real = home + "/opt/Real/real";
    writeFileIn(real, "#!/bin/sh\n", 0755);
    // Gives opt/Linked a file of its own, so the folder exists for the link made next.
    writeFileIn(home + "/opt/Linked/placeholder", "x");
    std::filesystem::create_symlink(real, home + "/opt/Linked/linked");
    writeDesktopEntry(home + "/.local/share/applications/linked.desktop", "Linked",
                      home + "/opt/Linked/linked");
    // The real program has no launcher yet, so it cannot be listed on its own account and the
    // empty list speaks for the link.
    EXPECT_TRUE(readLinuxApplications({.home = home}).homePrograms.empty()) << "a link";

    writeDesktopEntry(home + "/.local/share/applications/real.desktop", "Real", real);
    // Shows that the program is an app while it has a single name. Without this step the empty
    // result below could have some other cause.
    ASSERT_EQ(readLinuxApplications({.home = home}).homePrograms.size(), 1u);
    // The new name lies outside the app's folder, so that folder no longer holds the file alone.
    // Nothing inside ~/opt/Real changes.
    std::filesystem::create_hard_link(real, folder.makeDir("home/.local/bin") + "/real");
    EXPECT_TRUE(readLinuxApplications({.home = home}).homePrograms.empty()) << "a hard link elsewhere";
}

// The user's personal folders are never an app's, wherever the desktop puts them.
TEST(LinuxApplications, NothingOfAPersonalFolderIsAnApp) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    // Puts the pictures folder inside ~/opt, where a program in a folder of its own would
    // otherwise pass as an app. $HOME is written as it stands, because the desktop's file holds it
    // unexpanded.
    writeFileIn(folder / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/opt/Imagens\"\n");
    // Has to be set before the applications are read, as it leads to the user-dirs.dirs file
    // written above.
    const test::ScopedEnv config("XDG_CONFIG_HOME", folder / "config");
    // The execute permission is given on purpose: by mode and place this file matches the
    // ~/opt/Tool/tool row above, so the personal folder is what decides.
    writeFileIn(home + "/opt/Imagens/foto.png", "png", 0755);
    writeDesktopEntry(home + "/.local/share/applications/foto.desktop", "Foto",
                      home + "/opt/Imagens/foto.png");
    EXPECT_TRUE(readLinuxApplications({.home = home}).homePrograms.empty());
}

// A launcher whose program is found nowhere is a leftover; one whose program
// is on a volume not mounted now, or found by name, is not.
TEST(LinuxApplications, LaunchersOfProgramsFoundNowhereAreLeftovers) {
    test::TempDir folder;
    const std::string home = folder.makeDir("home");
    const std::string applications = home + "/.local/share/applications";
    const std::string autostart = home + "/.config/autostart";
    // This folder is handed over as sessionPath below, which is how the bare name on-path is
    // found.
    writeFileIn(folder / "bin/on-path", "#!/bin/sh\n", 0755);
    // Not in the given sessionPath, yet a launcher that names mine must count as working.
    writeFileIn(home + "/.local/bin/mine", "#!/bin/sh\n", 0755);
    writeDesktopEntry(applications + "/missing-name.desktop", "Missing", "tidvane-no-such-program %U");
    // A full path inside the home cannot be waiting for a volume, so a missing file there means
    // the program is gone.
    writeDesktopEntry(applications + "/missing-path.desktop", "Gone", home + "/opt/gone/run");
    writeDesktopEntry(applications + "/on-path.desktop", "On path", "on-path");
    writeDesktopEntry(applications + "/mine.desktop", "Mine", "mine");
    // Nothing is mounted at this place, which does not prove that the program was removed. The
    // entry must stay out of the leftovers.
    writeDesktopEntry(applications + "/volume.desktop", "Volume", "/media/tidvane-no-such-volume/app/run");
    // Its program is missing too, but an entry marked as deleted is not reported as broken.
    writeDesktopEntry(applications + "/hidden.desktop", "Hidden", "tidvane-no-such-program", "Hidden=true\n");
    writeDesktopEntry(autostart + "/daemon.desktop", "Daemon", "tidvane-no-such-daemon --background");
    // The program to look for is mine and not env, so this entry is kept because mine is found.
    writeDesktopEntry(autostart + "/kept.desktop", "Kept", "env A=1 mine");

    // The search folders are passed in, so that on-path is found without changing the PATH of the
    // test run.
    const auto found = readLinuxLeftovers({.home = home, .sessionPath = {folder / "bin"}});
    const auto paths = [](const std::vector<DesktopEntryFile>& entries) {
        std::vector<std::string> paths;
        for (const auto& entry : entries) paths.push_back(entry.path);
        return paths;
    };
    // Launchers of the menu and those run at login are reported in separate lists. Of the six menu
    // entries, the two expected here are the ones whose program is neither found, on an absent
    // volume nor marked deleted.
    EXPECT_EQ(paths(found.brokenEntries), (std::vector<std::string>{applications + "/missing-name.desktop",
                                                                    applications + "/missing-path.desktop"}));
    EXPECT_EQ(paths(found.brokenAutostartEntries), std::vector<std::string>{autostart + "/daemon.desktop"});
}

}  // namespace
}  // namespace tidvane::platform
