/*
 * Checks how service unit files are read as text and looked up on disk, without a running service
 * manager. Unit contents go to parseServiceUnitFile as plain strings, and the tables compare the
 * program, the restart setting and the install setting it reports. The folder tests build a user
 * and a vendor unit folder in a temporary directory, then ask which services are linked for
 * enabling and which file a name resolves to. A last test feeds a captured listing to the name
 * extractor.
 */
#include "platform/systemd_units.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

TEST(SystemdUnits, WhatAServiceRunsThroughPrefixesQuotesAndContinuations) {
    struct Case {
        const char* why;
        std::string content;
        std::string program;
    };
    // The program is the first word of the command, after the prefix characters, quotes and
    // escapes are taken off: "-!!/opt/tool --x" gives /opt/tool. An empty ExecStart= clears what
    // came before it, so the next one counts as the first. An empty expected program means that no
    // command was found.
    const std::vector<Case> cases{
        {"plain", "[Service]\nExecStart=/usr/bin/syncthing serve --no-browser\n", "/usr/bin/syncthing"},
        {"prefixes", "[Service]\nExecStart=-!!/opt/tool --x\n", "/opt/tool"},
        {"double quotes", "[Service]\nExecStart=\"/opt/my tool/run\" a\n", "/opt/my tool/run"},
        {"single quotes and an escape", "[Service]\nExecStart='/opt/it\\'s/run'\n", "/opt/it's/run"},
        {"continued line", "[Service]\nExecStart=\\\n    /usr/bin/long \\\n    --flag\n", "/usr/bin/long"},
        {"the first of several", "[Service]\nExecStart=/bin/first\nExecStart=/bin/second\n", "/bin/first"},
        {"an empty one resets", "[Service]\nExecStart=/bin/first\nExecStart=\nExecStart=/bin/second\n",
         "/bin/second"},
        {"outside [Service]", "[Unit]\nExecStart=/bin/wrong\n", ""},
        {"commented", "[Service]\n#ExecStart=/bin/wrong\n;ExecStart=/bin/wrong\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(parseServiceUnitFile(c.content).program, c.program);
    }
}

TEST(SystemdUnits, RestartAndInstallSections) {
    struct Case {
        std::string content;
        bool keptRunning;
        bool canBeEnabled;
    };
    // Spaces around the equals sign and after the value do not matter. An empty WantedBy= names no
    // target, so it does not make the unit installable, and neither does an Alias alone. Restart
    // counts under [Service] and is ignored under [Unit].
    const std::vector<Case> cases{
        {"[Service]\nRestart=always\n[Install]\nWantedBy=default.target\n", true, true},
        {"[Service]\nRestart=on-failure\n", true, false},
        {"[Service]\nRestart=no\n[Install]\nRequiredBy=x.target\n", false, true},
        {"[Service]\nRestart = on-failure \n[Install]\nWantedBy=\n", true, false},
        {"[Unit]\nRestart=always\n[Install]\nAlias=x.service\n", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const auto unit = parseServiceUnitFile(c.content);
        EXPECT_EQ(unit.keptRunning(), c.keptRunning);
        EXPECT_EQ(unit.canBeEnabled, c.canBeEnabled);
    }
}

TEST(SystemdUnits, EnablingLinksAndWhereAUnitsFileIs) {
    test::TempDir dir;
    const std::string user = dir.makeDir("config/systemd/user");
    const std::string vendor = dir.makeDir("lib/systemd/user");
    const std::string own = dir.writeFile("config/systemd/user/sync.service", "[Service]\nExecStart=/bin/sync\n");
    const std::string shadowed = dir.writeFile("lib/systemd/user/sync.service", "");
    const std::string packaged = dir.writeFile("lib/systemd/user/pipewire.service", "");
    const std::string templated = dir.writeFile("lib/systemd/user/worker@.service", "");
    dir.makeDir("config/systemd/user/default.target.wants");
    dir.makeDir("config/systemd/user/sockets.target.wants");
    dir.makeDir("config/systemd/user/timers.target.requires");
    ASSERT_EQ(::symlink(own.c_str(), (dir / "config/systemd/user/default.target.wants/sync.service").c_str()), 0);
    ASSERT_EQ(::symlink(packaged.c_str(),
                        (dir / "config/systemd/user/default.target.wants/pipewire.service").c_str()), 0);
    // A plain file in a .requires folder counts just as a link in a .wants folder does.
    dir.writeFile("config/systemd/user/timers.target.requires/worker@one.service");
    dir.writeFile("config/systemd/user/sockets.target.wants/pipewire.socket");
    dir.writeFile("config/systemd/user/default.target.wants/.hidden.service");
    // Not an enabling folder.
    dir.writeFile("config/systemd/user/sync.service.d/override.conf");

    // The result is sorted by name and merges the .wants and .requires folders. The socket, the
    // dot file and the .d folder's override are left out.
    EXPECT_EQ(servicesWantedIn(user),
              (std::vector<std::string>{"pipewire.service", "sync.service", "worker@one.service"}));
    EXPECT_TRUE(servicesWantedIn(dir / "missing").empty());

    const std::vector<std::string> searchPath{user, vendor};
    // Folders are tried in order, so the user's file hides the vendor's file of the same name.
    EXPECT_EQ(findUnitFile("sync.service", searchPath), own);
    EXPECT_EQ(findUnitFile("pipewire.service", searchPath), packaged);
    EXPECT_EQ(findUnitFile("worker@one.service", searchPath), templated);
    EXPECT_EQ(findUnitFile("gone.service", searchPath), std::nullopt);
    EXPECT_EQ(findUnitFile("sync.service", {vendor}), shadowed);
}

TEST(SystemdUnits, NamesOfAListingOfUnitFiles) {
    // The name is the first column. Sockets, the blank line and the closing count line yield
    // nothing.
    EXPECT_EQ(listedServiceNames("pipewire.service                 enabled enabled\n"
                                 "syncthing.service enabled enabled\n"
                                 "pipewire.socket enabled enabled\n"
                                 "\n"
                                 "3 unit files listed.\n"),
              (std::vector<std::string>{"pipewire.service", "syncthing.service"}));
    EXPECT_TRUE(listedServiceNames("").empty());
}

}  // namespace
}  // namespace tidvane::platform
