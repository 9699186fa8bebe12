/*
 * Checks the rebuilding of the path a program was started by from its first argument, working
 * folder and search path. The answer counts only if it leads to the given program file, and an
 * empty string means that no such path is known.
 */
#include "platform/running_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

namespace fs = std::filesystem;

// The path a program was started by keeps the links the user reached it
// through (a ~/.local/bin that links to dotfiles), and is given only when it
// leads to that very program.
TEST(StartedPath, KeepsTheLinksOfThePathItWasStartedBy) {
    test::TempDir dir;
    const std::string program = dir.writeFile("dotfiles/bin/tidvane", "program");
    // A file of the same name elsewhere, so that a match by name alone gives a wrong answer.
    dir.writeFile("other/bin/tidvane", "another program");
    dir.makeDir("local");
    fs::create_directory_symlink(dir / "dotfiles/bin", dir / "local/bin");
    const std::string started = dir / "local/bin/tidvane";
    // Working folder and search path are passed in, so no case depends on the environment of the
    // test run. In the skipping case the working folder is other: were the relative entry "bin"
    // used, it would find other/bin/tidvane first and the result would be empty instead of the
    // linked path.
    const struct {
        const char* name;
        std::string argument;
        std::string workingFolder;
        std::string searchPath;
        std::string expected;
    } cases[] = {
        {"an absolute path through a link", started, "/", "", started},
        {"an absolute path with a step back", dir / "local/bin/../bin/tidvane", "/", "", started},
        {"a relative path from a folder reached through the link", "./tidvane", dir / "local/bin", "",
         started},
        {"a relative path with a folder", "bin/tidvane", dir / "local", "", started},
        {"a relative path without a known working folder", "bin/tidvane", "", "", ""},
        {"a bare name, relative and empty folders of the search path skipped", "tidvane", dir / "other",
         "bin::" + dir / "nowhere" + ":" + dir / "local/bin" + ":" + dir / "other/bin", started},
        {"a bare name whose first holder is another program", "tidvane", "/",
         dir / "other/bin" + ":" + dir / "local/bin", ""},
        {"a bare name found nowhere", "tidvane", "/", dir / "nowhere", ""},
        {"a path to another program", dir / "other/bin/tidvane", "/", "", ""},
        {"no first argument", "", "/", dir / "local/bin", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startedPathOf(c.argument, c.workingFolder, c.searchPath, program), c.expected);
    }
}

}  // namespace
}  // namespace tidvane::platform
