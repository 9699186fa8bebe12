#pragma once

// Startup items over fixture trees: the startup folders of a home and of a
// "machine" folder that stands in for / (etc/xdg/autostart,
// etc/systemd/system, usr/lib/systemd/...), and a fake systemctl that records
// its calls and answers as the test says.

#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/startup_folders.h"
#include "support/fake_tool.h"

namespace tidvane::test {

// A GNOME session whose programs are the machine's usr/bin, of the user "al"
// (uid 1000) whose home is `home`.
inline platform::StartupFolders startupFoldersIn(const std::string& home, const std::string& machine) {
    platform::StartupFolders folders;
    folders.userAutostart = home + "/.config/autostart";
    folders.globalAutostart = {machine + "/etc/xdg/autostart"};
    folders.userUnits = home + "/.config/systemd/user";
    folders.userDataUnits = home + "/.local/share/systemd/user";
    folders.userUnitSearchPath = {folders.userUnits, machine + "/etc/systemd/user", folders.userDataUnits,
                                  machine + "/usr/lib/systemd/user"};
    folders.systemUnits = machine + "/etc/systemd/system";
    folders.systemUnitSearchPath = {folders.systemUnits, machine + "/usr/lib/systemd/system"};
    folders.session = {.currentDesktops = {"GNOME"}, .programFolders = {machine + "/usr/bin"}};
    folders.userManager = {.home = home,
                           .userName = "al",
                           .userId = "1000",
                           .runtimeDirectory = "/run/user/1000",
                           .stateDirectory = home + "/.local/state",
                           .cacheDirectory = home + "/.cache",
                           .logsDirectory = home + "/.local/state/log",
                           .configDirectory = home + "/.config"};
    return folders;
}

// How the fake `systemctl --user` answers. Its listing says what the test
// says, as systemd would: `--state=enabled` names only the enabled units.
struct FakeSystemctl {
    std::vector<std::string> enabled{};  // what list-unit-files names as enabled
    // Unit files in other states ("disabled", "static", "masked", ...), named
    // only by a listing that does not ask for --state=enabled.
    std::vector<std::pair<std::string, std::string>> otherStates{};
    int listExit = 0;
    int changeExit = 0;              // of enable and disable
    std::string changeError{};       // their standard error
    double changeSeconds = 0;        // how long they take
    std::string changeRemoves{};     // a link of the test's they take away, as the real one would
    std::string changeLinks{};       // a link of the test's they make, as the real one would,
    std::string changeLinkTarget{};  // to this file
};

// Writes the fake into `folder`; its path, for SystemTools::systemctl.
inline std::string writeFakeSystemctl(const std::string& folder, const FakeSystemctl& fake) {
    FakeToolBehaviour enabledListing;
    enabledListing.exitCode = fake.listExit;
    for (const auto& unit : fake.enabled) enabledListing.stdoutText += unit + " enabled enabled\n";
    FakeToolBehaviour fullListing = enabledListing;
    for (const auto& [unit, state] : fake.otherStates)
        fullListing.stdoutText += unit + " " + state + " enabled\n";
    FakeToolBehaviour change;
    change.exitCode = fake.changeExit;
    change.stderrText = fake.changeError;
    change.sleepSeconds = fake.changeSeconds;
    change.removesPath = fake.changeRemoves;
    change.makesLink = fake.changeLinks;
    change.linkTarget = fake.changeLinkTarget;
    FakeToolBehaviour unknown;
    unknown.exitCode = 99;
    return writeRoutedFakeTool(folder, "systemctl",
                               {{{"--user", "list-unit-files", "--state=enabled"}, enabledListing},
                                {{"--user", "list-unit-files"}, fullListing},
                                {{"--user", "enable"}, change},
                                {{"--user", "disable"}, change}},
                               unknown);
}

}  // namespace tidvane::test
