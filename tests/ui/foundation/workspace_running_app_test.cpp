/*
 * Checks which running application an owner name is matched to, and how the command names used for
 * that match are read. The first test takes command names from a fixed table, so its made-up
 * applications need no real processes; the second reads the name of the test program itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <map>

#include "ui/support/recording_workspace.h"

namespace tidvane::ui {
namespace {

class NamingWorkspace : public test::RecordingWorkspace {
public:
    std::vector<std::string> commandNames(const platform::RunningApplication& application) const override {
        // An application without an entry has no command names, so 300 and 500 can be matched by
        // their display name alone.
        const auto found = commands.find(application.id);
        return found == commands.end() ? std::vector<std::string>{} : found->second;
    }
    // Keyed by the application's id, not by the pid of each process.
    std::map<int, std::vector<std::string>> commands;
};

platform::RunningApplication ownerApp(int id, std::string name, std::string identifier) {
    return {.id = id,
            .name = std::move(name),
            .identifier = std::move(identifier),
            .icon = std::nullopt,
            .memoryBytes = 1,
            .processes = {{.pid = id, .startTicks = 1}, {.pid = id + 1, .startTicks = 1}}};
}

// Which running application an owner name of the usage snapshot stands for.
TEST(WorkspaceRunningApplication, NamedByItsDesktopNameOrACommandOfItsProcesses) {
    NamingWorkspace workspace;
    // The real pid makes the first entry below stand for the running program itself.
    const int self = static_cast<int>(::getpid());
    workspace.applications = {
        ownerApp(self, "Tidvane", "tidvane"),           // this process's own application
        ownerApp(100, "Arquivos", "com.apple.finder"),  // a protected identifier
        ownerApp(200, "Navegador", "org.example.Browser"),
        ownerApp(300, "navegador", "org.example.Other"),  // case counts
        ownerApp(400, "Código", "org.example.Code"),
        ownerApp(500, "Código", "org.example.SecondCode"),  // the first in the listing's order wins
    };
    workspace.commands = {
        {self, {"tidvane"}}, {100, {"nautilus"}}, {200, {"browser", "browser-helper"}}, {400, {"code"}}};
    struct Case {
        std::string owner;
        std::optional<int> id;
    };
    // A name is tried against display names and commands: "code" finds 400 through its command,
    // and "Código" finds 400 ahead of 500 by order. The own application and the protected one are
    // in the list, yet neither their names nor their commands lead to them. An empty owner finds
    // nothing.
    const Case cases[] = {
        {"Navegador", 200},
        {"navegador", 300},
        {"browser-helper", 200},
        {"Código", 400},
        {"code", 400},
        {"Tidvane", std::nullopt},
        {"tidvane", std::nullopt},
        {"Arquivos", std::nullopt},
        {"nautilus", std::nullopt},
        {"Outros processos", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = workspace.runningApplicationNamed(c.owner);
        // Compares ids only, with no match standing as an empty optional.
        EXPECT_EQ(found ? std::optional<int>(found->id) : std::nullopt, c.id) << c.owner;
    }
}

// The real reading of a process's command name: this test program's own.
TEST(WorkspaceRunningApplication, CommandNamesComeFromProc) {
    test::RecordingWorkspace workspace;
    const platform::RunningApplication self{
        .id = static_cast<int>(::getpid()),
        .name = {},
        .identifier = {},
        .icon = std::nullopt,
        .memoryBytes = 0,
        .processes = {{.pid = static_cast<int>(::getpid()), .startTicks = 0}, {.pid = 0, .startTicks = 0}}};
    const auto names = workspace.commandNames(self);
    ASSERT_EQ(names.size(), 1u) << "pid 0 has no entry";
    // Linux keeps at most 15 characters of a process's command name, so the expected name is cut
    // to the same length.
    EXPECT_EQ(names[0], std::string(program_invocation_short_name).substr(0, 15));
}

}  // namespace
}  // namespace tidvane::ui
