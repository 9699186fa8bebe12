/*
 * Feeds recorded lsof, ps and disk image answers, or hand-made lists, to FileUsageSnapshot and
 * checks the reason and owner that blockerDetail gives for a path. parse receives raw tool
 * answers, while assemble receives facts already taken out of them. One table keeps the three
 * answers good and varies the running programs and the path, so each case reaches a single holding
 * rule or none. A second table spoils the answers, and then the first issue holds a path before
 * any rule is consulted. The remaining tests cover links, a blocking Info.plist, repeated paths
 * and the mapping from command names to shown owners.
 */
#include "inspection/file_usage_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <ostream>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using namespace std::string_literals;
using test::answered;
using test::fixture;

// The tests compare these texts whole, accents and full stop included, so rewording a reason in
// the snapshot code means changing it here as well. In the cases below, the mount, executable and
// updater reasons come without an owner and the others name one.
constexpr std::string_view openReason = "Arquivos abertos por um processo.";
constexpr std::string_view mountReason = "Imagem de disco ou volume montado.";
constexpr std::string_view executableReason = "Executável em uso.";
constexpr std::string_view toolCacheReason = "Ferramenta responsável está aberta; diagnóstico ou cache preservado.";
constexpr std::string_view supportReason = "Aplicativo responsável está aberto. Feche-o e analise novamente.";
// The owner given with this reason is "Node.js" even when the program that triggered it is the
// Android emulator, as the ExpoWithEmulator case shows.
constexpr std::string_view runnerReason = "Ferramenta de desenvolvimento ativa; cache preservado até nova verificação.";
constexpr std::string_view appCacheReason = "Aplicativo proprietário do cache está aberto.";
// Here the owner follows the program that matched: Xcode, the simulator or the Swift tool chain.
// With clang listed before Xcode, the owner is "Compilação Swift".
constexpr std::string_view xcodeReason = "Xcode, simulador iOS ou compilação Swift em execução.";
// Java and sdkmanager both lead to the owner "Android Studio", so the owner shown need not be the
// name of the running program.
constexpr std::string_view androidReason = "Ferramenta Android/Java em execução; cache preservado.";
constexpr std::string_view gradleReason = "Java/Gradle em execução.";
constexpr std::string_view updaterReason = "Atualizador de aplicativos ativo; cache preservado.";
constexpr std::string_view dockerReason = "Docker Desktop está aberto; instalador temporário preservado.";

// Builds the value a held path is expected to give, already wrapped in an optional so that it
// compares directly with blockerDetail, where std::nullopt means that nothing holds the path.
// Leaving out the owner is itself an expectation: a reason reported with some owner would then
// fail the comparison.
std::optional<BlockerDetail> held(std::string_view reason, std::optional<std::string> owner = std::nullopt) {
    return BlockerDetail{.reason = std::string(reason), .owner = std::move(owner)};
}

// Replaced by the folder that holds a real app bundle with an identifier.
constexpr std::string_view bundlesPlaceholder = "@BUNDLES@";
// An empty ps answer counts as an issue and would hold every path, so cases that need no
// particular program still list this one.
constexpr std::string_view idle = "/sbin/launchd\n";

// One row of the rule table. The name becomes part of the test's name, so it must be unique and
// made only of letters, digits and underscores.
struct RuleCase {
    std::string name;
    // One program path per line, each ended by a newline so that lists can be joined. The bundles
    // placeholder may stand in for the folder of the real bundles.
    std::string processes;  // as `ps -axo comm=` prints them
    std::string path;
    // std::nullopt states that the path is free, which is how the near misses are written.
    std::optional<BlockerDetail> expected;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const RuleCase& testCase, std::ostream* os) { *os << testCase.name; }
};
// Holds the bundles on disk that the identifier lookups need. It serves both TEST_P and TEST_F,
// and a TEST_F must not call GetParam, since it has no parameter.
class UsageRules : public ::testing::TestWithParam<RuleCase> {
protected:
    // GoogleTest runs this once per suite, and the instantiated table and the plain TEST_F form
    // separate suites, so the bundles are built anew for each of them.
    static void SetUpTestSuite() {
        bundles_ = std::make_unique<test::TempDir>();
        // The identifier is written in mixed case on purpose: the snapshot is expected to give
        // "com.example.app", which is also the spelling the cache folders in the table use.
        bundles_->writeFile("Example.app/Contents/Info.plist",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>com.Example.App</string></dict></plist>\n");
        // A readable property list without an identifier: a program running from this bundle must
        // add no identifier and raise no issue.
        bundles_->writeFile("Nameless.app/Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>\n");
    }
    static void TearDownTestSuite() { bundles_.reset(); }

    // The open files and disk images of the fixtures, with the case's processes.
    static FileUsageSnapshot snapshot(std::string processes) {
        // Replaces one placeholder per turn and searches again from the start, so a list may
        // contain several. It ends because the folder put in does not contain the placeholder
        // itself. With the bundles in /tmp/x, "@BUNDLES@/Example.app/Contents/MacOS/Example"
        // becomes "/tmp/x/Example.app/Contents/MacOS/Example".
        for (auto at = processes.find(bundlesPlaceholder); at != std::string::npos; at = processes.find(bundlesPlaceholder)) {
            processes.replace(at, bundlesPlaceholder.size(), bundles_->path());
        }
        // 314 is the pid of the read worker in the lsof fixture. Passing it as one of our own is
        // what leaves /Users/u/scanned free, while the process with a similar name, which is not
        // in the list, still holds its file.
        return FileUsageSnapshot::parse(answered(fixture("lsof_busy.out")), answered(processes),
                                        answered(fixture("hdiutil_info.plist")), {314});
    }

    // Static because GoogleTest makes a new fixture object for each test, while the bundles have
    // to last for the whole suite.
    static inline std::unique_ptr<test::TempDir> bundles_;
};

// Only the first rule that matches is reported. Java and the emulator together could each hold
// ~/.android/cache/x, and the expected answer is the emulator's tool cache reason, not the Android
// one.
TEST_P(UsageRules, GiveTheFirstRuleThatHoldsThePath) {
    const auto snapshot = UsageRules::snapshot(GetParam().processes);
    // Checked first and fatally: an issue holds every path with its own text, which would hide the
    // rule the case is about.
    ASSERT_TRUE(snapshot.issues.empty()) << snapshot.issues.front();
    EXPECT_EQ(snapshot.blockerDetail(GetParam().path), GetParam().expected);
}

// Four programs yield one identifier. The Agent helper lies inside Example.app and has no
// Info.plist of its own, Nameless has no identifier, and Missing is expected not to exist on the
// machine.
TEST_F(UsageRules, BundlesOfRunningExecutablesNameTheirApps) {
    const auto snapshot = UsageRules::snapshot("@BUNDLES@/Example.app/Contents/MacOS/Example\n"
                                               "@BUNDLES@/Example.app/Contents/Helpers/Agent.app/Contents/MacOS/Agent\n"
                                               "@BUNDLES@/Nameless.app/Contents/MacOS/Nameless\n"
                                               "/Applications/Missing.app/Contents/MacOS/Missing\n");
    EXPECT_EQ(snapshot.applicationIdentifiers, std::set<std::string>{"com.example.app"});
    // The property list carries no display name, so "Example" can only come from the bundle's
    // folder name without its ".app" ending.
    EXPECT_EQ(snapshot.applicationNames, (std::map<std::string, std::string>{{"com.example.app", "Example"}}));
}

// The program itself is called Electron, so the owner "Visual Studio Code" has to come from the
// bundle part of the path. That match respects case: the same path in lower case holds nothing.
const std::string vsCode = "/Applications/Visual Studio Code.app/Contents/MacOS/Electron\n";
// Alone, this program holds both ~/.android/cache and ~/.gradle/caches, each with its own reason
// and owner.
const std::string java = "/usr/lib/jvm/bin/java\n";
const std::string emulator = "/opt/android/emulator/qemu-system-aarch64\n";
const std::string autoupdate = "/Applications/Foo.app/Contents/Frameworks/Sparkle.framework/Autoupdate.app/Contents/MacOS/Autoupdate\n";
// Holds Caches/com.example.app and Caches/com.example.app.helper but not
// Caches/com.example.application: after the identifier, the folder name must end or go on with a
// dot.
const std::string exampleApp = "@BUNDLES@/Example.app/Contents/MacOS/Example\n";

// Most groups pair paths that are held with near misses. An open file holds itself and the folders
// above it: /srv/a/b/c holds /srv/a/b, but neither /srv/a/bc, which merely shares a prefix, nor
// /srv/a/b/c/d below it. A mount point works both ways, holding /Volumes above it and
// /Volumes/Installer/Install.pkg inside it. Paths are normalised before they are compared, so
// /srv//a/./x/../b/ is judged as /srv/a/b. A new case should come with the neighbour that must
// stay free.
INSTANTIATE_TEST_SUITE_P(
    Snapshots, UsageRules,
    ::testing::Values(
        // Open files.
        RuleCase{"OpenFileItself", std::string(idle), "/srv/a/b/c", held(openReason, "vim")},
        RuleCase{"FolderOfOpenFile", std::string(idle), "/srv/a/b", held(openReason, "vim")},
        RuleCase{"SiblingSharingAPrefix", std::string(idle), "/srv/a/bc", std::nullopt},
        RuleCase{"BelowAnOpenFile", std::string(idle), "/srv/a/b/c/d", std::nullopt},
        RuleCase{"Root", std::string(idle), "/", held(openReason, "launchd")},
        RuleCase{"CurrentFolderAboveDoesNotHoldWhatIsInside", std::string(idle), "/Users/u/Downloads/x", std::nullopt},
        RuleCase{"HelperShownAsItsApp", std::string(idle), "/Users/u/Library/Application Support/Google/Chrome/Default",
                 held(openReason, "Google Chrome")},
        RuleCase{"DockerBackend", std::string(idle), "/Users/u/Library/Containers/com.docker.docker", held(openReason, "Docker Desktop")},
        RuleCase{"Spotlight", std::string(idle), "/System/Volumes/Data/.Spotlight-V100", held(openReason, "Spotlight")},
        RuleCase{"AccentedName", std::string(idle), "/Users/u/caf\xC3\xA9", held(openReason, "python3")},
        RuleCase{"PathSpelledWithDotsAndSlashes", std::string(idle), "/srv//a/./x/../b/", held(openReason, "vim")},
        RuleCase{"OurWorkerIsSkippedByPid", std::string(idle), "/Users/u/scanned", std::nullopt},
        RuleCase{"LookalikeWorkerNameStillHolds", std::string(idle), "/Users/u/impostor/held.bin",
                 held(openReason, "TidvaneReadImpostor")},
        // Mounted images.
        RuleCase{"ImageFile", std::string(idle), "/Images/Installer.dmg", held(mountReason)},
        RuleCase{"FolderOfImage", std::string(idle), "/Images", held(mountReason)},
        RuleCase{"InsideMountPoint", std::string(idle), "/Volumes/Installer/Install.pkg", held(mountReason)},
        RuleCase{"ParentOfMountPoint", std::string(idle), "/Volumes", held(mountReason)},
        RuleCase{"MountPointOfImageWithoutPath", std::string(idle), "/Volumes/A\xC3\xA7\xC3\xA3o/x", held(mountReason)},
        RuleCase{"SiblingOfMountPoint", std::string(idle), "/Volumes/InstallerData", std::nullopt},
        // Running executables.
        RuleCase{"FolderOfRunningProgram", "/opt/tool/bin/server\n", "/opt/tool", held(executableReason)},
        RuleCase{"RunningProgramItself", "/opt/tool/bin/server\n", "/opt/tool/bin/server", held(executableReason)},
        RuleCase{"SiblingOfProgramFolder", "/opt/tool/bin/server\n", "/opt/toolbox", std::nullopt},
        // Tool caches.
        RuleCase{"ClaudeDebug", "/usr/local/bin/claude\n", "/Users/u/.claude/debug/x.txt", held(toolCacheReason, "Claude Code")},
        RuleCase{"ToolCacheIgnoresCase", "/opt/homebrew/bin/Codex\n", "/Users/u/.CODEX/log/x", held(toolCacheReason, "Codex")},
        RuleCase{"AndroidStudioFolder", "/Applications/Android Studio.app/Contents/MacOS/studio\n",
                 "/Users/u/Library/Caches/Google/AndroidStudio2024.1", held(toolCacheReason, "Android Studio")},
        RuleCase{"EmulatorCache", emulator, "/Users/u/.android/cache/x", held(toolCacheReason, "Emulador Android")},
        RuleCase{"ToolCacheWithoutItsTool", "/usr/bin/vim\n", "/Users/u/.claude/debug/x.txt", std::nullopt},
        // Application Support.
        RuleCase{"VsCodeCache", vsCode, "/Users/u/Library/Application Support/Code/Cache", held(supportReason, "Visual Studio Code")},
        RuleCase{"VsCodeInsiders", "/Applications/Visual Studio Code - Insiders.app/Contents/MacOS/Electron\n",
                 "/Users/u/Library/Application Support/Code - Insiders/x", held(supportReason, "Visual Studio Code - Insiders")},
        RuleCase{"ChromeProfile", "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome\n",
                 "/Users/u/Library/Application Support/Google/Chrome/Profile 1", held(supportReason, "Google Chrome")},
        RuleCase{"ApplicationFragmentIsCaseSensitive", "/applications/visual studio code.app/contents/macos/electron\n",
                 "/Users/u/Library/Application Support/Code/Cache", std::nullopt},
        // Package runners.
        RuleCase{"NpxWithNode", "/usr/local/bin/node\n", "/Users/u/.npm/_npx/123", held(runnerReason, "Node.js")},
        RuleCase{"ExpoWithEmulator", "/opt/sdk/emulator/qemu-system-x86_64\n", "/Users/u/.expo/cache", held(runnerReason, "Node.js")},
        RuleCase{"NodeLookalike", "/usr/local/bin/nodemon\n", "/Users/u/.npm/_npx/123", std::nullopt},
        // App caches.
        RuleCase{"AppCache", exampleApp, "/Users/u/Library/Caches/com.example.app", held(appCacheReason, "Example")},
        RuleCase{"AppHelperCache", exampleApp, "/Users/u/Library/Caches/com.example.app.helper/x", held(appCacheReason, "Example")},
        RuleCase{"SimilarIdentifier", exampleApp, "/Users/u/Library/Caches/com.example.application", std::nullopt},
        RuleCase{"CachesFolderItself", exampleApp, "/Users/u/Library/Caches", std::nullopt},
        // Xcode and the simulator.
        RuleCase{"XcodeDerivedData", "/Applications/Xcode.app/Contents/MacOS/Xcode\n",
                 "/Users/u/Library/Developer/Xcode/DerivedData/App", held(xcodeReason, "Xcode")},
        RuleCase{"SimulatorCaches",
                 "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app/Contents/MacOS/Simulator\n",
                 "/Users/u/Library/Developer/CoreSimulator/Caches/dyld", held(xcodeReason, "Simulador iOS")},
        RuleCase{"SwiftPackageBuild", "/usr/bin/swift-frontend\n", "/Users/u/proj/.swiftpm/cache", held(xcodeReason, "Compilação Swift")},
        RuleCase{"LldbRpcServer", "/Library/Developer/LLDB.framework/Resources/lldb-rpc-server\n",
                 "/Users/u/Library/Developer/XCPGDevices/x", held(xcodeReason, "Compilação Swift")},
        RuleCase{"FirstMatchingProgramNamesTheOwner", "/usr/bin/clang\n/Applications/Xcode.app/Contents/MacOS/Xcode\n",
                 "/Users/u/Library/Developer/Xcode/Archives", held(xcodeReason, "Compilação Swift")},
        RuleCase{"XcodeDataWithoutXcode", "/usr/bin/vim\n", "/Users/u/Library/Developer/Xcode/DerivedData", std::nullopt},
        // Android.
        RuleCase{"JavaKeepsAndroidCache", java, "/Users/u/.android/cache/x", held(androidReason, "Android Studio")},
        RuleCase{"SdkManagerKeepsAndroidCache", "/opt/android/cmdline-tools/bin/sdkmanager\n", "/Users/u/.android/cache",
                 held(androidReason, "Android Studio")},
        RuleCase{"EmulatorRuleComesFirst", java + emulator, "/Users/u/.android/cache/x", held(toolCacheReason, "Emulador Android")},
        // Gradle.
        RuleCase{"GradleWithJava", java, "/Users/u/.gradle/caches/x", held(gradleReason, "Java / Gradle")},
        RuleCase{"GradleByName", "/opt/GradleWrapper/bin/daemon\n", "/Users/u/.gradle/wrapper", held(gradleReason, "Java / Gradle")},
        // Updaters.
        RuleCase{"SparkleCache", autoupdate, "/Users/u/Library/Caches/org.sparkle-project.Sparkle/x", held(updaterReason)},
        RuleCase{"ShipItCache", "/Applications/Codex.app/Contents/Frameworks/Squirrel.framework/Resources/ShipIt\n",
                 "/Users/u/Library/Caches/com.openai.codex.ShipIt", held(updaterReason)},
        RuleCase{"CodexBarCache", autoupdate, "/Users/u/Library/Caches/com.steipete.codexbar/x", held(updaterReason)},
        RuleCase{"UpdaterCacheWithoutUpdater", std::string(idle), "/Users/u/Library/Caches/org.sparkle-project.Sparkle", std::nullopt},
        // Docker Desktop installers.
        RuleCase{"DockerInstaller", "/Applications/Docker.app/Contents/MacOS/com.docker.backend\n",
                 "/Users/u/Library/Caches/com.docker.install/x", held(dockerReason, "Docker Desktop")},
        RuleCase{"DockerInstallerWithoutDocker", std::string(idle), "/Users/u/Library/Caches/com.docker.install/x", std::nullopt},
        // Nothing holds it.
        RuleCase{"UnusedPath", vsCode + java, "/Users/u/Documents/report.pdf", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Three tool answers and the issues they must produce, in the order files, processes, mounts. The
// list of issues must not be empty, because the test reads its first element.
struct IssueCase {
    std::string name;
    InspectionCommandResult files;
    InspectionCommandResult processes;
    InspectionCommandResult mounts;
    std::vector<std::string_view> issues;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const IssueCase& testCase, std::ostream* os) { *os << testCase.name; }
};
class UsageIssues : public ::testing::TestWithParam<IssueCase> {};

// Whatever failed, every path is held by the first issue, with no owner.
TEST_P(UsageIssues, AreListedInToolOrderAndHoldEveryPath) {
    const auto& issue = GetParam();
    const auto snapshot = FileUsageSnapshot::parse(issue.files, issue.processes, issue.mounts);
    EXPECT_EQ(snapshot.issues, std::vector<std::string>(issue.issues.begin(), issue.issues.end()));
    // vim holds /srv/a/b/c in the good lsof answer. When only ps or the image list fails, that
    // path must still report the issue and not vim, so an issue outranks a rule that would match.
    for (const std::string path : {"/nowhere/at/all", "/", "/srv/a/b/c"}) {
        EXPECT_EQ(snapshot.blockerDetail(path), held(issue.issues.front())) << path;
    }
}

// These answers are built while the program's globals are initialised, before a test runs. They
// must stay above the table and the tests that use them.
const InspectionCommandResult goodFiles = answered(fixture("lsof_busy.out"));
const InspectionCommandResult goodProcesses = answered("/sbin/launchd\n");
const InspectionCommandResult goodMounts = answered(fixture("hdiutil_info.plist"));
// Has no error text, so the timeout flag and the exit code are all that mark it as failed.
const InspectionCommandResult cutShort{.output = "", .error = "", .exitCode = -1, .timedOut = true};
// Carries a message of its own, yet the snapshot is expected to list its fixed issue texts and not
// this one.
const InspectionCommandResult paused{.output = "", .error = "Análise pausada.", .exitCode = -1, .timedOut = true};

// Each kind of failure is enough by itself. Text on stderr spoils an lsof answer whose output is
// complete, exit code 1 spoils a ps answer that did print a program, and empty output from either
// tool is an issue too. When several answers fail, each adds its issue, and the first one is what
// a path reports.
INSTANTIATE_TEST_SUITE_P(
    Failures, UsageIssues,
    ::testing::Values(
        IssueCase{"LsofWarned", answered(goodFiles.output, "lsof: WARNING\n"), goodProcesses, goodMounts,
                  {FileUsageSnapshot::openFilesIssue}},
        IssueCase{"LsofPrintedNothing", answered(""), goodProcesses, goodMounts, {FileUsageSnapshot::openFilesIssue}},
        IssueCase{"PsFailed", goodFiles, {.output = "/bin/x\n", .error = "", .exitCode = 1, .timedOut = false}, goodMounts,
                  {FileUsageSnapshot::processesIssue}},
        IssueCase{"PsTimedOut", goodFiles, cutShort, goodMounts, {FileUsageSnapshot::processesIssue}},
        IssueCase{"DiskImagesUnreadable", goodFiles, goodProcesses, answered(fixture("hdiutil_truncated.plist")),
                  {FileUsageSnapshot::mountsIssue}},
        IssueCase{"AllStopped", paused, paused, paused,
                  {FileUsageSnapshot::openFilesIssue, FileUsageSnapshot::processesIssue, FileUsageSnapshot::mountsIssue}},
        IssueCase{"ProcessesAndImages", goodFiles, answered(""), cutShort,
                  {FileUsageSnapshot::processesIssue, FileUsageSnapshot::mountsIssue}}),
    [](const auto& info) { return info.param.name; });

// Unlike lsof and ps, for which printing nothing is an issue, an image list that can be read and
// names no image is a normal answer.
TEST(UsageSnapshot, EmptyImageListIsNoIssue) {
    const auto snapshot = FileUsageSnapshot::parse(goodFiles, goodProcesses, answered(fixture("hdiutil_no_images.plist")));
    EXPECT_TRUE(snapshot.issues.empty());
    EXPECT_TRUE(snapshot.mountedPaths.empty());
}

// Any user can start a program from a folder named like an app bundle and put
// a FIFO where its Info.plist would be; reading it must not stall the capture.
TEST(UsageSnapshot, BundleWhoseInfoPlistIsAFifoDoesNotHang) {
    using namespace std::chrono_literals;
    test::TempDir temp;
    temp.makeDir("Trap.app/Contents");
    const std::string fifo = temp / "Trap.app/Contents/Info.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Opening a FIFO for reading normally waits for a writer, so the work runs on another thread
    // and this one can give up after ten seconds. The lambda borrows temp, which is declared
    // earlier and so outlives the future.
    auto assembled = std::async(std::launch::async, [&] {
        // An empty list of open files is accepted here as an answer that was read, whereas parse
        // reports empty lsof output as an issue.
        return FileUsageSnapshot::assemble(std::vector<OpenFile>{},
                                           std::vector<std::string>{temp / "Trap.app/Contents/MacOS/Trap"},
                                           std::vector<MountedImage>{});
    });
    // The future's destructor waits for the task, so returning while the reader is stuck would
    // hang the test. The writer below is closed before that destructor runs, which frees the
    // reader first.
    if (assembled.wait_for(10s) != std::future_status::ready) {
        // Lets the stalled reader see the end of the FIFO so the test can end.
        const platform::UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
        FAIL() << "reading the bundle's Info.plist blocked";
    }
    const auto snapshot = assembled.get();
    // A bundle that cannot be read this way costs only its identifier: the capture goes on and no
    // check counts as failed.
    EXPECT_TRUE(snapshot.issues.empty());
    EXPECT_TRUE(snapshot.applicationIdentifiers.empty());
}

// Links are resolved on both sides, for the path being asked about and for the path a process
// holds. Without either half, a file in use could look free when reached by its other name.
TEST(UsageSnapshot, PathsAreJudgedByWhereTheirLinksLead) {
    test::TempDir temp;
    const std::string file = temp.writeFile("real/held.txt", "x");
    ASSERT_EQ(::symlink((temp / "real").c_str(), (temp / "link").c_str()), 0);

    // The process holds the real path and the question comes through the link. /bin/sh lies
    // outside the temporary folder, so the running program rule cannot be what holds these paths.
    const auto heldThroughTarget = FileUsageSnapshot::assemble(std::vector<OpenFile>{{file, "vim"}}, std::vector<std::string>{"/bin/sh"},
                                                               std::vector<MountedImage>{});
    EXPECT_EQ(heldThroughTarget.blockerDetail(temp / "link/held.txt"), held(openReason, "vim"));
    EXPECT_EQ(heldThroughTarget.blockerDetail(temp / "link"), held(openReason, "vim"));

    const auto heldThroughLink = FileUsageSnapshot::assemble(std::vector<OpenFile>{{temp / "link/held.txt", "vim"}},
                                                             std::vector<std::string>{"/bin/sh"}, std::vector<MountedImage>{});
    // The stored path is the resolved one. This equality relies on the temporary folder's own path
    // containing no links.
    EXPECT_EQ(heldThroughLink.openPaths, std::set<std::string>{file});
    EXPECT_EQ(heldThroughLink.blockerDetail(temp / "real"), held(openReason, "vim"));
}

// Fills the raw list by hand, without parse or assemble, so the resolved list stays empty.
// blockerDetail must then work from the raw paths and not conclude that no program runs.
TEST(UsageSnapshot, ExecutablesAreResolvedWhenOnlyTheRawListIsFilled) {
    FileUsageSnapshot snapshot;
    snapshot.executablePaths = {"/opt/tool/bin/server"};
    EXPECT_EQ(snapshot.blockerDetail("/opt/tool"), held(executableReason));
    EXPECT_EQ(snapshot.blockerDetail("/opt/other"), std::nullopt);
}

TEST(UsageSnapshot, ParseKeepsTheLastOwnerOfAPathAndDistinctCanonicalExecutables) {
    // In lsof's field output p starts a process, c gives its command and n a file name, each ended
    // by a NUL. The s suffix is essential: without it the string would stop at the first NUL,
    // after "p1". A digit must not directly follow \0, as it would be read as part of the escape.
    const std::string files = "p1\0cfirst\0\nn/srv/shared\0\np2\0csecond\0\nn/srv/shared\0\n"s;
    const auto snapshot = FileUsageSnapshot::parse(answered(files), answered("/srv/x/../bin/a\n/srv/bin/a\n/srv/bin/b\n"),
                                                   answered(fixture("hdiutil_no_images.plist")));
    // Both processes hold /srv/shared, and the later one in the answer, "second", replaces "first"
    // as its owner.
    EXPECT_EQ(snapshot.openOwners, (std::map<std::string, std::string>{{"/srv/shared", "second"}}));
    // The raw list keeps the spelling and order that ps gave. Only the resolved list merges
    // /srv/x/../bin/a with /srv/bin/a, which turns three entries into two.
    EXPECT_EQ(snapshot.executablePaths, (std::vector<std::string>{"/srv/x/../bin/a", "/srv/bin/a", "/srv/bin/b"}));
    auto resolved = snapshot.resolvedExecutablePaths;
    // Sorted before comparing, so the test does not depend on the order of the resolved list.
    std::sort(resolved.begin(), resolved.end());
    EXPECT_EQ(resolved, (std::vector<std::string>{"/srv/bin/a", "/srv/bin/b"}));
}

// lsof names a Unix socket by its path followed by its type; a program
// listening there holds the socket file and every folder above it.
TEST(UsageSnapshot, AListeningUnixSocketHoldsItsPath) {
    const std::string files = "p7\0cgpg-agent\0\nn/run/user/1000/gnupg/S.gpg-agent type=STREAM\0\n"s;
    const auto snapshot = FileUsageSnapshot::parse(answered(files), answered("/usr/bin/gpg-agent\n"),
                                                   answered(fixture("hdiutil_no_images.plist")));
    // The path is asked for without " type=STREAM", so that ending must have been cut off before
    // the path was stored. Otherwise the socket file itself would seem free.
    EXPECT_EQ(snapshot.blockerDetail("/run/user/1000/gnupg/S.gpg-agent"), held(openReason, "gpg-agent"));
    EXPECT_EQ(snapshot.blockerDetail("/run/user/1000/gnupg"), held(openReason, "gpg-agent"));
    EXPECT_EQ(snapshot.blockerDetail("/run/user/1000/other"), std::nullopt);
}

// A command name as lsof prints it, and the name a person should see in its place.
struct OwnerCase {
    std::string command;
    std::string shown;
    // Names the case in test listings instead of dumping its bytes.
    friend void PrintTo(const OwnerCase& testCase, std::ostream* os) { *os << testCase.command; }
};
class OwnerNames : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerNames, ShowTheAppBehindTheCommand) { EXPECT_EQ(FileUsageSnapshot::ownerName(GetParam().command), GetParam().shown); }

// The first command holds lsof's escapes as literal text: \x20 becomes a space and the Helper
// ending is dropped, giving "Google Chrome". Known names are translated, and names outside the
// mapping come back unchanged: Docker becomes "Docker Desktop" while dockerd stays as it is. An
// empty command stays empty.
INSTANTIATE_TEST_SUITE_P(Commands, OwnerNames,
                         ::testing::Values(OwnerCase{"Google\\x20Chrome\\x20Helper", "Google Chrome"},
                                           OwnerCase{"Code Helper (Renderer)", "Code"},
                                           OwnerCase{"com.docker.backend", "Docker Desktop"},
                                           OwnerCase{"Docker", "Docker Desktop"},
                                           OwnerCase{"mds_stores", "Spotlight"},
                                           OwnerCase{"mdworker_shared", "Spotlight"},
                                           OwnerCase{"swift-frontend", "Compilação Swift"},
                                           OwnerCase{"qemu-system-aarch64", "Emulador Android"},
                                           OwnerCase{"node", "Node.js"},
                                           OwnerCase{"Electron", "App Electron"},
                                           OwnerCase{"SourceKitService", "Xcode"},
                                           OwnerCase{"ShipIt", "Atualizador de apps"},
                                           OwnerCase{"dockerd", "dockerd"},
                                           OwnerCase{"vim", "vim"},
                                           OwnerCase{"", ""}));

// The names are bare program names, not paths. A match holds back Xcode's folders, so both lists
// matter: a name lost from the first would free data in use, and a looser match would hold it for
// unrelated programs.
TEST(XcodeActivity, KnowsTheToolChainByExactName) {
    for (const char* name : {"Xcode", "SWBBuildService", "XCBBuildService", "xcodebuild", "swift-frontend", "swift-build",
                             "swift-driver", "swift-test", "swiftc", "clang", "sourcekit-lsp", "SourceKitService",
                             "launchd_sim", "lldb", "debugserver", "ibtoold", "XCPreviewAgent", "xctest",
                             "lldb-rpc-server"}) {
        EXPECT_TRUE(FileUsageSnapshot::isXcodeActivity(name)) << name;
    }
    // Near misses that a prefix or case-insensitive comparison would let through: clang++ starts
    // with clang, lldb-server with lldb, and xcode differs from Xcode only in case.
    for (const char* name : {"xcode", "clang++", "swift", "Xcode Helper", "", "lldb-server"}) {
        EXPECT_FALSE(FileUsageSnapshot::isXcodeActivity(name)) << name;
    }
}

}  // namespace
}  // namespace tidvane
