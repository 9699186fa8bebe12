#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidvane::platform {
namespace {

TEST(DesktopEntry, ExecNamesTheProgramThroughQuotesEscapesAndEnv) {
    struct Case {
        const char* exec;
        const char* program;
    };
    const std::vector<Case> cases{
        {"firefox-esr %u", "firefox-esr"},
        {"/usr/bin/gimp-2.10 %U", "/usr/bin/gimp-2.10"},
        {"\"/opt/My App/bin/my app\" --new-window %F", "/opt/My App/bin/my app"},
        {"\"/opt/quote\\\"d/app\"", "/opt/quote\"d/app"},
        {"env GDK_BACKEND=x11 LANG=C /usr/bin/editor %F", "/usr/bin/editor"},
        {"/usr/bin/env -u SESSION_MANAGER chromium", "chromium"},
        {"   spaced\targs", "spaced"},
        {"env", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(execProgram(c.exec), c.program) << c.exec;
}

TEST(DesktopEntry, KeysComeFromTheMainGroupWithEscapesUndone) {
    const auto keys = DesktopEntryKeys::parse(
        "# comment\n[Desktop Action new]\nName=Action\n[Desktop Entry]\n  Name = Files\r\n"
        "Name[pt]=Ficheiros\nComment=a\\sb\\\\c\\q\nName=Second\nHidden=True\nNoDisplay=true\n"
        "[Other]\nExec=elsewhere\n");
    EXPECT_EQ(keys.value("Name"), "Files");
    EXPECT_EQ(keys.localized("Name"), "Ficheiros");
    EXPECT_EQ(keys.localized("Comment"), "a b\\c\\q");
    EXPECT_EQ(keys.value("Exec"), std::nullopt);
    EXPECT_FALSE(keys.isTrue("Hidden")) << "only the format's own lower-case true";
    EXPECT_TRUE(keys.isTrue("NoDisplay"));
    EXPECT_FALSE(keys.empty());
    EXPECT_TRUE(DesktopEntryKeys::parse("[Desktop Action x]\nName=A\n").empty());
    EXPECT_EQ(DesktopEntryKeys::parse("[Desktop Entry]\nName[pt_BR]=Arquivos\nName[pt]=Ficheiros\n")
                  .localized("Name"),
              "Arquivos");
}

TEST(DesktopEntry, FileIdentifiersNeedTheDesktopEnding) {
    EXPECT_EQ(desktopFileIdentifier("org.example.App.desktop"), "org.example.App");
    EXPECT_EQ(desktopFileIdentifier(".desktop"), std::nullopt);
    EXPECT_EQ(desktopFileIdentifier("app.desktop~"), std::nullopt);
    EXPECT_EQ(desktopFileIdentifier("desktop"), std::nullopt);
}

}  // namespace
}  // namespace tidvane::platform
