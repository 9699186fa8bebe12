/*
 * Checks InspectionCommand::run by starting real child programs: fake tools with a set output,
 * status and delay, and small shell scripts where the tool must look at its own surroundings. Two
 * tables cover the possible outcomes and the output limit; single tests cover stopping, arguments,
 * environment, capture files and leftover processes. Tests built on InspectionCommandTest end in
 * its TearDown, which looks for folders the call left behind. decodeUtf8Lossy is also tested
 * directly, with no process involved.
 */
#include "inspection/inspection_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <csignal>
#include <iterator>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "platform/paths.h"
#include "support/fake_tool.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;
using test::FakeToolBehaviour;
using ::testing::MatchesRegex;

// U+FFFD written in UTF-8, three bytes long, so a decoded text can be longer than the bytes it
// came from.
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Fake tool behaviours; every field spelled out so none is left to chance.
using test::printing;

// The cases that use this expect empty output, so "late" in a result would show that the tool got
// as far as printing.
FakeToolBehaviour sleeping(double seconds, bool ignoreTerm = false) {
    FakeToolBehaviour behaviour = printing("late");
    behaviour.sleepSeconds = seconds;
    behaviour.ignoreTerm = ignoreTerm;
    return behaviour;
}

// Only standard output is multiplied; err is written once, so its size is that of the string
// passed in.
FakeToolBehaviour repeating(std::string unit, std::size_t times, std::string err) {
    FakeToolBehaviour behaviour = printing(std::move(unit), std::move(err));
    behaviour.stdoutRepeat = times;
    return behaviour;
}

class InspectionCommandTest : public ::testing::Test {
protected:
    // After any call, whatever its outcome, no folder of it remains in this
    // program's private root.
    void TearDown() override {
        // Looks at the name prefix alone, so other entries of the root do not matter. EXPECT and
        // not ASSERT, so that each leftover folder is reported.
        for (const auto& entry : std::filesystem::directory_iterator(platform::privateTemporaryRoot())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(InspectionCommand::folderPrefix))
                << entry.path();
        }
    }

    // The returned path is both the program to run and what readFakeToolCalls needs to find the
    // calls of this tool.
    std::string fakeTool(const FakeToolBehaviour& behaviour) { return test::writeFakeTool(temp_.path(), "tool", behaviour); }

    // Each call writes the same file name, so run must have returned before a test asks for its
    // next script.
    std::string script(const std::string& body) {
        const std::string path = temp_.writeFile("script", "#!/bin/sh\n" + body);
        // A script without an execute bit cannot be started, whatever its first line says.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    test::TempDir temp_;
};

// The whole result is compared, so each case also fixes the fields it is not about, such as the
// empty output after a time limit.
struct OutcomeCase {
    std::string name;
    FakeToolBehaviour tool;
    double timeoutSeconds;
    InspectionCommandResult expected;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const OutcomeCase& testCase, std::ostream* os) { *os << testCase.name; }
};
class InspectionCommandOutcome : public InspectionCommandTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(InspectionCommandOutcome, MatchesTheExpectedResult) {
    const auto& tool = GetParam();
    EXPECT_EQ(InspectionCommand::run(fakeTool(tool.tool), {}, tool.timeoutSeconds), tool.expected);
}

// A tool's own status 1 is passed on with timedOut false, while a tool cut short gives -1 and
// true; a timeout of zero or less does not mean "no limit". In the last case C3 A9 is a valid é
// and stays, FF becomes one replacement character, and E2 82, a three-byte character cut off by
// the end, becomes one and not two. That literal is split after \xFF because a hex escape takes in
// the hex digits that follow it, and b is one.
INSTANTIATE_TEST_SUITE_P(
    Runs, InspectionCommandOutcome,
    ::testing::Values(
        OutcomeCase{"EndsWithinTime", printing("one\ntwo\n", "note\n"), 10,
                    {.output = "one\ntwo\n", .error = "note\n", .exitCode = 0, .timedOut = false}},
        OutcomeCase{"NonZeroStatusIsTheToolsAnswer", printing("", "fatal: no\n", 1), 10,
                    {.output = "", .error = "fatal: no\n", .exitCode = 1, .timedOut = false}},
        OutcomeCase{"TimeLimitReached", sleeping(30), 0.3,
                    {.output = "", .error = "", .exitCode = -1, .timedOut = true}},
        OutcomeCase{"ZeroTimeoutStillCutsShort", sleeping(30), 0,
                    {.output = "", .error = "", .exitCode = -1, .timedOut = true}},
        OutcomeCase{"NegativeTimeoutStillCutsShort", sleeping(30), -5,
                    {.output = "", .error = "", .exitCode = -1, .timedOut = true}},
        OutcomeCase{"ToolIgnoringTermIsKilled", sleeping(5, true), 0.2,
                    {.output = "", .error = "", .exitCode = -1, .timedOut = true}},
        OutcomeCase{"InvalidUtf8BecomesReplacementCharacters",
                    printing("caf\xC3\xA9 a\xFF" "b\xE2\x82"), 10,
                    {.output = "caf\xC3\xA9 a" + std::string(replacementCharacter) + "b" +
                               std::string(replacementCharacter),
                     .error = "",
                     .exitCode = 0,
                     .timedOut = false}}),
    [](const auto& info) { return info.param.name; });

// The tool writes stdoutUnit stdoutRepeat times and stderrSize letters on standard error; tooLarge
// is true when either stream reaches the limit.
struct LimitCase {
    std::string name;
    std::string stdoutUnit;
    std::size_t stdoutRepeat;
    std::size_t stderrSize;
    std::size_t expectedOutputSize;
    bool tooLarge;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const LimitCase& testCase, std::ostream* os) { *os << testCase.name; }
};
class InspectionCommandOutputLimit : public InspectionCommandTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(InspectionCommandOutputLimit, ReadsWholeStreamsBelowTheLimitOnly) {
    const auto& limit = GetParam();
    // The 60 seconds leave room to write the large streams, so that the size limit and not the
    // clock decides the outcome.
    const auto result = InspectionCommand::run(fakeTool(repeating(limit.stdoutUnit, limit.stdoutRepeat, std::string(limit.stderrSize, 'e'))),
                                               {}, 60);
    EXPECT_EQ(result.output.size(), limit.expectedOutputSize);
    EXPECT_TRUE(result.output.starts_with(limit.stdoutUnit));
    EXPECT_FALSE(result.timedOut);
    // Past the limit the fixed text takes the place of what the tool wrote on standard error, and
    // the status is -1 although the tool was not timed out.
    if (limit.tooLarge) {
        EXPECT_EQ(result.error, InspectionCommand::outputTooLargeText);
        EXPECT_EQ(result.exitCode, -1);
    } else {
        EXPECT_EQ(result.error, std::string(limit.stderrSize, 'e'));
        EXPECT_EQ(result.exitCode, 0);
    }
}

constexpr std::size_t mebibytes16 = InspectionCommand::outputLimit;

// A stream that just reaches the limit already counts as too large; one byte less is the most that
// passes. The sizes work only if the divisions leave no remainder: at 16 MiB, (16777216 - 1) / 3
// is 5592405 units of "abc", and 16777216 / 8 is 2097152 units of "abcdefgh". Three units more are
// 24 bytes too many, yet the output stays at 16777216. In the last case standard error alone is
// too large, and the five bytes of "small" are still returned.
INSTANTIATE_TEST_SUITE_P(
    Streams, InspectionCommandOutputLimit,
    ::testing::Values(LimitCase{"StdoutOneByteBelowTheLimit", "abc", (mebibytes16 - 1) / 3, 0, mebibytes16 - 1, false},
                      LimitCase{"StdoutExactlyAtTheLimit", "abcdefgh", mebibytes16 / 8, 0, mebibytes16, true},
                      LimitCase{"StdoutAboveTheLimitKeepsItsFirstPart", "abcdefgh", mebibytes16 / 8 + 3, 0,
                                mebibytes16, true},
                      LimitCase{"StderrAtTheLimitWithSmallStdout", "small", 1, mebibytes16, 5, true}),
    [](const auto& info) { return info.param.name; });

// The script writes 104 bytes more than the limit, four of HEAD and 100 of the zeros. HEAD at the
// front shows that the beginning is kept and the end dropped. Zero bytes are valid UTF-8, so
// decoding does not change the size.
TEST_F(InspectionCommandTest, OversizedOutputKeepsItsLeadingBytes) {
    const auto result = InspectionCommand::run(
        script("printf 'HEAD'\nhead -c " + std::to_string(mebibytes16 + 100) + " /dev/zero\n"), {}, 60);
    ASSERT_EQ(result.output.size(), mebibytes16);
    EXPECT_EQ(result.output.substr(0, 4), "HEAD");
    EXPECT_EQ(result.error, InspectionCommand::outputTooLargeText);
}

TEST_F(InspectionCommandTest, TheToolCannotWritePastTheLimit) {
    // head reports whether its writes went through; the capture file must
    // stop growing at the limit while the tool writes, not only when read.
    const std::string status = temp_ / "head-status";
    const auto result = InspectionCommand::run(
        script("head -c " + std::to_string(3 * mebibytes16) + " /dev/zero\necho $? > '" + status + "'\n"), {}, 60);
    EXPECT_EQ(result.error, InspectionCommand::outputTooLargeText);
    EXPECT_EQ(result.output.size(), mebibytes16);
    // 1 is head's own report of a failed write. Had a signal ended it, the shell would have given
    // 128 plus the signal's number, so the refused write reached head as an ordinary error and the
    // script could go on to its next line.
    EXPECT_EQ(test::readFile(status), "1\n");
}

// Whether the process is gone (or only a zombie waiting for its new parent).
bool running(const std::string& pid) {
    const std::string text = test::readFile("/proc/" + pid + "/stat");
    // The line reads "pid (command) state ...", and the command may itself hold blanks and
    // parentheses, so the last ")" is the one that counts. In "12 (a) b) S 1" it is at index 8 and
    // the state letter at 10. Text without a ")", such as an empty one, counts as not running.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST_F(InspectionCommandTest, NothingTheToolStartedOutlivesTheCall) {
    struct Case {
        const char* name;
        const char* after;  // what the tool does once it has started its own child
        double timeoutSeconds;
        bool timedOut;
    };
    // The first tool ends at once and leaves its child behind; the second is still in its own
    // sleep when the half second is over. The child must go in both cases.
    for (const auto& c : {Case{"ends by itself", "exit 0", 60, false}, Case{"cut short", "sleep 60", 0.5, true}}) {
        SCOPED_TRACE(c.name);
        const std::string pidFile = temp_ / "grandchild";
        // $! is the process id of the background sleep, a grandchild of this program, which has no
        // other way to learn it.
        const auto result = InspectionCommand::run(
            script("sleep 300 &\necho $! > '" + pidFile + "'\n" + c.after + "\n"), {}, c.timeoutSeconds);
        EXPECT_EQ(result.timedOut, c.timedOut);
        std::string pid = test::readFile(pidFile);
        // Stops the test here, because pop_back on an empty string is undefined.
        ASSERT_FALSE(pid.empty());
        // Drops the line break written by echo, which would otherwise become part of the /proc
        // path.
        pid.pop_back();
        // A killed process needs a moment to go; a survivor stays for 300 s.
        for (int polls = 0; polls < 1000 && running(pid); ++polls) std::this_thread::sleep_for(10ms);
        // The loop above waits at most 1000 times 10 ms, about 10 s, far less than the child's 300
        // s, so a child that is merely slow to go is told apart from one that was spared.
        EXPECT_FALSE(running(pid)) << "the tool's own child " << pid << " still runs";
        // Keeps a failed test from leaving the sleep behind for the rest of its 300 s.
        if (running(pid)) ::kill(std::stoi(pid), SIGKILL);
    }
}

TEST_F(InspectionCommandTest, StoppedControlStartsNothing) {
    ScanControl control;
    control.stop();
    const std::string tool = fakeTool(printing("never"));
    const auto result = InspectionCommand::run(tool, {}, 10, &control);
    // A stop before the start has a message of its own, whereas a stop during the run, tested
    // next, leaves the error empty. Both count as timedOut with status -1.
    EXPECT_EQ(result, (InspectionCommandResult{.output = "", .error = "Análise pausada.", .exitCode = -1, .timedOut = true}));
    EXPECT_TRUE(test::readFakeToolCalls(tool).empty());
}

TEST_F(InspectionCommandTest, StopWhileRunningCutsTheToolShort) {
    ScanControl control;
    const std::string tool = fakeTool(sleeping(60));
    // run blocks the calling thread until the tool is gone, so the stop has to come from another
    // one.
    std::thread stopper([&] {
        // The tool logs its call first thing; stop once it is running.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The deadline lets the thread end even if no call is ever logged; join would otherwise
        // wait for it forever.
        while (test::readFakeToolCalls(tool).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        control.stop();
    });
    // The 120 s limit is longer than the tool's 60 s sleep, so a result marked timedOut can come
    // only from the stop.
    const auto result = InspectionCommand::run(tool, {}, 120, &control);
    // The thread holds references to control and tool, so it must end before they do; destroying a
    // thread that was not joined would also terminate the program.
    stopper.join();
    EXPECT_EQ(result, (InspectionCommandResult{.output = "", .error = "", .exitCode = -1, .timedOut = true}));
}

TEST_F(InspectionCommandTest, ArgumentsReachTheToolUnchanged) {
    const std::string tool = fakeTool(printing(""));
    // A shell in between would change several of these: split the one with a blank, run the
    // $(...), expand the * and drop the empty one.
    const std::vector<std::string> arguments{"-n", "two words", "$(touch /tmp/x)", "*", "", "--", "é"};
    EXPECT_EQ(InspectionCommand::run(tool, arguments, 10).exitCode, 0);
    // The log holds one list per call, so this also checks that the tool ran exactly once.
    EXPECT_EQ(test::readFakeToolCalls(tool), std::vector<std::vector<std::string>>{arguments});
}

TEST_F(InspectionCommandTest, ToolSeesFixedLocaleAndGitSettingsOverTheAppsEnvironment) {
    test::ScopedEnv environment;
    // Both fixed variables get other values here, so C and 0 in the output can come only from run;
    // the third shows that the rest of the environment is passed on.
    environment.set("LC_ALL", "pt_BR.UTF-8").set("GIT_OPTIONAL_LOCKS", "1").set("TIDVANE_PROBE", "kept");
    // cat copies standard input behind the last bar. With an inherited terminal it would wait for
    // typing until the time limit.
    const auto result = InspectionCommand::run(
        script("printf '%s|%s|%s|' \"$LC_ALL\" \"$GIT_OPTIONAL_LOCKS\" \"$TIDVANE_PROBE\"\ncat\n"), {}, 10);
    EXPECT_EQ(result.output, "C|0|kept|");  // standard input is empty

    // A caller's own settings are laid over what is left of the app's.
    const auto set = InspectionCommand::run(
        script("printf '%s|%s|%s|' \"$GIT_OPTIONAL_LOCKS\" \"$TIDVANE_PROBE\" \"$TIDVANE_OTHER\"\n"), {}, 10,
        nullptr, "TIDVANE_", {{"TIDVANE_OTHER", "set"}});
    // TIDVANE_PROBE is gone because its name begins with the given prefix. TIDVANE_OTHER has the
    // same prefix but is still there, so the caller's settings must be added after the removal.
    // GIT_OPTIONAL_LOCKS stays 0.
    EXPECT_EQ(set.output, "0||set|");
}

TEST_F(InspectionCommandTest, OutputIsCapturedInAPrivateFolderOfItsOwn) {
    // The script finds its capture files through its own descriptors 1 and 2. $$ stays the process
    // id of the script's shell even inside $(...), where standard output is a pipe; /proc/self
    // would lead to readlink itself.
    const auto result = InspectionCommand::run(
        script("folder=$(dirname \"$(readlink /proc/$$/fd/1)\")\nstat -c '%a %U' \"$folder\"\n"
               "basename \"$folder\"\nstat -c '%a' \"$(readlink /proc/$$/fd/2)\"\n"),
        {}, 10);
    // The folder is open to its owner alone and the error file has mode 600. The user name is
    // matched by a pattern because it depends on who runs the tests.
    EXPECT_THAT(result.output, MatchesRegex("700 [a-z_][a-z0-9_-]*\n"
                                            "Tidvane-inspection-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\n"
                                            "600\n"));
}

TEST_F(InspectionCommandTest, ProgramsThatCannotStartGiveTheFailureResult) {
    const std::string notExecutable = temp_.writeFile("plain.txt", "echo hi\n");
    // A path that does not exist, a file without an execute bit, and a name that is not an
    // absolute path. The wording of the error is left open; only its presence is checked.
    for (const std::string& program : {temp_ / "missing", notExecutable, std::string("relative-tool")}) {
        SCOPED_TRACE(program);
        const auto result = InspectionCommand::run(program, {}, 10);
        EXPECT_EQ(result.output, "");
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_FALSE(result.timedOut);
    }
}

// Input and expectation are byte strings, and the input need not be valid UTF-8.
struct DecodingCase {
    std::string name;
    std::string bytes;
    std::string expected;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const DecodingCase& testCase, std::ostream* os) { *os << testCase.name; }
};
class Utf8Decoding : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(Utf8Decoding, ReplacesEachMaximalInvalidSequence) {
    EXPECT_EQ(decodeUtf8Lossy(GetParam().bytes), GetParam().expected);
}

const std::string fffd(replacementCharacter);

// One replacement character stands for the longest run of bytes that could begin a valid
// character. E2 82 could, so it gives one, and the z after it is kept. E0 must be followed by A0
// to BF, so E0 80 AF gives three; in the same way ED A0 would begin a surrogate and F4 90 a value
// above U+10FFFF, and C0, F5 and FF begin nothing. The length 3 in the last case keeps the NUL,
// where a string made from the bare literal would end.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Decoding,
    ::testing::Values(DecodingCase{"Ascii", "plain text\n", "plain text\n"},
                      DecodingCase{"ValidMultibyte", "a\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80z", "a\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80z"},
                      DecodingCase{"LoneContinuation", "a\x80z", "a" + fffd + "z"},
                      DecodingCase{"OverlongTwoBytes", "\xC0\xAF", fffd + fffd},
                      DecodingCase{"OverlongThreeBytes", "\xE0\x80\xAF", fffd + fffd + fffd},
                      DecodingCase{"Surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
                      DecodingCase{"AboveUnicode", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
                      DecodingCase{"TruncatedThenAscii", "\xE2\x82z", fffd + "z"},
                      DecodingCase{"TruncatedAtEnd", "ok\xF0\x9F\x98", "ok" + fffd},
                      DecodingCase{"InvalidLeadBytes", "\xF5\xFF", fffd + fffd},
                      DecodingCase{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tidvane
