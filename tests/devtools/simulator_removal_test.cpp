/*
 * Drives DeviceRemoval::removeSimulator against a fake xcrun in a temporary directory. The removal
 * first checks the UDID, the folder and the usage snapshot, then asks the service for its device
 * list, and requests deletion once that list shows the device shut down. The fixture creates
 * device folders, routes the two simctl commands to chosen answers and turns a refusal into
 * comparable text. The tests compare that text and, where the fake tool runs, the recorded calls,
 * which show how far the removal got.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "devtools/device_removal.h"
#include "platform/system_tools.h"
#include "support/fake_tool.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

constexpr const char* kUdid = "5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33";

// The iPad comes first and is shut down whatever the arguments are. Code that took the first entry
// instead of matching the UDID would therefore see a deletable device, and the booted and
// missing-device cases would fail.
std::string deviceList(const std::string& udid, const std::string& state) {
    return R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
        {"udid": "0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E", "name": "iPad", "state": "Shutdown", "isAvailable": true},
        {"udid": ")" +
           udid + R"(", "name": "iPhone 15", "state": ")" + state + R"(", "isAvailable": true}]}})";
}

using test::failing;
using test::printing;

class SimulatorRemovalTest : public ::testing::Test {
protected:
    SimulatorRemovalTest() : devices_(dir_.makeDir("Library/Developer/CoreSimulator/Devices")) {}

    // A fake simulator service answering the list and the deletion as given.
    std::string fakeXcrun(const test::FakeToolBehaviour& listing, const test::FakeToolBehaviour& deletion) {
        // The leading arguments select the answer, so the listing and the deletion can succeed or
        // fail independently within one script.
        return test::writeRoutedFakeTool(dir_.path(), "xcrun",
                                         {{{"simctl", "list"}, listing}, {{"simctl", "delete"}, deletion}});
    }

    std::string folder(const std::string& name) {
        return dir_.makeDir("Library/Developer/CoreSimulator/Devices/" + name);
    }

    // The refusal text, or the returned text when the removal went through.
    static std::string outcome(const std::function<std::string()>& call) {
        // Only SafetyViolationError counts as a refusal. Another exception type passes through and
        // fails the test instead of being mistaken for one.
        try {
            return call();
        } catch (const SafetyViolationError& refusal) {
            // The prefix keeps a refusal from comparing equal to a success text with the same
            // words.
            return std::string("refused: ") + refusal.what();
        }
    }

    // Must stay declared before devices_: members are initialised in declaration order, and the
    // constructor calls makeDir on this one to fill devices_.
    test::TempDir dir_;
    std::string devices_;
};

TEST_F(SimulatorRemovalTest, EachCheckRefusesOnItsOwnAndNothingIsDeleted) {
    FileUsageSnapshot holding;
    // The snapshot merely names x.db; the file is not created here. The path is made canonical so
    // that a symbolic link in the temporary directory's path does not hide that it lies in the
    // device folder.
    holding.openPaths = {canonicalPath(folder(kUdid) + "/data/Library/x.db")};
    FileUsageSnapshot incomplete;
    incomplete.issues = {std::string(FileUsageSnapshot::openFilesIssue)};
    // One MiB of spaces repeated 17 times comes to 17,825,792 bytes, which has to stay above the
    // output cap if that cap is ever raised.
    test::FakeToolBehaviour oversized = printing(std::string(1024 * 1024, ' '));
    oversized.stdoutRepeat = 17;

    const std::string unconfirmed =
        "refused: O CoreSimulator não confirmou o estado do simulador; preservado.";
    struct Case {
        const char* check;
        std::string udid;
        std::string folderName;
        FileUsageSnapshot usage;
        test::FakeToolBehaviour listing;
        std::string expected;
        bool listed;  // whether the service was asked for its list
    };
    // This list alone would allow the removal, so the cases that use it unchanged must be refused
    // for their UDID, folder, usage or exit code.
    const std::string good = deviceList(kUdid, "Shutdown");
    // The first five cases fail on the arguments, before the service is asked. The first uses the
    // same bad name for UDID and folder, so their equality cannot save it; the second differs from
    // its folder in letter case alone. "list failed" prints a perfectly good list but exits with
    // 72, which shows that the exit code outranks the output.
    const Case cases[] = {
        {"UDID not a UUID",
         "not-a-uuid",
         "not-a-uuid",
         {},
         printing(good),
         "refused: Simulador não identificado; preservado.",
         false},
        {"UDID in another case than the folder",
         "5a1c6e2b-8f3d-4c61-9e2a-7b0d4f1a2c33",
         kUdid,
         {},
         printing(good),
         "refused: Simulador não identificado; preservado.",
         false},
        {"folder of another device",
         kUdid,
         "0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E",
         {},
         printing(good),
         "refused: Simulador não identificado; preservado.",
         false},
        {"files open in the folder", kUdid, kUdid, holding, printing(good),
         "refused: Arquivos abertos por um processo.", false},
        {"usage not verified", kUdid, kUdid, incomplete, printing(good),
         "refused: " + std::string(FileUsageSnapshot::openFilesIssue), false},
        {"list failed", kUdid, kUdid, {}, printing(good, "", 72), unconfirmed, true},
        {"list not JSON",
         kUdid,
         kUdid,
         {},
         printing("xcrun: error: unable to find utility"),
         unconfirmed,
         true},
        {"list cut off", kUdid, kUdid, {}, printing(good.substr(0, good.size() / 2)), unconfirmed, true},
        {"list over the output cap", kUdid, kUdid, {}, oversized, unconfirmed, true},
        {"device deleted meanwhile",
         kUdid,
         kUdid,
         {},
         printing(deviceList("E8B1C2D3-4F5A-4B6C-8D7E-9F0A1B2C3D4E", "Shutdown")),
         unconfirmed,
         true},
        {"device booted",
         kUdid,
         kUdid,
         {},
         printing(deviceList(kUdid, "Booted")),
         "refused: O simulador está ligado (Booted); desligue-o antes de apagar.",
         true},
        {"device shutting down",
         kUdid,
         kUdid,
         {},
         printing(deviceList(kUdid, "Shutting Down")),
         "refused: O simulador está ligado (Shutting Down); desligue-o antes de apagar.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        const std::string path = folder(c.folderName);
        // The fake would answer a deletion with success, so a removal that slipped past a check
        // would return its success text and fail the comparison.
        const std::string xcrun = fakeXcrun(c.listing, printing(""));
        platform::SystemTools tools;
        tools.xcrun = xcrun;
        platform::ScopedSystemTools scoped(tools);

        EXPECT_EQ(outcome([&] { return DeviceRemoval::removeSimulator(c.udid, path, c.usage); }), c.expected);
        const auto calls = test::readFakeToolCalls(xcrun);
        // An exact count also proves that no delete call followed the list. It holds per round, so
        // calls recorded in earlier rounds must not show up here.
        ASSERT_EQ(calls.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(calls[0], (std::vector<std::string>{"simctl", "list", "devices", "--json"}));
        }
    }
}

TEST_F(SimulatorRemovalTest, OnlyAConfirmedDeletionCountsAsDone) {
    const std::string path = folder(kUdid);
    struct Case {
        const char* what;
        test::FakeToolBehaviour deletion;
        std::string expected;
    };
    // A reason given by the tool is passed on word for word, including its final line feed.
    // Without one, a failing exit code leads to the general message.
    const Case cases[] = {
        {"confirmed", printing(""), "Simulador apagado pelo CoreSimulator; não passa pela Lixeira."},
        {"refused with a reason", failing("Unable to delete: device is in use\n"),
         "refused: Unable to delete: device is in use\n"},
        {"failed silently", printing("", "", 1), "refused: O CoreSimulator não confirmou a remoção."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xcrun = fakeXcrun(printing(deviceList(kUdid, "Shutdown")), c.deletion);
        platform::SystemTools tools;
        tools.xcrun = xcrun;
        platform::ScopedSystemTools scoped(tools);

        EXPECT_EQ(outcome([&] { return DeviceRemoval::removeSimulator(kUdid, path, {}); }), c.expected);
        // The calls are compared in order: the state is confirmed by a list first, and deletion is
        // requested exactly once, even when it fails.
        EXPECT_EQ(test::readFakeToolCalls(xcrun),
                  (std::vector<std::vector<std::string>>{{"simctl", "list", "devices", "--json"},
                                                         {"simctl", "delete", kUdid}}));
        // The service deletes the folder itself; the removal never touches it.
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    }
}

TEST_F(SimulatorRemovalTest, ATimedOutCommandNeverCountsWhateverItPrinted) {
    const std::string path = folder(kUdid);
    // Builds a command runner to pass in place of the real one. Exit code 0 and a valid list leave
    // timedOut as the single thing wrong with an answer.
    const auto answering = [&](bool listTimesOut, bool deleteTimesOut) {
        // Captures by value because the returned lambda outlives the two flags, which are
        // parameters of the enclosing call.
        return [=](const std::string&, const std::vector<std::string>& arguments, double) {
            InspectionCommandResult result;
            result.exitCode = 0;
            // Index 0 is "simctl" and index 1 the subcommand, so at(1) tells the list from the
            // deletion.
            if (arguments.at(1) == "list") {
                result.output = deviceList(kUdid, "Shutdown");
                result.timedOut = listTimesOut;
            } else {
                result.timedOut = deleteTimesOut;
            }
            return result;
        };
    };
    // A timeout while listing is reported as an unconfirmed state, one while deleting as an
    // unconfirmed removal, so the text tells which step failed.
    EXPECT_EQ(
        outcome([&] { return DeviceRemoval::removeSimulator(kUdid, path, {}, answering(true, false)); }),
        "refused: O CoreSimulator não confirmou o estado do simulador; preservado.");
    EXPECT_EQ(
        outcome([&] { return DeviceRemoval::removeSimulator(kUdid, path, {}, answering(false, true)); }),
        "refused: O CoreSimulator não confirmou a remoção.");
}

TEST_F(SimulatorRemovalTest, WithoutTheSimulatorServiceNothingIsConfirmed) {
    platform::SystemTools tools;
    tools.xcrun = dir_ / "no-such-xcrun";
    platform::ScopedSystemTools scoped(tools);
    // UDID, folder and usage are all acceptable here, so the refusal must come from the listing
    // step. An xcrun that cannot be started ends in the same message as a list that cannot be
    // read.
    EXPECT_EQ(outcome([&] { return DeviceRemoval::removeSimulator(kUdid, folder(kUdid), {}); }),
              "refused: O CoreSimulator não confirmou o estado do simulador; preservado.");
}

}  // namespace
}  // namespace tidvane
