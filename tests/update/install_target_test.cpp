#include "update/install_target.h"

#include <gtest/gtest.h>

#include "platform/file_url.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

constexpr const char* kInfo = R"({"identifier": "com.tidvane.Tidvane", "version": "1.4.0"})";

TEST(InstallTarget, OnlyAnInstalledPrefixOfItsOwnIsReplaced) {
    test::TempDir dir;
    // A proper prefix.
    dir.writeFile("opt/tidvane/bin/tidvane", "x");
    dir.writeFile("opt/tidvane/libexec/tidvane/TidvaneReadWorker", "x");
    dir.writeFile("opt/tidvane/share/tidvane/bundle-info.json", kInfo);
    // A build tree: the program in bin/, but no information file and build files beside it.
    dir.writeFile("build/bin/tidvane", "x");
    dir.writeFile("build/CMakeCache.txt", "x");
    // A shared prefix that holds other programs' folders too (~/.local): the
    // update replaces only the files the installation listed.
    dir.writeFile("shared/bin/tidvane", "x");
    dir.writeFile("shared/share/tidvane/bundle-info.json", kInfo);
    dir.writeFile("shared/include/x.h", "x");
    // A prefix without its information file.
    dir.writeFile("bare/bin/tidvane", "x");
    // The home folder used as the prefix (~/bin/tidvane).
    dir.writeFile("home/user/bin/tidvane", "x");
    dir.writeFile("home/user/share/tidvane/bundle-info.json", kInfo);

    const std::string home = dir / "home/user";
    const struct {
        std::string executable;
        std::string home;
        bool replaceable;
        const char* why;
    } cases[] = {
        {dir / "opt/tidvane/bin/tidvane", home, true, "dedicated prefix"},
        {dir / "opt/tidvane/bin/../bin/tidvane", home, true, "standardized first"},
        {dir / "build/bin/tidvane", home, false, "build tree"},
        {dir / "shared/bin/tidvane", home, true, "prefix shared with other programs"},
        {dir / "bare/bin/tidvane", home, false, "no bundle information"},
        {home + "/bin/tidvane", home, false, "the home folder"},
        {dir / "opt/tidvane/bin/tidvane", dir / "opt/tidvane", false, "prefix is the home folder"},
        {dir / "opt/tidvane/bin/tidvane", dir / "opt/tidvane/user", false, "prefix above the home folder"},
        {"/usr/bin/tidvane", home, false, "/usr as a whole"},
        {"/bin/tidvane", home, false, "the root folder"},
        {dir / "opt/tidvane/libexec/tidvane/TidvaneReadWorker", home, false, "not the app's program"},
        {"opt/tidvane/bin/tidvane", home, false, "relative path"},
        {"", home, false, "no path"},
    };
    for (const auto& c : cases) {
        const auto prefix = replaceableInstallPrefix(c.executable, c.home);
        EXPECT_EQ(prefix.has_value(), c.replaceable) << c.why;
        if (prefix && c.replaceable) {
            EXPECT_EQ(*prefix,
                      platform::parentPath(platform::parentPath(platform::standardizePath(c.executable))))
                << c.why;
        }
    }
}

}  // namespace
}  // namespace tidvane
