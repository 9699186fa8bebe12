/*
 * Runs fake command-line tools as real child processes and checks that they print, exit, sleep and
 * log as their FakeToolBehaviour says. A test writes a tool into the fixture's temporary folder,
 * starts it with both output streams sent to files there, waits, and then reads the files and the
 * recorded calls. The runs of one test share those two output paths, so a check on output has to
 * come after the wait and before the next start.
 */
#include "support/fake_tool.h"

#include <gtest/gtest.h>
#include <signal.h>


#include "platform/spawn.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane::test {
namespace {

using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::SpawnOptions;

class FakeTool : public ::testing::Test {
protected:
    ChildProcess start(const std::string& tool, std::vector<std::string> arguments = {}) {
        SpawnOptions options;
        options.executable = tool;
        options.arguments = std::move(arguments);
        options.stdoutPath = dir / "out";
        options.stderrPath = dir / "err";
        return ChildProcess::spawn(options);
    }

    TempDir dir;
};

TEST_F(FakeTool, PrintsExactlyWhatItWasGivenAndRecordsEveryCall) {
    FakeToolBehaviour behaviour;
    // Quotes, a variable, backticks, a backslash sequence and a printf directive: a tool that
    // expanded or formatted its text would fail the comparison, as would one that added a line
    // feed at the end.
    behaviour.stdoutText = "line 1\n'quoted' $HOME `x` \\n %s";
    behaviour.stderrText = "warning: \"x\"";
    behaviour.exitCode = 4;
    const std::string tool = writeFakeTool(dir.path(), "lsof", behaviour);

    auto status = start(tool, {"-F", "--", "a b", "", "multi\nline"}).wait();
    EXPECT_EQ(status.code, 4);
    EXPECT_EQ(readFile(dir / "out"), behaviour.stdoutText);
    EXPECT_EQ(readFile(dir / "err"), behaviour.stderrText);

    start(tool).wait();
    const std::vector<std::vector<std::string>> expected = {{"-F", "--", "a b", "", "multi\nline"}, {}};
    EXPECT_EQ(readFakeToolCalls(tool), expected);
    // One argument per line, with `--` closing each call. The first `--` is an argument of the
    // first call; the last two end the two calls, the second of which had no arguments.
    EXPECT_EQ(readFile(tool + ".calls"), "-F\n--\na b\n\nmulti\nline\n--\n--\n");
}

TEST_F(FakeTool, RewritingAToolForgetsItsCalls) {
    const std::string tool = writeFakeTool(dir.path(), "ps");
    start(tool, {"x"}).wait();
    writeFakeTool(dir.path(), "ps");
    EXPECT_TRUE(readFakeToolCalls(tool).empty());
}

TEST_F(FakeTool, AnswersByItsLeadingArgumentsAndRecordsEveryCall) {
    FakeToolBehaviour listing;
    listing.stdoutText = "{\"devices\": {}}";
    FakeToolBehaviour deletion;
    deletion.exitCode = 3;
    deletion.stderrText = "Invalid device: it's gone";
    FakeToolBehaviour otherwise;
    otherwise.exitCode = 64;
    const std::string tool = writeRoutedFakeTool(
        dir.path(), "xcrun", {{{"simctl", "list"}, listing}, {{"simctl", "delete"}, deletion}}, otherwise);

    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string out;
        std::string err;
    };
    // A route matches whole arguments: `listing` does not match `list`, and `simctl` alone is too
    // short for either route, so both end with 64.
    const Case cases[] = {
        {{"simctl", "list", "devices", "--json"}, 0, listing.stdoutText, ""},
        {{"simctl", "delete", "5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33"}, 3, "", deletion.stderrText},
        {{"simctl"}, 64, "", ""},
        {{"simctl", "listing"}, 64, "", ""},
        {{}, 64, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(start(tool, c.arguments).wait().code, c.code);
        EXPECT_EQ(readFile(dir / "out"), c.out);
        EXPECT_EQ(readFile(dir / "err"), c.err);
    }
    ASSERT_EQ(readFakeToolCalls(tool).size(), std::size(cases));
    EXPECT_EQ(readFakeToolCalls(tool)[1], cases[1].arguments);
}

TEST_F(FakeTool, PrintsAFixtureFileOrARepeatedText) {
    FakeToolBehaviour fromFile;
    fromFile.stdoutFile = dir.writeFile("fixture.txt", "p123\ncbash\n");
    start(writeFakeTool(dir.path(), "fixture", fromFile)).wait();
    EXPECT_EQ(readFile(dir / "out"), "p123\ncbash\n");

    FakeToolBehaviour large;
    large.stdoutText = std::string(1024, 'x');
    // 1,024 bytes written 17,408 times make 17,825,792.
    large.stdoutRepeat = 17 * 1024;  // 17 MiB
    start(writeFakeTool(dir.path(), "large", large)).wait();
    EXPECT_EQ(readFile(dir / "out").size(), 17U * 1024 * 1024);
}

TEST_F(FakeTool, SleepsUntilTerminatedOrKilled) {
    FakeToolBehaviour slow;
    slow.sleepSeconds = 60;
    slow.stdoutText = "late";
    auto child = start(writeFakeTool(dir.path(), "slow", slow));
    EXPECT_FALSE(child.waitFor(100ms));
    ASSERT_TRUE(child.signal(SIGTERM));
    auto status = child.waitFor(30s);
    ASSERT_TRUE(status);
    EXPECT_NE(status->terminationStatus(), 0);
    // The text comes after the sleep, so a tool stopped early has printed nothing.
    EXPECT_EQ(readFile(dir / "out"), "");

    FakeToolBehaviour stubborn = slow;
    stubborn.ignoreTerm = true;
    auto other = start(writeFakeTool(dir.path(), "stubborn", stubborn));
    ASSERT_FALSE(other.waitFor(100ms));
    ASSERT_TRUE(other.signal(SIGTERM));
    // Still running after SIGTERM, so only SIGKILL, which no process can ignore, ends it.
    EXPECT_FALSE(other.waitFor(500ms));
    ASSERT_TRUE(other.signal(SIGKILL));
    auto killed = other.waitFor(30s);
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->signal, SIGKILL);
}

}  // namespace
}  // namespace tidvane::test
