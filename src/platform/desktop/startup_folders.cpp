/*
 * Builds the list of folders from which autostart entries and systemd units are read, out of the
 * XDG folders and fixed system paths. Only paths are put together; this code does not check that a
 * folder exists. Each list runs from most to least important.
 */
#include "platform/desktop/startup_folders.h"

#include "platform/file_url.h"
#include "platform/paths.h"

namespace tidvane::platform {

StartupFolders StartupFolders::standard() {
    StartupFolders folders;
    const std::string config = configHome();
    folders.userAutostart = appendPath(config, "autostart");
    for (const auto& folder : configDirectories()) folders.globalAutostart.push_back(appendPath(folder, "autostart"));

    folders.userUnits = appendPath(config, "systemd/user");
    // The order of the pushes is the order of precedence, since findUnitFile returns the first
    // match: the user's configuration, /etc, the data folders, then /usr/local/lib before
    // /usr/lib. Moving a line changes which copy of a unit wins.
    folders.userUnitSearchPath.push_back(folders.userUnits);
    for (const auto& folder : configDirectories())
        folders.userUnitSearchPath.push_back(appendPath(folder, "systemd/user"));
    folders.userUnitSearchPath.push_back("/etc/systemd/user");
    folders.userDataUnits = appendPath(dataHome(), "systemd/user");
    // dataDirectories() begins with the user's own data folder.
    for (const auto& folder : dataDirectories())
        folders.userUnitSearchPath.push_back(appendPath(folder, "systemd/user"));
    folders.userUnitSearchPath.push_back("/usr/local/lib/systemd/user");
    folders.userUnitSearchPath.push_back("/usr/lib/systemd/user");

    folders.systemUnits = "/etc/systemd/system";
    folders.systemUnitSearchPath = {folders.systemUnits, "/run/systemd/system", "/usr/local/lib/systemd/system",
                                    "/usr/lib/systemd/system", "/lib/systemd/system"};
    folders.session = AutostartSession::current();
    folders.userManager = ServiceManagerValues::currentUser();
    return folders;
}

}  // namespace tidvane::platform
