// The developer screen's direct removals over a generated home: what each
// outcome records, what stays on disk, when nothing at all happens, and the
// fresh analysis that follows. The simulator tool is a recorded stand-in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoroTask>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>

#include "model/formatting.h"
#include "platform/file_url.h"
#include "platform/system_tools.h"
#include "services/support/fake_engine.h"
#include "services/support/review_home.h"
#include "support/du_bytes.h"
#include "support/fake_tool.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

// Runs the scanner service's direct removals (simulators through a command, emulator snapshots and
// the Claude VM folder on disk) and compares the stored activity, status message and busy signals
// with written-out values. The fixture puts a fake analysis engine and a recording command runner
// into the shared context. A test then arranges files, process usage and the tool's answer, builds
// a service with makeService() and waits for the removal coroutine. Fixture state outlives a
// single service, so the table-driven loops clear files, usage and stored activities between
// cases, or count tool calls and analyses from a baseline.
constexpr const char* kUdid = "6F1D2C3B-4A59-4E8F-9B7A-0C1D2E3F4A5B";
// These user-facing texts are repeated here instead of being read from the service, so a changed
// wording shows up as a failing test.
constexpr const char* kUnavailableOK = "Removidos com xcrun simctl delete unavailable.";
// A fallback text is expected only when the command fails and leaves its error text empty;
// otherwise the error text itself becomes the message.
constexpr const char* kUnavailableFallback = "Falha ao executar xcrun simctl.";
constexpr const char* kOneOK = "Simulador removido via xcrun simctl.";
constexpr const char* kOneFallback = "Não foi possível apagar (verifique se está desligado).";
constexpr const char* kSnapshotsOK =
    "Snapshots removidos. O emulador manterá seus apps e fará cold boot na próxima vez.";
constexpr const char* kClaudeOK =
    "VM do Claude Desktop removida. O Claude baixará novamente se você usar recursos de VM/Computer Use.";

// One recorded run of the command runner. The arguments stay a list, so a test can tell one
// argument from two that were joined or split; seconds is the time limit the service asked for.
struct ToolCall {
    std::string executable;
    std::vector<std::string> arguments;
    double seconds = 0;
};

class DirectRemovalsTest : public test::ReviewHomeTest {
protected:
    // The context has to be filled in before makeService() is called. The runner captures the
    // fixture and reads toolAnswer at the moment of the call, so a test can change the answer
    // between removals without replacing the runner.
    DirectRemovalsTest() {
        context.analysisEngine = engine.engine();
        context.runTool = [this](const std::string& executable, const std::vector<std::string>& arguments,
                                 double seconds) {
            // The lock lets the runner be called from a thread other than the test's. Tests assign
            // toolAnswer without taking it, so change the answer only while no removal is running.
            std::lock_guard lock(mutex_);
            calls_.push_back({executable, arguments, seconds});
            return toolAnswer;
        };
    }

    // Returns a copy made under the lock, so the caller can go through it freely; calls made later
    // do not appear in it.
    std::vector<ToolCall> toolCalls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // A virtual device as the emulator tools leave it, with saved snapshots.
    std::string makeDevice() {
        // The service recognises a virtual device by this file: the snapshot test deletes it in
        // one case and expects the removal to be refused.
        homeFile(".android/avd/Pixel_7.avd/config.ini", "hw.device.name=pixel_7\n");
        homeFile(".android/avd/Pixel_7.avd/userdata-qemu.img", "apps and data");
        // The 200,000 bytes put the folder's du count well above that of bare folders, so a
        // freed-bytes figure that missed the file would not match.
        homeFile(".android/avd/Pixel_7.avd/snapshots/default_boot/ram.bin", std::string(200'000, 'r'));
        homeFile(".android/avd/Pixel_7.ini", "path=...\n");
        return home(".android/avd/Pixel_7.avd");
    }

    // Returns vm_bundles, the folder that is removed and whose path becomes the row's id, not the
    // bundle inside it. config.json is written next to it to show later that the removal leaves
    // its neighbours alone.
    std::string makeClaudeVM() {
        homeFile("Library/Application Support/Claude/vm_bundles/claudevm.bundle/rootfs.img", "disk");
        homeFile("Library/Application Support/Claude/config.json", "{}");
        return home("Library/Application Support/Claude/vm_bundles");
    }

    // What the service recorded and published after one action.
    void expectRecorded(const DiskScannerService& service, const CleanupActivity& expected,
                        std::size_t analysesBefore = 0) {
        // Guards the front() call below, which is undefined on an empty list. In a helper an
        // ASSERT only leaves the helper, so the calling test carries on after the failure.
        ASSERT_FALSE(service.cleanupActivities().empty());
        // The newest activity comes first, so front() is the one just recorded even when older
        // ones are stored.
        const CleanupActivity& activity = service.cleanupActivities().front();
        EXPECT_EQ(activity.title, expected.title);
        EXPECT_EQ(activity.destination, expected.destination);
        EXPECT_EQ(activity.note, expected.note);
        EXPECT_EQ(activity.rows, expected.rows);
        // Compared for equality, so the activity must carry the fixture's fixed time and not a
        // reading of the real clock.
        EXPECT_EQ(activity.date, now);
        EXPECT_FALSE(activity.restoredAt);
        // The status line repeats the first row's message. The expected activity therefore needs
        // at least one row, or at(0) throws.
        EXPECT_EQ(service.lastStatusMessage(), expected.rows.at(0).message);
        EXPECT_FALSE(service.isCleaningJunk());
        EXPECT_EQ(service.cleanupProgress(), "");
        // A fresh analysis follows every recorded outcome, success or not.
        EXPECT_EQ(engine.runs().size(), analysesBefore + 1);
        EXPECT_TRUE(service.lastScanDate());
    }

    // The context in the base class keeps references into this engine and this fixture, and
    // derived members are destroyed before the base. Services must be gone by then, which holds
    // while they are locals of a test body.
    test::FakeEngine engine;
    // Success by default, so tests that are not about the tool's outcome get a recorded removal
    // without setting anything.
    InspectionCommandResult toolAnswer{.output = "", .error = "", .exitCode = 0, .timedOut = false};

private:
    std::mutex mutex_;
    std::vector<ToolCall> calls_;
};

// Pairs one simulator removal with what it should send to the tool and record afterwards, so the
// same set of answers can be run against each removal.
struct SimulatorAction {
    const char* name;
    std::function<QCoro::Task<>(DiskScannerService&)> run;
    std::vector<std::string> arguments;
    double seconds;
    CleanupActivity recorded;  // its row's success and message come from the answer
    std::string successText;
    std::string fallbackText;
    std::string progress;
};

// The two entries differ in how the row is identified: removing one simulator uses its UDID both
// as the third argument and as the row's id, while the bulk removal has a fixed id because it
// names no single device.
std::vector<SimulatorAction> simulatorActions() {
    return {
        {"unavailable simulators",
         [](DiskScannerService& service) { return service.deleteUnavailableSimulators(); },
         {"simctl", "delete", "unavailable"},
         60,
         {.title = "Simuladores iOS indisponíveis",
          .destination = "xcrun simctl",
          .rows = {{.id = "simctl-unavailable", .title = "Simuladores iOS indisponíveis"}},
          .note = "Remoção nativa pelo CoreSimulator."},
         kUnavailableOK,
         kUnavailableFallback,
         "Removendo simuladores iOS indisponíveis via xcrun simctl..."},
        {"one simulator",
         [](DiskScannerService& service) { return service.deleteIOSSimulator(kUdid, "iPhone 15"); },
         {"simctl", "delete", kUdid},
         45,
         {.title = "Simulador iOS · iPhone 15",
          .destination = "xcrun simctl",
          .rows = {{.id = kUdid, .title = "Simulador iOS · iPhone 15"}},
          .note = "Remoção nativa pelo CoreSimulator."},
         kOneOK,
         kOneFallback,
         "Apagando simulador iPhone 15..."},
    };
}

// Only a command that ended by itself with status 0 counts; a time-out or a
// failure is recorded as failed whatever the tool printed.
TEST_F(DirectRemovalsTest, SimulatorCommandsSucceedOnlyWhenTheyEndByThemselvesWithStatusZero) {
    // Exit status and time-out are set separately, because a run that was cut short can still
    // carry status 0.
    struct Answer {
        const char* situation;
        InspectionCommandResult result;
        bool success;
        std::optional<std::string> message;  // none: the action's own success or fallback text
    };
    // The message follows the error text, never the normal output. With status 1, output
    // "Deleted.\n" and no error text, the row fails with the fallback; with status 149 the error
    // text is expected unchanged, its trailing newline included.
    const Answer answers[] = {
        {"status 0", {.output = "", .error = "", .exitCode = 0, .timedOut = false}, true, std::nullopt},
        {"status 0 after the time limit, with output",
         {.output = "Deleted.\n", .error = "", .exitCode = 0, .timedOut = true},
         false,
         std::nullopt},
        {"cut short with the runner's text",
         {.output = "", .error = "Tempo limite excedido.", .exitCode = 0, .timedOut = true},
         false,
         "Tempo limite excedido."},
        {"failed with its own error output",
         {.output = "",
          .error = "Invalid device state: Booted\n",
          .exitCode = 149,
          .timedOut = false},
         false,
         "Invalid device state: Booted\n"},
        {"failed silently though it printed something",
         {.output = "Deleted.\n", .error = "", .exitCode = 1, .timedOut = false},
         false,
         std::nullopt},
    };
    for (const auto& action : simulatorActions()) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(action.name) + ": " + answer.situation);
            toolAnswer = answer.result;
            // The call list and the engine live as long as the test, which makes 2 x 5 = 10 runs.
            // In the third run callsBefore is 2 and the list must then hold exactly 3, hence
            // baselines instead of fixed counts.
            const auto callsBefore = toolCalls().size();
            const auto analysesBefore = engine.runs().size();
            auto service = makeService();
            std::vector<std::string> progress;
            std::vector<bool> cleaning;
            // Connected before the action starts, because the progress text is cleared again at
            // the end; reading it afterwards would show only the empty string and not the text in
            // between.
            QObject::connect(service.get(), &DiskScannerService::cleanupProgressChanged,
                             [&] { progress.push_back(service->cleanupProgress()); });
            QObject::connect(service.get(), &DiskScannerService::isCleaningJunkChanged,
                             [&] { cleaning.push_back(service->isCleaningJunk()); });

            QCoro::waitFor(action.run(*service));

            const auto calls = toolCalls();
            ASSERT_EQ(calls.size(), callsBefore + 1);
            EXPECT_EQ(calls.back().executable, platform::SystemTools::current().xcrun);
            EXPECT_EQ(calls.back().arguments, action.arguments);
            EXPECT_EQ(calls.back().seconds, action.seconds);
            // Works on a copy of the table's activity, since success and message depend on the
            // answer and must not leak into the next one.
            CleanupActivity expected = action.recorded;
            expected.rows[0].success = answer.success;
            expected.rows[0].message =
                answer.message.value_or(answer.success ? action.successText : action.fallbackText);
            expectRecorded(*service, expected, analysesBefore);
            // The exact lists also rule out extra signals: one progress text and its clearing, and
            // the cleaning flag raised once and lowered once.
            EXPECT_EQ(progress, (std::vector<std::string>{action.progress, ""}));
            EXPECT_EQ(cleaning, (std::vector<bool>{true, false}));
        }
    }
}

// The real process road: the tool runs by its path with its arguments, and
// its error output becomes the row's message.
TEST_F(DirectRemovalsTest, TheSimulatorToolRunsByItsPathWithTheUdidAsOneArgument) {
    test::TempDir tools;
    test::FakeToolBehaviour refusal;
    // Only the exact argument list gets status 149 and the error text. Any other call, such as one
    // with the UDID split or missing, ends with status 97 and no such text, so the row's message
    // would differ.
    refusal.exitCode = 149;
    refusal.stderrText = "Unable to delete a device in state Booted";
    test::FakeToolBehaviour unexpected;
    unexpected.exitCode = 97;
    const std::string xcrun =
        test::writeRoutedFakeTool(tools.path(), "xcrun", {{{"simctl", "delete", kUdid}, refusal}}, unexpected);
    // The tool table is shared by the whole process, so the original is kept to be put back after
    // the run.
    const platform::SystemTools saved = platform::SystemTools::current();
    platform::SystemTools table = saved;
    table.xcrun = xcrun;
    platform::SystemTools::setCurrent(table);
    context.runTool = {};  // the service's own runner
    auto service = makeService();

    QCoro::waitFor(service->deleteIOSSimulator(kUdid, "iPhone 15"));
    // Restored before the first check, because a failed ASSERT returns at once and would leave
    // later tests pointing at a tool in a deleted temporary folder.
    platform::SystemTools::setCurrent(saved);

    EXPECT_EQ(test::readFakeToolCalls(xcrun), (std::vector<std::vector<std::string>>{{"simctl", "delete", kUdid}}));
    ASSERT_EQ(service->cleanupActivities().size(), 1U);
    EXPECT_EQ(service->cleanupActivities()[0].rows,
              (std::vector<CleanupResultRow>{{.id = kUdid,
                                              .title = "Simulador iOS · iPhone 15",
                                              .success = false,
                                              .message = "Unable to delete a device in state Booted"}}));
}

// The four identifiers go through one service and the checks follow the loop, so a single one that
// got through would fail them. The last is a valid UUID without its final group, which shows that
// a matching beginning is not enough.
TEST_F(DirectRemovalsTest, AnIdentifierThatIsNoUuidNeverReachesTheTool) {
    auto service = makeService();
    QSignalSpy cleaning(service.get(), &DiskScannerService::isCleaningJunkChanged);
    // "unavailable" would delete every unavailable simulator; "--set" is an option.
    for (const char* udid : {"unavailable", "--set", "", "6F1D2C3B-4A59-4E8F-9B7A"}) {
        SCOPED_TRACE(udid);
        QCoro::waitFor(service->deleteIOSSimulator(udid, "iPhone"));
    }
    EXPECT_TRUE(toolCalls().empty());
    EXPECT_EQ(cleaning.count(), 0);
    EXPECT_TRUE(service->cleanupActivities().empty());
    // The refusal is silent: no status message is set, and no activity or analysis follows.
    EXPECT_FALSE(service->lastStatusMessage());
    EXPECT_TRUE(engine.runs().empty());
}

// Like every removal, a direct one waits for an analysis, a preparation, a
// cleanup and an undo, the undo included; it then does nothing at all.
TEST_F(DirectRemovalsTest, EveryDirectRemovalIsDroppedWhileTheServiceIsBusy) {
    const std::string device = makeDevice();
    const std::string vm = makeClaudeVM();
    struct Action {
        const char* name;
        std::function<QCoro::Task<>(DiskScannerService&)> run;
    };
    const Action actions[] = {
        {"unavailable simulators", [](DiskScannerService& s) { return s.deleteUnavailableSimulators(); }},
        {"one simulator", [](DiskScannerService& s) { return s.deleteIOSSimulator(kUdid, "iPhone 15"); }},
        {"snapshots", [&](DiskScannerService& s) { return s.cleanAndroidAVDSnapshots(device, "Pixel 7"); }},
        {"claude vm", [](DiskScannerService& s) { return s.deleteClaudeDesktopVM(); }},
    };
    // Each state is switched on through the service's own setter, held as a member pointer so one
    // loop can go through the three flags.
    struct Busy {
        const char* name;
        void (DiskScannerService::*set)(bool);
    };
    const Busy busyStates[] = {
        {"analysis or preparation", &DiskScannerService::setIsScanningJunk},
        {"cleanup", &DiskScannerService::setIsCleaningJunk},
        {"undo", &DiskScannerService::setIsRestoring},
    };
    for (const auto& action : actions) {
        for (const auto& busy : busyStates) {
            SCOPED_TRACE(std::string(action.name) + " during " + busy.name);
            // A new service for each of the 4 x 3 = 12 combinations, so that only the flag under
            // test is on.
            auto service = makeService();
            (service.get()->*busy.set)(true);
            // Taken after the flag is set. Equality afterwards shows both that the dropped removal
            // did not raise a flag of its own and that it did not clear the one belonging to the
            // other work.
            const BusyFlags flags = service->busyFlags();
            QSignalSpy progress(service.get(), &DiskScannerService::cleanupProgressChanged);

            QCoro::waitFor(action.run(*service));

            EXPECT_EQ(service->busyFlags(), flags);
            EXPECT_EQ(progress.count(), 0);
            EXPECT_TRUE(service->cleanupActivities().empty());
            EXPECT_FALSE(service->lastStatusMessage());
        }
    }
    // Tool calls, analyses and files belong to the fixture, so checking them once after the loops
    // covers the 12 combinations together.
    EXPECT_TRUE(toolCalls().empty());
    EXPECT_TRUE(engine.runs().empty());
    EXPECT_TRUE(fs::exists(device + "/snapshots/default_boot/ram.bin"));
    EXPECT_TRUE(fs::exists(vm + "/claudevm.bundle/rootfs.img"));
}

TEST_F(DirectRemovalsTest, SnapshotsGoOnlyWhenNothingUsesTheDeviceAndTheRestOfItStays) {
    // Holds the parts that are the same for success and refusal. The row is added in the loop
    // because its id contains the device path and its freed bytes come from a measurement.
    const CleanupActivity recorded{.title = "Snapshots Android · Pixel 7",
                                   .destination = "Exclusão direta de snapshots",
                                   .note = "Os dados e apps do AVD foram preservados."};
    struct Case {
        const char* situation;
        std::function<void(const std::string& device)> arrange;
        bool removed;
        std::string message;  // a prefix for failures that name a path
    };
    const Case cases[] = {
        {"nothing runs", [](const std::string&) {}, true, kSnapshotsOK},
        {"an emulator runs",
         [&](const std::string&) { usage.executablePaths = {"/opt/android/emulator/qemu/qemu-system-x86_64"}; },
         false, "Feche o emulador Android antes de limpar os snapshots."},
        {"a process holds a file of the device",
         [&](const std::string& device) { usage.openPaths = {device + "/userdata-qemu.img"}; },
         false, "Arquivos abertos por um processo."},
        {"what is running could not be read",
         [&](const std::string&) { usage.issues = {std::string(FileUsageSnapshot::processesIssue)}; },
         false, std::string(FileUsageSnapshot::processesIssue)},
        {"the snapshots folder is a link to another place",
         [&](const std::string& device) {
             // The real folder has to go before a link can take its name. The link's target gets a
             // file of its own, which must survive: deleting through the link would destroy data
             // outside the device.
             fs::remove_all(device + "/snapshots");
             fs::create_symlink(files_.makeDir("elsewhere"), device + "/snapshots");
             files_.writeFile("elsewhere/keep.bin", "keep");
         },
         false, "Pasta de snapshots não reconhecida; nada foi apagado: "},
        {"the folder is not a virtual device",
         [&](const std::string& device) { fs::remove(device + "/config.ini"); },
         false, "Não é um emulador Android reconhecido: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        fs::remove_all(home(".android"));
        // Cleared separately, because remove_all deletes a link itself and not the folder it
        // points to.
        fs::remove_all(files_.path() + "/elsewhere");
        usage = {};
        const std::string device = makeDevice();
        // Runs after the device is built and usage is reset, since some cases change the device's
        // files and others fill in usage.
        c.arrange(device);
        // What went is what du counted there; a refusal frees nothing.
        const auto measured = test::duBytes(device + "/snapshots");
        // The size is taken before the removal because afterwards there is nothing left to count.
        // The ASSERT also keeps the dereference below away from an empty optional.
        ASSERT_TRUE(measured);
        const auto analysesBefore = engine.runs().size();
        auto service = makeService();
        service->setCleanupActivities({});  // the earlier cases' records

        QCoro::waitFor(service->cleanAndroidAVDSnapshots(device, "Pixel 7"));

        ASSERT_EQ(service->cleanupActivities().size(), 1U);
        const CleanupResultRow& row = service->cleanupActivities()[0].rows.at(0);
        EXPECT_EQ(row.success, c.removed);
        // Only the beginning is compared, as some refusals end with a path. The actual message is
        // then copied into the expected row, so expectRecorded checks the remaining fields
        // strictly.
        EXPECT_TRUE(row.message.starts_with(c.message)) << row.message;
        CleanupActivity expected = recorded;
        // The row is identified by the snapshots folder, not by the device, and a refusal must
        // report 0 freed bytes although the folder had a size.
        expected.rows = {{.id = device + "/snapshots", .title = "Snapshots Android · Pixel 7",
                          .success = c.removed, .message = row.message,
                          .freedBytes = c.removed ? *measured : 0}};
        expectRecorded(*service, expected, analysesBefore);
        EXPECT_EQ(fs::exists(device + "/snapshots"), !c.removed);
        // The device itself, its data and its pointer file always stay.
        EXPECT_TRUE(fs::exists(device + "/userdata-qemu.img"));
        EXPECT_TRUE(fs::exists(home(".android/avd/Pixel_7.ini")));
        if (fs::exists(files_.path() + "/elsewhere")) {
            EXPECT_TRUE(fs::exists(files_.path() + "/elsewhere/keep.bin"));
        }
    }
}

// Sets or clears the immutable attribute (chattr +i), which makes even
// root's unlink fail with EPERM; false where the file system or the user
// cannot set it.
bool setImmutable(const std::string& path, bool immutable) {
    // O_NOFOLLOW makes the open fail on a link, so the attribute is never changed on some other
    // file the path leads to.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes and the others are
    // written back as they were. If reading fails, the && below skips the write.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// A deletion that stops at what this user cannot delete has still deleted what
// went before: the row is confirmed in part, with the reviewed cleanup's
// account of it, what it means for the device, and the bytes that went.
TEST_F(DirectRemovalsTest, ADeletionStoppedPartwaySaysWhatWentAndWhatItMeans) {
    struct Case {
        const char* removal;
        std::function<std::string()> arrange;  // the folder of what goes first
        std::function<QCoro::Task<>(DiskScannerService&)> run;
        std::string folder;  // the folder removed, relative to the home
        std::string meaning;
    };
    // Each meaning starts with a space because it is appended directly to the full stop of the
    // general account.
    const Case cases[] = {
        {"boot snapshots", [&] { return makeDevice() + "/snapshots/default_boot"; },
         [&](DiskScannerService& s) {
             return s.cleanAndroidAVDSnapshots(home(".android/avd/Pixel_7.avd"), "Pixel 7");
         },
         ".android/avd/Pixel_7.avd/snapshots",
         " O snapshot de boot ficou incompleto: o emulador fará cold boot na próxima vez, com seus apps e "
         "dados "
         "preservados."},
        {"Claude VM", [&] { return makeClaudeVM() + "/claudevm.bundle"; },
         [](DiskScannerService& s) { return s.deleteClaudeDesktopVM(); },
         "Library/Application Support/Claude/vm_bundles",
         " A VM ficou incompleta: o Claude baixará novamente o que falta se você usar recursos de "
         "VM/Computer "
         "Use."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removal);
        // Each case builds only its own tree, so both are cleared to keep the earlier case's
        // leftovers out.
        fs::remove_all(home(".android"));
        fs::remove_all(home("Library"));
        const std::string goes = c.arrange();
        // The obstacle sits beside the item that goes first, inside the folder being removed. Both
        // default_boot and claudevm.bundle come before pinned by name, and the test expects them
        // to be gone when the deletion stops there.
        const std::string lock = homeFile(c.folder + "/pinned/pinned.lock", "lock");
        // What stops the deletion: for root, a file nobody may delete; for an
        // ordinary user, a folder closed to it.
        const bool immutable = setImmutable(lock, true);
        // Root is not held back by folder modes, so without the attribute nothing would stop the
        // deletion and the test could not show a partial one.
        if (!immutable && ::geteuid() == 0) GTEST_SKIP() << "the immutable attribute cannot be set here";
        const std::string pinned = home(c.folder + "/pinned");
        if (!immutable) {
            ASSERT_EQ(::chmod(pinned.c_str(), 0), 0);
        }
        // The two obstacles stop at different paths: an immutable file can be reached but not
        // unlinked, so the file is named, while a folder with mode 0 cannot even be entered, so
        // the folder is named.
        const std::string stoppedAt = immutable ? c.folder + "/pinned/pinned.lock: Operation not permitted"
                                                : c.folder + "/pinned: Permission denied";
        // Measures only what will go, not the whole removed folder, since the pinned part stays
        // and must not count as freed.
        const auto measured = test::duBytes(goes);
        ASSERT_TRUE(measured);
        auto service = makeService();
        service->setCleanupActivities({});  // the earlier case's record

        QCoro::waitFor(c.run(*service));
        // The obstacle is lifted before the checks, because a failed ASSERT would otherwise leave
        // a tree that cannot be cleaned up. The closed folder must also be open again for the
        // later look at the lock file.
        if (immutable) setImmutable(lock, false);
        ::chmod(pinned.c_str(), 0755);

        ASSERT_EQ(service->cleanupActivities().size(), 1U);
        const CleanupResultRow& row = service->cleanupActivities()[0].rows.at(0);
        // A partial removal counts as a success; what tells it apart from a complete one is the
        // partial field and the message.
        EXPECT_TRUE(row.success);
        // The folder and the file in it that went; the lock's folder stays.
        EXPECT_EQ(row.partial, (PartialRemoval{.entries = 2, .bytes = *measured}));
        EXPECT_EQ(row.freedBytes, *measured);
        // Built from the measured size and the stopping point. For the VM with a closed folder the
        // path part reads "~/Library/Application Support/Claude/vm_bundles/pinned: Permission
        // denied", relative to the home and followed by the system's error text.
        EXPECT_EQ(row.message, "Removido em parte: 2 itens apagados (" + ByteFormatter::string(*measured) +
                                   " liberados); parou em ~/" + stoppedAt +
                                   ". O restante continua no lugar; "
                                   "o que foi apagado não pode ser restaurado." +
                                   c.meaning);
        EXPECT_EQ(service->lastStatusMessage(), row.message);
        EXPECT_FALSE(fs::exists(goes));
        EXPECT_TRUE(fs::exists(lock));
    }
}

TEST_F(DirectRemovalsTest, ADeviceWithoutSnapshotsOnlySaysSo) {
    const std::string device = makeDevice();
    // The device keeps its config.ini and is still recognised, so the missing folder is the only
    // reason that nothing is removed.
    fs::remove_all(device + "/snapshots");
    auto service = makeService();
    QSignalSpy cleaning(service.get(), &DiskScannerService::isCleaningJunkChanged);

    QCoro::waitFor(service->cleanAndroidAVDSnapshots(device, "Pixel 7"));

    // The status line is the only trace here: no activity is stored, the cleaning flag never moves
    // and no analysis starts.
    EXPECT_EQ(service->lastStatusMessage(), "Nenhum snapshot salvo encontrado em Pixel 7.");
    EXPECT_EQ(cleaning.count(), 0);
    EXPECT_TRUE(service->cleanupActivities().empty());
    EXPECT_TRUE(engine.runs().empty());
}

TEST_F(DirectRemovalsTest, TheClaudeVMGoesOnlyWhenTheAppIsClosedAndNothingHoldsIt) {
    struct Case {
        const char* situation;
        std::function<void(const std::string& vm)> arrange;
        bool removed;
        std::string message;  // a prefix for failures that name a path
    };
    const Case cases[] = {
        {"the app is closed", [](const std::string&) {}, true, kClaudeOK},
        // The usage rules already tie the app's data to the running app.
        {"the app runs",
         [&](const std::string&) { usage.executablePaths = {"/Applications/Claude.app/Contents/MacOS/Claude"}; },
         false, "Aplicativo responsável está aberto. Feche-o e analise novamente."},
        {"a process holds the disk image",
         [&](const std::string& vm) { usage.openPaths = {vm + "/claudevm.bundle/rootfs.img"}; },
         false, "Arquivos abertos por um processo."},
        {"open files could not be read",
         [&](const std::string&) { usage.issues = {std::string(FileUsageSnapshot::openFilesIssue)}; },
         false, std::string(FileUsageSnapshot::openFilesIssue)},
        {"the app's folder is a link to another place",
         [&](const std::string&) {
             // The app's real folder is moved away and a link takes its place, so the VM's path
             // still leads to the same files. The removal must refuse because a parent of the
             // folder is a link, even though the folder itself looks normal.
             const std::string claude = home("Library/Application Support/Claude");
             fs::rename(claude, files_.path() + "/elsewhere");
             fs::create_symlink(files_.path() + "/elsewhere", claude);
         },
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        fs::remove_all(home("Library"));
        // Needed before the link case can run on a reused folder: deleting Library removes only
        // the link, and a rename onto a folder that still has contents fails.
        fs::remove_all(files_.path() + "/elsewhere");
        usage = {};
        const std::string vm = makeClaudeVM();
        c.arrange(vm);
        const auto measured = test::duBytes(vm);
        ASSERT_TRUE(measured);
        const auto analysesBefore = engine.runs().size();
        auto service = makeService();
        service->setCleanupActivities({});  // the earlier cases' records

        QCoro::waitFor(service->deleteClaudeDesktopVM());

        ASSERT_EQ(service->cleanupActivities().size(), 1U);
        const CleanupResultRow& row = service->cleanupActivities()[0].rows.at(0);
        EXPECT_EQ(row.success, c.removed);
        EXPECT_TRUE(row.message.starts_with(c.message)) << row.message;
        expectRecorded(*service,
                       {.title = "VM Claude Desktop",
                        .destination = "Exclusão permanente",
                        .rows = {{.id = vm, .title = "Máquina Virtual Claude Desktop (vm_bundles)",
                                  .success = c.removed, .message = row.message,
                                  .freedBytes = c.removed ? *measured : 0}},
                        .note = "Conversas e configurações do Claude foram preservadas."},
                       analysesBefore);
        // In the link case this path is resolved through the link, so it also shows that the moved
        // files were left intact.
        EXPECT_EQ(fs::exists(vm + "/claudevm.bundle/rootfs.img"), !c.removed);
        EXPECT_TRUE(fs::exists(home("Library/Application Support/Claude/config.json")));
    }
}

// A removal renames its item aside before deleting it; while it runs, the
// folders it removes from are listed so that a start after a kill can delete
// what a rename left there. The list goes when the removal ends.
TEST_F(DirectRemovalsTest, WhileARemovalRunsTheFoldersItRemovesFromAreListed) {
    struct Case {
        const char* removal;
        std::function<std::string()> arrange;  // the folder the removal renames in
        std::function<QCoro::Task<>(DiskScannerService&)> run;
    };
    // The folder expected in the list is the parent of what is removed, because the rename happens
    // there: the device folder for its snapshots, and the Claude folder, one level above
    // vm_bundles, for the VM.
    const Case cases[] = {
        {"snapshots", [&] { return makeDevice(); },
         [&](DiskScannerService& s) { return s.cleanAndroidAVDSnapshots(home(".android/avd/Pixel_7.avd"), "Pixel 7"); }},
        {"claude vm", [&] { return platform::parentPath(makeClaudeVM()); },
         [](DiskScannerService& s) { return s.deleteClaudeDesktopVM(); }},
    };
    const std::string list = context.applicationSupport + "/removals-in-progress.txt";
    // The original function is kept so that each case wraps it afresh. Wrapping the current one
    // would stack the second gate on top of the first.
    const auto capture = context.captureUsage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removal);
        const std::string folder = c.arrange();
        // The work waits until the list has been read (it takes its usage
        // snapshot first): had it ended before the removal first waited for
        // it, the removal would run on to its end.
        const auto listRead = std::make_shared<test::Gate>();
        // The gate is captured by value as a shared pointer, because the context keeps this
        // function after the loop's own pointer is gone.
        context.captureUsage = [capture, listRead] {
            listRead->wait();
            return capture();
        };
        auto service = makeService();
        service->setCleanupActivities({});  // the earlier case's record
        // A QCoro task starts running when it is called and returns at its first suspension. By
        // then the list must already be written, while the work behind it is still held at the
        // gate.
        QCoro::Task<> running = c.run(*service);
        std::ifstream listed(list);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(listed), {}), folder + "\n");
        // The gate has to be opened before the wait below, or the work would never finish and the
        // test would hang.
        listRead->open();
        QCoro::waitFor(std::move(running));
        ASSERT_EQ(service->cleanupActivities().size(), 1U);
        EXPECT_TRUE(service->cleanupActivities()[0].rows.at(0).success) << service->cleanupActivities()[0].rows.at(0).message;
        // The file itself must be gone, not merely emptied.
        EXPECT_FALSE(fs::exists(list));
    }
}

TEST_F(DirectRemovalsTest, WithoutAClaudeVMNothingHappens) {
    // The app's folder exists and only vm_bundles is missing. Unlike a device without snapshots,
    // this case does not even set a status message.
    homeFile("Library/Application Support/Claude/config.json", "{}");
    auto service = makeService();
    QSignalSpy cleaning(service.get(), &DiskScannerService::isCleaningJunkChanged);

    QCoro::waitFor(service->deleteClaudeDesktopVM());

    EXPECT_EQ(cleaning.count(), 0);
    EXPECT_FALSE(service->lastStatusMessage());
    EXPECT_TRUE(service->cleanupActivities().empty());
    EXPECT_TRUE(engine.runs().empty());
}

// Direct removals cannot be undone, so they keep every earlier activity; the
// next cleanup that can be undone trims the list again.
TEST_F(DirectRemovalsTest, ADirectRemovalAddsItsActivityWithoutDroppingEarlierOnes) {
    auto service = makeService();
    // The new activity goes to the front and moves each older one back by one place, so "limpeza
    // 99" goes from index 99 to index 100 and the list grows to 101.
    std::vector<CleanupActivity> earlier(100);
    for (std::size_t i = 0; i < earlier.size(); ++i) earlier[i].title = "limpeza " + std::to_string(i);
    service->setCleanupActivities(earlier);

    QCoro::waitFor(service->deleteUnavailableSimulators());

    ASSERT_EQ(service->cleanupActivities().size(), 101U);
    EXPECT_EQ(service->cleanupActivities()[0].title, "Simuladores iOS indisponíveis");
    EXPECT_EQ(service->cleanupActivities()[100].title, "limpeza 99");
    // Stored as well: a relaunch reads all 101.
    EXPECT_EQ(makeService()->cleanupActivities().size(), 101U);
}

}  // namespace
}  // namespace tidvane
