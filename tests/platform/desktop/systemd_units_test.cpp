/*
 * Checks how systemd unit text, names and folders are read, mostly with tables of literal input
 * and expected result. Unit text goes through parseServiceUnitFile, whose result is asked for the
 * program, the restart policy and whether the unit can be enabled, or is passed with the unit's
 * name to serviceStartedBy. Specifier expansion takes its folders and user from a
 * ServiceManagerValues, either the machine's, a fixed user's or one read from the environment.
 * Tests of links, search order and masks build their own folder tree in a TempDir, so they need no
 * running systemd.
 */
#include "platform/desktop/systemd_units.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

// The parser keeps the program alone: prefix characters, quotes and arguments are stripped. No
// ExecStart in [Service] gives an empty string, not a failure.
TEST(SystemdUnits, WhatAServiceRunsThroughPrefixesQuotesAndContinuations) {
    struct Case {
        const char* why;
        std::string content;
        std::string program;
    };
    // The literals are escaped twice. '/opt/it\\'s/run' is '/opt/it\'s/run' in the unit, and the
    // parser turns that into /opt/it's/run. In the continued row the value's first line holds just
    // a backslash, so the program has to come from the line after it. In the reset row the empty
    // ExecStart= drops /bin/first, which leaves /bin/second as the first of the list.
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
        // Each row is named in the trace and checked with EXPECT, so one failing row is identified
        // and the rest still run.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(parseServiceUnitFile(c.content).program, c.program);
    }
}

// The two answers are independent: keptRunning comes from Restart= in [Service], canBeEnabled from
// [Install]. An empty unit answers false to both.
TEST(SystemdUnits, RestartAndInstallSections) {
    struct Case {
        std::string content;
        bool keptRunning;
        bool canBeEnabled;
    };
    // Either WantedBy= or RequiredBy= makes a unit one that can be enabled, but an empty WantedBy=
    // does not, nor does Alias= alone. Spaces around the equals sign and at the end of the line
    // are ignored, so "Restart = on-failure " still counts. Restart=always under [Unit] is not
    // read.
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

// The same parser reads [Timer], [Path] and [Socket], and serviceStartedBy combines what it found
// with the unit's own name. The name decides when the content says nothing.
TEST(SystemdUnits, TheServiceThatATimerPathOrSocketStarts) {
    struct Case {
        const char* why;
        std::string unit;
        std::string content;
        std::string service;
    };
    const std::vector<Case> cases{
        {"a service is its own", "sync.service", "[Service]\nExecStart=/bin/sync\n", "sync.service"},
        {"a timer, the service of its name", "backup.timer", "[Timer]\nOnCalendar=daily\n", "backup.service"},
        {"a timer's Unit=", "backup.timer", "[Timer]\nUnit=copy.service\n", "copy.service"},
        {"Unit= outside [Timer]", "backup.timer", "[Unit]\nUnit=copy.service\n", "backup.service"},
        {"a path's Unit=", "inbox.path", "[Path]\nPathChanged=%h/in\nUnit=sort.service\n", "sort.service"},
        {"a socket's Service=", "echo.socket", "[Socket]\nListenStream=7\nService=reply.service\n",
         "reply.service"},
        {"a socket per connection", "echo.socket", "[Socket]\nAccept=yes\n", "echo@.service"},
        {"a timer's instance", "backup@home.timer", "[Timer]\nOnCalendar=daily\n", "backup@home.service"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(serviceStartedBy(c.unit, parseServiceUnitFile(c.content)), c.service);
    }
}

// The values of a user "al" and of the machine, as literals.
ServiceManagerValues userAl() {
    // Fixed values keep the expected strings the same whichever account runs the tests. Designated
    // initializers must stay in the order in which the struct declares its fields.
    return {.home = "/home/al",
            .userName = "al",
            .userId = "1000",
            .runtimeDirectory = "/run/user/1000",
            .stateDirectory = "/home/al/.local/state",
            .cacheDirectory = "/home/al/.cache",
            .logsDirectory = "/home/al/.local/state/log",
            .configDirectory = "/home/al/.config"};
}

TEST(SystemdUnits, SpecifiersStandForTheUnitItsFileAndItsManager) {
    struct Case {
        std::string text;
        std::string unit;
        bool machine;
        std::string expanded;
    };
    // This one path is passed for every row, whatever its unit. Only %y, the file itself, and %Y,
    // its folder, depend on it.
    const std::string file = "/home/al/.config/systemd/user/sync@.service";
    const std::vector<Case> cases{
        {"%h/bin/sync", "sync.service", false, "/home/al/bin/sync"},
        {"%h/bin/sync", "sync.service", true, "/root/bin/sync"},
        {"/srv/%u/%U", "sync.service", false, "/srv/al/1000"},
        {"/srv/%u", "sync.service", true, "/srv/root"},
        {"%t %S %C %L %E", "sync.service", false,
         "/run/user/1000 /home/al/.local/state /home/al/.cache /home/al/.local/state/log /home/al/.config"},
        {"%t %S %C %L %E", "sync.service", true, "/run /var/lib /var/cache /var/log /etc"},
        {"%n %N %p %i", "sync@docs.service", false, "sync@docs.service sync@docs sync docs"},
        {"%i|%I", "sync@home-al-my\\x2dfiles.service", false, "home-al-my\\x2dfiles|home/al/my-files"},
        {"%f", "sync@home-al.service", false, "/home/al"},
        {"%f", "mnt-data.service", false, "/mnt/data"},
        {"%f", "sync@-.service", false, "/"},
        {"%p %P %j %J", "a-b-c@x.service", false, "a-b-c a/b/c c c"},
        {"%i", "sync.service", false, ""},
        {"%y %Y", "sync@docs.service", false, file + " /home/al/.config/systemd/user"},
        {"%T %V", "sync.service", false, "/tmp /var/tmp"},
        {"100%% %z %", "sync.service", false, "100% %z %"},  // unknown or cut: as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " of " + c.unit);
        // The machine flag changes only the set of values: the same %h is /root for the machine's
        // manager and /home/al for the user's.
        EXPECT_EQ(expandUnitSpecifiers(c.text, c.unit, file,
                                       c.machine ? ServiceManagerValues::machine() : userAl()),
                  c.expanded);
    }
}

// The user's manager takes its folders from the environment as systemd's
// does; a relative value counts as none.
TEST(SystemdUnits, TheUsersManagerFromTheEnvironment) {
    struct Case {
        const char* why;
        std::optional<std::string> runtime, state;
        std::string runtimeFolder, stateFolder;
    };
    // The fallback runtime folder is built from the real user id, so the expected text has to be
    // computed here instead of written as a literal.
    const std::string uid = std::to_string(::getuid());
    const std::vector<Case> cases{
        {"given", "/run/user/4242", "/srv/state", "/run/user/4242", "/srv/state"},
        {"unset", std::nullopt, std::nullopt, "/run/user/" + uid, "/home/al/.local/state"},
        {"relative", "run", "state", "/run/user/" + uid, "/home/al/.local/state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Every row sets or unsets all the variables it depends on, so no row leans on what the
        // one before it left behind.
        test::ScopedEnv env;
        env.set("HOME", "/home/al").set("XDG_CACHE_HOME", "/srv/cache").set("XDG_CONFIG_HOME", "/srv/config");
        // Both pairs deduce to the same type, a name and an optional string, which the braced list
        // needs in order to be looped over.
        for (const auto& [name, value] :
             {std::pair{"XDG_RUNTIME_DIR", c.runtime}, std::pair{"XDG_STATE_HOME", c.state}}) {
            if (value) {
                env.set(name, *value);
            } else {
                env.unset(name);
            }
        }
        const auto values = ServiceManagerValues::currentUser();
        EXPECT_EQ(values.home, "/home/al");
        EXPECT_EQ(values.userId, uid);
        // The account's name differs from machine to machine, so it can only be checked for being
        // there.
        EXPECT_FALSE(values.userName.empty());
        EXPECT_EQ(values.runtimeDirectory, c.runtimeFolder);
        EXPECT_EQ(values.stateDirectory, c.stateFolder);
        // The log folder has no variable of its own in this test: it follows the state folder, so
        // /srv/state gives /srv/state/log.
        EXPECT_EQ(values.logsDirectory, c.stateFolder + "/log");
        EXPECT_EQ(values.cacheDirectory, "/srv/cache");
        EXPECT_EQ(values.configDirectory, "/srv/config");
    }
}

// One tree serves two questions: which units the .wants and .requires folders under a unit folder
// name, and which file a unit name leads to along a search path.
TEST(SystemdUnits, EnablingLinksAndWhereAUnitsFileIs) {
    test::TempDir dir;
    const std::string user = dir.makeDir("config/systemd/user");
    const std::string vendor = dir.makeDir("lib/systemd/user");
    const std::string own =
        dir.writeFile("config/systemd/user/sync.service", "[Service]\nExecStart=/bin/sync\n");
    // The same name as the user's own unit, in the folder searched later. It must be found only
    // when the user's folder is not in the path.
    const std::string shadowed = dir.writeFile("lib/systemd/user/sync.service", "");
    const std::string packaged = dir.writeFile("lib/systemd/user/pipewire.service", "");
    const std::string templated = dir.writeFile("lib/systemd/user/worker@.service", "");
    const std::string templatedTimer = dir.writeFile("lib/systemd/user/worker@.timer", "");
    dir.makeDir("config/systemd/user/default.target.wants");
    dir.makeDir("config/systemd/user/sockets.target.wants");
    dir.makeDir("config/systemd/user/timers.target.requires");
    // Two of the entries are real links, as enabling a unit makes them. The ones below are plain
    // files, and they are expected too, since an entry counts by its name.
    ASSERT_EQ(::symlink(own.c_str(), (dir / "config/systemd/user/default.target.wants/sync.service").c_str()),
              0);
    ASSERT_EQ(::symlink(packaged.c_str(),
                        (dir / "config/systemd/user/default.target.wants/pipewire.service").c_str()),
              0);
    dir.writeFile("config/systemd/user/timers.target.requires/worker@one.service");
    dir.writeFile("config/systemd/user/sockets.target.wants/pipewire.socket");
    // A leading dash is legal in a unit name, so this one must be listed. The hidden file and the
    // .txt below must not be.
    dir.writeFile("config/systemd/user/timers.target.wants/-H.timer");
    dir.writeFile("config/systemd/user/default.target.wants/.hidden.service");
    dir.writeFile("config/systemd/user/default.target.wants/notes.txt");
    // Not an enabling folder.
    dir.writeFile("config/systemd/user/sync.service.d/override.conf");

    // The names from all enabling folders come back as one sorted list, in which "-" precedes the
    // letters. The two suffix lists differ here in the socket: pipewire.socket is missing from the
    // system's list and present in the user's.
    EXPECT_EQ(
        unitsWantedIn(user, systemStartupUnitSuffixes),
        (std::vector<std::string>{"-H.timer", "pipewire.service", "sync.service", "worker@one.service"}));
    EXPECT_EQ(unitsWantedIn(user, userStartupUnitSuffixes),
              (std::vector<std::string>{"-H.timer", "pipewire.service", "pipewire.socket", "sync.service",
                                        "worker@one.service"}));
    // A folder that does not exist is the same as one that enables nothing.
    EXPECT_TRUE(unitsWantedIn(dir / "missing", userStartupUnitSuffixes).empty());

    // The order is the precedence: the first folder holding the name wins.
    const std::vector<std::string> searchPath{user, vendor};
    EXPECT_EQ(findUnitFile("sync.service", searchPath), own);
    EXPECT_EQ(findUnitFile("pipewire.service", searchPath), packaged);
    // No file has the instance's full name, so the lookup drops what follows the @ and finds
    // worker@.service. The suffix is kept, which is why the timer finds its own template.
    EXPECT_EQ(findUnitFile("worker@one.service", searchPath), templated);
    EXPECT_EQ(findUnitFile("worker@one.timer", searchPath), templatedTimer);
    EXPECT_EQ(findUnitFile("gone.service", searchPath), std::nullopt);
    // Shows that the vendor's file can be found, so its absence above is due to the search order.
    EXPECT_EQ(findUnitFile("sync.service", {vendor}), shadowed);
}

TEST(SystemdUnits, NamesOfAListingOfUnitFiles) {
    // The first column is the name and the second the state that counts: idle.service is dropped
    // although its third column says enabled. enabled-runtime counts as enabled, and a line with a
    // name and no state is kept. home.mount is enabled but has a suffix that neither list takes.
    const std::string output =
        "pipewire.service                 enabled enabled\n"
        "syncthing.service enabled enabled\n"
        "pipewire.socket enabled enabled\n"
        "backup.timer enabled enabled\n"
        "home.mount enabled enabled\n"
        "runtime.service enabled-runtime enabled\n"
        "old-listing.service\n"
        // Only what systemd calls enabled: a file that is there is not enough.
        "idle.service disabled enabled\n"
        "helper.service static -\n"
        "gone.service masked enabled\n"
        "alias.service alias -\n"
        "\n"
        "5 unit files listed.\n";
    // Names stay in the order of the listing, unlike the sorted result of unitsWantedIn.
    EXPECT_EQ(listedUnitNames(output, systemStartupUnitSuffixes),
              (std::vector<std::string>{"pipewire.service", "syncthing.service", "backup.timer",
                                        "runtime.service", "old-listing.service"}));
    EXPECT_EQ(listedUnitNames(output, userStartupUnitSuffixes),
              (std::vector<std::string>{"pipewire.service", "syncthing.service", "pipewire.socket",
                                        "backup.timer", "runtime.service", "old-listing.service"}));
    EXPECT_TRUE(listedUnitNames("", userStartupUnitSuffixes).empty());
}

// The check goes by the text alone: allowed characters, a known suffix, something before it, and a
// limit on the length.
TEST(SystemdUnits, NamesSystemdTakesForUnits) {
    struct Case {
        std::string name;
        bool valid;
    };
    // An @ needs a prefix but no instance, so worker@.service passes and @x.service fails, while a
    // second @ simply belongs to the instance. The last two rows sit on either side of the limit:
    // ".service" is 8 bytes, so 247 letters make 255 and pass, and 248 make 256 and fail.
    const std::vector<Case> cases{
        {"backup.service", true},
        {"-H.service", true},
        {"a:b_c\\x2d.d.timer", true},
        {"worker@home-al.service", true},
        {"worker@.service", true},  // a template
        {"a@b@c.socket", true},
        {"my backup.service", false},
        {"café.service", false},
        {"backup", false},
        {".service", false},
        {"@x.service", false},
        {"backup.servic", false},
        {"backup.desktop", false},
        {"tab\tname.service", false},
        {std::string(247, 'a') + ".service", true},  // 255 bytes
        {std::string(248, 'a') + ".service", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUnitName(c.name), c.valid);
    }
}

// A mask is the unit's file: the packaged file under it does not count.
TEST(SystemdUnits, AMaskHidesThePackagedFileUnderIt) {
    // All three units have a working packaged file, so a lookup that skipped masks would return
    // that file and fail the test.
    test::TempDir dir;
    const std::string user = dir.makeDir("config/systemd/user");
    dir.writeFile("lib/systemd/user/tracker.service", "[Service]\nExecStart=/usr/bin/tracker\n");
    dir.writeFile("lib/systemd/user/indexer.service", "[Service]\nExecStart=/usr/bin/indexer\n");
    dir.writeFile("lib/systemd/user/sync.service", "[Service]\nExecStart=/usr/bin/sync\n");
    const std::string masked = user + "/tracker.service";
    // A link to /dev/null is one form of mask and an empty file, below, is the other.
    ASSERT_EQ(::symlink("/dev/null", masked.c_str()), 0);
    const std::string empty = dir.writeFile("config/systemd/user/indexer.service", "");
    // A link to an ordinary unit file, to show that being a link does not make a mask.
    const std::string notAMask = user + "/sync.service";
    ASSERT_EQ(::symlink((dir / "lib/systemd/user/sync.service").c_str(), notAMask.c_str()), 0);

    const std::vector<std::string> searchPath{user, dir / "lib/systemd/user"};
    struct Case {
        std::string unit, file;
        bool masked;
    };
    const std::vector<Case> cases{
        {"tracker.service", masked, true},
        {"indexer.service", empty, true},
        {"sync.service", notAMask, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // findUnitFile returns the mask itself, so a caller has to ask isMaskedUnitFile before
        // treating the result as a unit that can run.
        EXPECT_EQ(findUnitFile(c.unit, searchPath), c.file);
        EXPECT_EQ(isMaskedUnitFile(c.file), c.masked);
    }
    // A file that is missing is not a mask, and neither is a folder.
    EXPECT_FALSE(isMaskedUnitFile(dir / "missing.service"));
    EXPECT_FALSE(isMaskedUnitFile(user));
}

}  // namespace
}  // namespace tidvane::platform
