/*
 * Checks the parsers that turn the captured answers of `lsof`, `ps` and `hdiutil` into open files,
 * processes and mounted images. Input is a fixture or an inline string wrapped in an
 * `InspectionCommandResult`, and the parsers return an optional: empty when the answer can't be
 * relied on, otherwise the full reading. Tests therefore keep "nothing found" apart from "no
 * usable answer". Names printed by `lsof` get a suite of their own, because one escaped name can
 * stand for more than one path.
 */
#include "inspection/usage_readings.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "fixtures.h"

namespace tidvane {
namespace {

using namespace std::string_literals;
using test::answered;
using test::fixture;

// The `s` suffix keeps the bytes after the embedded NUL. With a NUL in the output, the `lsof`
// parser can't refuse this answer merely for lacking one, so the exit code decides.
InspectionCommandResult failedWith(int exitCode) { return {.output = "x\0y"s, .error = "", .exitCode = exitCode, .timedOut = false}; }

TEST(OpenFilesReading, ReadsEveryPathNameWithItsCommandAndSkipsOurWorkersByPid) {
    // The second argument holds the process ids to leave out; matching is by id, whatever the
    // command is called.
    const auto files = parseOpenFiles(answered(fixture("lsof_busy.out")), {314});
    ASSERT_TRUE(files.has_value());
    // Commands keep their escapes as printed, as in `Google\x20Chrome\x20Helper`, while the paths
    // are compared in decoded form.
    const std::vector<OpenFile> expected{
        {"/", "launchd"},
        {"/private/var/db/launchd.db", "launchd"},
        {"/Users/u", "vim"},
        {"/srv/a/b/c", "vim"},
        {"/Users/u/Library/Application Support/Google/Chrome/Default/History", "Google\\x20Chrome\\x20Helper"},
        {"/Users/u/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", "com.docker.backend"},
        {"/System/Volumes/Data/.Spotlight-V100/store.db", "mds_stores"},
        // A command name that merely looks like our worker's is not trusted.
        {"/Users/u/impostor/held.bin", "TidvaneReadImpostor"},
        {"/Users/u/caf\xC3\xA9/notas.txt", "python3"},
        {"/Users/u/.codex/sessions/s.jsonl", "codex"},
    };
    EXPECT_EQ(*files, expected);
}

TEST(OpenFilesReading, TruncatedOutputKeepsTheFieldsBeforeTheCut) {
    const auto complete = parseOpenFiles(answered(fixture("lsof_busy.out")), {});
    const auto truncated = parseOpenFiles(answered(fixture("lsof_truncated.out")), {});
    ASSERT_TRUE(complete && truncated);
    ASSERT_EQ(truncated->size(), complete->size());
    // Everything but the last entry must match; the size check above makes the two ranges line up.
    // The last path is cut short yet still reported, here as `/Users/u/.co`.
    EXPECT_TRUE(std::equal(truncated->begin(), truncated->end() - 1, complete->begin()));
    EXPECT_EQ(truncated->back(), (OpenFile{"/Users/u/.co", "codex"}));
}

TEST(OpenFilesReading, CommandNameCarriesOverAndUnreadablePidsAreNotSkipped) {
    // Fields end in NUL and begin with a letter: p for the process id, c for the command, n for
    // the name. `pabc` has no readable id, so it matches no skipped id and `/a` stays. `p7` brings
    // no command of its own, so `/b` inherits `foo`, and it disappears only when 7 is in the skip
    // set.
    const std::string output = "pabc\0cfoo\0\nn/a\0\np7\0\nn/b\0\n"s;
    const auto files = parseOpenFiles(answered(output), {7});
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(*files, (std::vector<OpenFile>{{"/a", "foo"}}));
    const auto kept = parseOpenFiles(answered(output), {});
    EXPECT_EQ(*kept, (std::vector<OpenFile>{{"/a", "foo"}, {"/b", "foo"}}));
}

// Shared by the `lsof` and `hdiutil` suites, which both expect an empty optional for the result it
// holds.
struct UnusableCase {
    std::string name;
    InspectionCommandResult result;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const UnusableCase& testCase, std::ostream* os) { *os << testCase.name; }
};
class OpenFilesUnusable : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(OpenFilesUnusable, GivesNothing) { EXPECT_FALSE(parseOpenFiles(GetParam().result, {}).has_value()); }

// The last argument builds the test names from `name`, and GoogleTest accepts only letters, digits
// and underscores there, without duplicates. Several cases carry the well-formed output `p1` plus
// NUL, so what refuses them is the status, the time-out or the text on standard error.
INSTANTIATE_TEST_SUITE_P(
    Answers, OpenFilesUnusable,
    ::testing::Values(UnusableCase{"NoNulAtAll", answered(fixture("lsof_without_nul.out"))},
                      UnusableCase{"EmptyWithStatusZero", answered("")},
                      UnusableCase{"FailedStatus", failedWith(1)},
                      UnusableCase{"TimedOut", {.output = "p1\0"s, .error = "", .exitCode = -1, .timedOut = true}},
                      UnusableCase{"Warnings", answered("p1\0"s, "lsof: WARNING: can't stat() fuse\n")},
                      UnusableCase{"TooLarge", {.output = "p1\0"s, .error = "Saída excedeu o limite de leitura.", .exitCode = -1, .timedOut = false}}),
    [](const auto& info) { return info.param.name; });

// Counterpart of the `Warnings` case: only text other than white space on standard error makes the
// answer unusable.
TEST(OpenFilesReading, WhiteSpaceOnStandardErrorIsNoFailure) {
    EXPECT_TRUE(parseOpenFiles(answered("p1\0"s, " \n\t"), {}).has_value());
}

struct NameCase {
    std::string name;
    std::string escaped;
    // Order matters, since whole vectors are compared: the reading that takes carets and type
    // suffixes literally comes first, the alternative after it.
    std::vector<std::string> readings;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const NameCase& testCase, std::ostream* os) { *os << testCase.name; }
};
class LsofNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LsofNames, DecodeToThePathsTheyMayStandFor) {
    EXPECT_EQ(lsofNameReadings(GetParam().escaped), GetParam().readings);
}

// Escapes are read from left to right, so in `lit\\x41` the doubled backslash becomes one and
// `x41` stays text instead of turning into `A`. A caret before a capital may be a control byte, so
// `^A` also yields 0x01. A trailing ` type=STREAM` may belong to a socket, so a second reading
// drops it and whatever follows; a lower-case or empty type adds no reading.
INSTANTIATE_TEST_SUITE_P(
    Escapes, LsofNames,
    ::testing::Values(
        NameCase{"Plain", "/tmp/sp ace.txt", {"/tmp/sp ace.txt"}},
        NameCase{"AccentedBytes", "/tmp/caf\\xc3\\xa9 a\\xc3\\xa7\\xc3\\xa3o", {"/tmp/caf\xC3\xA9 a\xC3\xA7\xC3\xA3o"}},
        NameCase{"UpperCaseHex", "/tmp/\\xC3\\xA9", {"/tmp/\xC3\xA9"}},
        NameCase{"Backslash", "/tmp/back\\\\slash", {"/tmp/back\\slash"}},
        NameCase{"BackslashBeforeLookalikeEscape", "/tmp/lit\\\\x41", {"/tmp/lit\\x41"}},
        NameCase{"ControlLetters", "/tmp/a\\tb\\nc\\rd\\be\\ff", {"/tmp/a\tb\nc\rd\be\ff"}},
        NameCase{"Delete", "/tmp/del\\x7fx", {"/tmp/del\x7Fx"}},
        NameCase{"CaretIsAmbiguous", "/tmp/ctl^Ax", {"/tmp/ctl^Ax", "/tmp/ctl\x01x"}},
        NameCase{"CaretBeforeLowerCaseIsLiteral", "/tmp/x^y", {"/tmp/x^y"}},
        NameCase{"UnknownEscapeKept", "/tmp/\\q", {"/tmp/\\q"}},
        NameCase{"CutHexEscapeKept", "/tmp/\\x4", {"/tmp/\\x4"}},
        NameCase{"UnixSocketType", "/run/user/1000/bus type=STREAM", {"/run/user/1000/bus type=STREAM", "/run/user/1000/bus"}},
        NameCase{"UnixSocketTypeAndMore", "/tmp/s\\x20t type=SEQPACKET ->INO=7",
                 {"/tmp/s t type=SEQPACKET ->INO=7", "/tmp/s t"}},
        NameCase{"NoTypeWord", "/tmp/a type=stream", {"/tmp/a type=stream"}},
        NameCase{"EmptyType", "/tmp/a type=", {"/tmp/a type="}}),
    [](const auto& info) { return info.param.name; });

TEST(ProcessListReading, TrimsSpacesAndTabsKeepsOrderAndDuplicates) {
    // Unlike the `lsof` parser, this one accepts text on standard error. A blank name stays in the
    // list as an empty string.
    const auto executables = parseProcessList(answered(fixture("ps_comm.out"), "ps: ignored\n"));
    ASSERT_TRUE(executables.has_value());
    const std::vector<std::string> expected{"/sbin/launchd",
                                            "/usr/libexec/logd",
                                            "/Applications/Visual Studio Code.app/Contents/MacOS/Electron",
                                            "/usr/libexec/logd",
                                            "",
                                            "/usr/local/bin/node"};
    EXPECT_EQ(*executables, expected);
}

TEST(ProcessListReading, FailedOrEmptyAnswersGiveNothing) {
    for (const auto& result : {failedWith(1), answered(""),
                               InspectionCommandResult{.output = "/bin/x\n", .error = "", .exitCode = -1, .timedOut = true}}) {
        EXPECT_FALSE(parseProcessList(result).has_value()) << result.output;
        EXPECT_FALSE(parseProcessIds(result).has_value()) << result.output;
    }
}

TEST(ProcessIdReading, ReadsPaddedIdsAndRefusesAnythingElse) {
    EXPECT_EQ(parseProcessIds(answered("    1\n  234\n\n 5678\n")), (std::vector<int>{1, 234, 5678}));
    // One bad line refuses the whole list: `12` followed by `abc` gives nothing, not {12}. The
    // last number doesn't fit a 32-bit int.
    for (const std::string output : {"12\nabc\n", "12\n-3\n", "1 2\n", "99999999999999\n"}) {
        EXPECT_FALSE(parseProcessIds(answered(output)).has_value()) << output;
    }
}

TEST(DiskImageReading, ReadsImagesAndTheirMountPoints) {
    const auto images = parseDiskImageList(answered(fixture("hdiutil_info.plist")));
    ASSERT_TRUE(images.has_value());
    // An image without mount points keeps an empty list, and one without a path keeps its mount
    // point under an empty path.
    const std::vector<MountedImage> expected{
        {"/Images/Installer.dmg", {"/Volumes/Installer"}},
        {"/Images/Shadow Copy.sparseimage", {}},
        {"", {"/Volumes/A\xC3\xA7\xC3\xA3o"}},
    };
    EXPECT_EQ(*images, expected);
    // No images is a valid answer: an empty list, not an empty optional.
    EXPECT_EQ(parseDiskImageList(answered(fixture("hdiutil_no_images.plist"))), std::vector<MountedImage>{});
}

// Supplies the property list envelope, so that the cases below differ in their body alone.
std::string plistWith(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

class DiskImagesUnusable : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(DiskImagesUnusable, GivesNothing) { EXPECT_FALSE(parseDiskImageList(GetParam().result).has_value()); }

// `FailedStatus` and `TimedOut` reuse the fixture that parses fine above, so the status alone
// refuses them. In `ImageNotADictionary` a single string beside a dictionary is enough to reject
// the entire list.
INSTANTIATE_TEST_SUITE_P(
    Answers, DiskImagesUnusable,
    ::testing::Values(
        UnusableCase{"Truncated", answered(fixture("hdiutil_truncated.plist"))},
        UnusableCase{"NotAPropertyList", answered("hdiutil: info failed - no such thing\n")},
        UnusableCase{"Empty", answered("")},
        UnusableCase{"TopLevelArray", answered(plistWith("<array><dict/></array>"))},
        UnusableCase{"EmptyDictionary", answered(plistWith("<dict/>"))},
        UnusableCase{"ImagesMissing", answered(plistWith("<dict><key>framework</key><string>1</string></dict>"))},
        UnusableCase{"ImagesNotAList", answered(plistWith("<dict><key>images</key><string>none</string></dict>"))},
        UnusableCase{"ImageNotADictionary",
                     answered(plistWith("<dict><key>images</key><array><dict/><string>x</string></array></dict>"))},
        UnusableCase{"FailedStatus", {.output = fixture("hdiutil_info.plist"), .error = "", .exitCode = 1, .timedOut = false}},
        UnusableCase{"TimedOut", {.output = fixture("hdiutil_info.plist"), .error = "", .exitCode = -1, .timedOut = true}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tidvane
