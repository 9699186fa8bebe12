#pragma once

// Where the desktop and systemd look for what starts with the user's session
// and with the machine, as one value so that tests hand the startup items
// listing fixture trees instead of the machine's folders.

#include <string>
#include <vector>

#include "platform/desktop/desktop_entry.h"
#include "platform/desktop/systemd_units.h"

namespace tidvane::platform {

struct StartupFolders {
    // The user's autostart entries: configHome()/autostart. An entry here
    // hides the entry of the same file name in globalAutostart.
    std::string userAutostart;
    // The machine's autostart entries, most important first: <each of
    // configDirectories()>/autostart (/etc/xdg/autostart).
    std::vector<std::string> globalAutostart;
    // The user's own unit files and the links that enable them:
    // configHome()/systemd/user.
    std::string userUnits;
    // The unit files that the user's own programs install: dataHome()/systemd/user.
    std::string userDataUnits;
    // Where systemd finds the user's units, most important first, userUnits
    // and userDataUnits among them; the others are the machine's.
    std::vector<std::string> userUnitSearchPath;
    // The administrator's unit files and the links that enable them: /etc/systemd/system.
    std::string systemUnits;
    // Where systemd finds the machine's units, most important first, systemUnits first.
    std::vector<std::string> systemUnitSearchPath;
    // What decides whether an autostart entry starts in this session.
    AutostartSession session;
    // What the specifiers of the user's units and of the machine's stand for.
    ServiceManagerValues userManager;
    ServiceManagerValues machineManager = ServiceManagerValues::machine();

    // The folders of this user and machine, from the environment as it is now.
    static StartupFolders standard();
};

}  // namespace tidvane::platform
