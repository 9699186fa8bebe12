/*
 * Checks how the text of a simulator device list becomes typed devices, and how one device becomes
 * a judged resource. The first group feeds JSON text to parseIOSDevices and expects either a
 * sorted list or std::nullopt, with no partial result in between. The second group builds an
 * IOSDevice by hand, pairs it with a folder and a FileUsageSnapshot, and compares the state and
 * evidence that assessIOS returns. The inputs are literals and no simulator service is run.
 */
#include "devtools/simulator_inspection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/date.h"
#include "support/resource_state.h"

namespace tidvane {
namespace {

using MobileDevelopmentInspector::IOSDevice;
using MobileDevelopmentInspector::parseIOSDevices;
using test::ResourceState;

// A device list as the simulator service prints it, with the members the
// parser ignores left in place.
constexpr const char* kRecordedList = R"({
  "devices" : {
    "com.apple.CoreSimulator.SimRuntime.iOS-17-2" : [
      {
        "lastBootedAt" : "2026-11-25T08:00:00Z",
        "dataPath" : "/Users/a/Library/Developer/CoreSimulator/Devices/5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33/data",
        "dataPathSize" : 1843200,
        "udid" : "5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33",
        "isAvailable" : true,
        "deviceTypeIdentifier" : "com.apple.CoreSimulator.SimDeviceType.iPhone-15",
        "state" : "Shutdown",
        "name" : "iPhone 15",
        "lastUsedAt" : "2026-11-20T10:15:30.250Z"
      },
      {
        "udid" : "0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E",
        "isAvailable" : "yes",
        "state" : "Booted",
        "name" : "iPad Air",
        "lastBootedAt" : "2026-11-30T08:00:00"
      }
    ],
    "com.apple.CoreSimulator.SimRuntime.watchOS-10-0" : [
      {
        "udid" : "e8b1c2d3-4f5a-4b6c-8d7e-9f0a1b2c3d4e",
        "isAvailable" : false,
        "state" : "Shutting Down",
        "name" : "Apple Watch"
      }
    ],
    "com.apple.CoreSimulator.SimRuntime.tvOS-17-0" : [ ]
  }
})";

// The parsed value is dereferenced without a check, so pass only literals that parseIso8601
// accepts, such as a full date and time ending in Z.
platform::Date at(const char* iso) { return *platform::parseIso8601(iso); }

TEST(ParseIOSDevicesTest, ReadsEveryDeviceOfEveryRuntimeSortedByName) {
    const auto devices = parseIOSDevices(kRecordedList);
    ASSERT_TRUE(devices.has_value());
    // The watch is the last device in the text and the first here, so input order cannot pass for
    // sorting. The tvOS runtime with its empty array adds nothing. A UDID keeps the letter case it
    // was given, so the watch's stays lower case.
    const std::vector<IOSDevice> expected = {
        {"e8b1c2d3-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "Apple Watch",
         "com.apple.CoreSimulator.SimRuntime.watchOS-10-0", "Shutting Down", false, std::nullopt},
        // A text instead of a boolean is no answer; a date without a time zone is no date.
        {"0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E", "iPad Air", "com.apple.CoreSimulator.SimRuntime.iOS-17-2",
         "Booted", std::nullopt, std::nullopt},
        // The later of last use (with fractional seconds) and last boot (without).
        {"5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33", "iPhone 15", "com.apple.CoreSimulator.SimRuntime.iOS-17-2",
         "Shutdown", true, at("2026-11-25T08:00:00Z")},
    };
    EXPECT_EQ(*devices, expected);
}

// Counterpart to the recorded list, where the boot date is the later one: here last use on 1
// December beats last boot on 1 November. Together they rule out a parser that simply prefers one
// field.
TEST(ParseIOSDevicesTest, LastBootedIsTheNewerDateWhicheverFieldHoldsIt) {
    const auto devices = parseIOSDevices(R"({"devices": {"r": [
        {"udid": "5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33", "name": "a", "state": "Shutdown",
         "lastUsedAt": "2026-12-01T09:30:00.500Z", "lastBootedAt": "2026-11-01T09:30:00Z"}]}})");
    ASSERT_TRUE(devices && devices->size() == 1);
    // The half second is added to a whole-second date, so the comparison also fails if the parser
    // drops the fraction .500.
    EXPECT_EQ(devices->front().lastBooted, at("2026-12-01T09:30:00Z") + std::chrono::milliseconds(500));
}

TEST(ParseIOSDevicesTest, ComposedNamesSortAsTheTextTheyShow) {
    // "Å" written as "A" and a combining ring sorts after the Latin letters,
    // as the precomposed letter does; a byte-wise sort would put it first.
    const auto devices = parseIOSDevices(R"({"devices": {"r": [
        {"udid": "5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33", "name": "A\u030Angstr\u00F6m", "state": "Shutdown"},
        {"udid": "0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E", "name": "Beta", "state": "Shutdown"},
        {"udid": "E8B1C2D3-4F5A-4B6C-8D7E-9F0A1B2C3D4E", "name": "beta", "state": "Shutdown"}]}})");
    ASSERT_TRUE(devices.has_value());
    std::vector<std::string> names;
    for (const auto& device : *devices) names.push_back(device.name);
    // The raw literal above hands the parser its JSON escapes as plain text, while here the
    // compiler turns them into UTF-8. Equality therefore shows that the escapes are decoded and
    // that the name comes back still decomposed, not rewritten with one precomposed letter. It
    // also fixes the order of two names that differ only in case.
    EXPECT_EQ(names, (std::vector<std::string>{"Beta", "beta", "A\u030Angstr\u00F6m"}));
}

TEST(ParseIOSDevicesTest, EmptyListsAreListsWithoutDevices) {
    for (const char* text : {R"({"devices": {}})", R"({"devices": {"r": [], "s": []}})"}) {
        const auto devices = parseIOSDevices(text);
        // An empty vector means no devices, std::nullopt means no usable answer. This assertion
        // has to end the test before the dereference below.
        ASSERT_TRUE(devices.has_value()) << text;
        EXPECT_TRUE(devices->empty()) << text;
    }
}

TEST(ParseIOSDevicesTest, AnyMalformedPartMakesTheWholeListUntrustworthy) {
    constexpr const char* kGood =
        R"({"udid": "5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33", "name": "a", "state": "Shutdown"})";
    struct Case {
        const char* fault;
        std::string text;
    };
    // Puts a sound device in runtime r and another ahead of the faulty one in runtime s. A parser
    // that stopped at the fault and returned what it had so far would yield two devices instead of
    // std::nullopt.
    const auto listOf = [&](const std::string& second) {
        return std::string(R"({"devices": {"r": [)") + kGood + "], \"s\": [" + kGood + ", " + second + "]}}";
    };
    // The short UDID ends in 11 digits where a UUID has 12, and 400 characters of the recorded
    // list end inside its first device. The last case needs an ordinary literal: \xFF must become
    // one real byte, which a raw string would leave as four characters.
    const Case cases[] = {
        {"one device lacks its state",
         listOf(R"({"udid": "0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E", "name": "b"})")},
        {"empty udid", listOf(R"({"udid": "", "name": "b", "state": "Shutdown"})")},
        {"udid not a UUID",
         listOf(R"({"udid": "0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7", "name": "b", "state": "x"})")},
        {"udid a number", listOf(R"({"udid": 7, "name": "b", "state": "Shutdown"})")},
        {"name not a text",
         listOf(R"({"udid": "0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E", "name": null, "state": "x"})")},
        {"device not an object", listOf(R"("0D3E8A41-2B7C-4F19-A6D5-C8E2F1B09A7E")")},
        {"runtime not an array", R"({"devices": {"r": {"udid": "x"}}})"},
        {"devices not an object", R"({"devices": []})"},
        {"no devices member", R"({"runtimes": {}})"},
        {"top level an array", R"([{"devices": {}}])"},
        {"cut off", std::string(kRecordedList).substr(0, 400)},
        {"not JSON", "xcrun: error: unable to find utility \"simctl\"\n"},
        {"empty", ""},
        {"invalid UTF-8 in a name",
         "{\"devices\": {\"r\": [{\"udid\": \"5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33\", "
         "\"name\": \"\xFF\", \"state\": \"Shutdown\"}]}}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseIOSDevices(c.text), std::nullopt) << c.fault;
    }
}

TEST(ParseIOSDevicesTest, SurvivesDeeplyNestedInput) {
    // A parser that recursed once per bracket without a limit could exhaust the stack and end the
    // whole test process, so returning at all is half the check.
    const std::string nested = "{\"devices\": " + std::string(200'000, '[') + std::string(200'000, ']') + "}";
    EXPECT_EQ(parseIOSDevices(nested), std::nullopt);
}

// A default snapshot has no issues, open paths or executables, which assessIOS takes as a complete
// look that found nothing in use.
FileUsageSnapshot cleanSnapshot() { return {}; }

TEST(AssessIOSTest, StateRulesInOrder) {
    const std::string folder =
        "/Users/a/Library/Developer/CoreSimulator/Devices/5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33";
    // The two snapshots carry one finding each: an issue without paths, and a path below the
    // device folder without issues. That way a case shows which rule decided.
    FileUsageSnapshot incomplete;
    incomplete.issues = {std::string(FileUsageSnapshot::processesIssue)};
    FileUsageSnapshot holding;
    holding.openPaths = {folder + "/data/Library/Caches/x.db"};

    constexpr const char* kInUse = "Dispositivo inicializado ou arquivos abertos; preservar.";
    constexpr const char* kUnconfirmed = "Uso ou estado não confirmado; preservar.";
    struct Case {
        const char* rule;
        std::string state;
        std::optional<bool> available;
        FileUsageSnapshot usage;
        ResourceState expected;
        std::string line;
    };
    // Booted is proof of use by itself, so it wins over an incomplete snapshot. With Shutdown, an
    // issue gives unknown and an open path gives inUse. With a clean snapshot availability
    // decides: true and false lead to the same state with different texts, std::nullopt to
    // unknown. States are compared exactly, so lower-case "booted" counts as neither booted nor
    // shut down.
    const Case cases[] = {
        {"booted outranks an incomplete snapshot", "Booted", true, incomplete, ResourceState::inUse, kInUse},
        {"incomplete snapshot", "Shutdown", true, incomplete, ResourceState::unknown, kUnconfirmed},
        {"open files in the folder", "Shutdown", true, holding, ResourceState::inUse, kInUse},
        {"shut down, runtime available", "Shutdown", true, cleanSnapshot(), ResourceState::review,
         "Desligado no momento. Contém aplicativos, bancos de dados e configurações de testes."},
        {"shut down, runtime gone", "Shutdown", false, cleanSnapshot(), ResourceState::review,
         "Runtime indisponível. O dispositivo ainda pode conter dados de testes que precisam ser guardados."},
        {"shut down, availability unknown", "Shutdown", std::nullopt, cleanSnapshot(), ResourceState::unknown,
         kUnconfirmed},
        {"state differing only in case", "booted", true, cleanSnapshot(), ResourceState::unknown, kUnconfirmed},
        {"shutting down", "Shutting Down", true, cleanSnapshot(), ResourceState::unknown, kUnconfirmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const IOSDevice device{"5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33",
                               "iPhone 15",
                               "com.apple.CoreSimulator.SimRuntime.iOS-17-2",
                               c.state,
                               c.available,
                               std::nullopt};
        const auto resource = MobileDevelopmentInspector::assessIOS(device, folder, c.usage);
        EXPECT_EQ(resource.state, c.expected);
        // The lines are the reported state, the runtime and then the one the rule chose. The size
        // has to be asserted before index 2 is read.
        ASSERT_EQ(resource.evidence.size(), 3u);
        EXPECT_EQ(resource.evidence[2], c.line);
    }
}

TEST(AssessIOSTest, NamesTheDeviceItsFolderStateAndRuntime) {
    const IOSDevice device{"5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33",
                           "iPhone 15",
                           "com.apple.CoreSimulator.SimRuntime.iOS-17-2",
                           "Shutdown",
                           true,
                           std::nullopt};
    // This folder differs from the one in the rules test and is expected back unchanged as url, so
    // the path must come from the argument.
    const auto resource = MobileDevelopmentInspector::assessIOS(
        device, "/u/Devices/5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33", cleanSnapshot());
    EXPECT_EQ(resource.kind, DevelopmentResource::Kind::ios);
    EXPECT_EQ(resource.title, "iPhone 15");
    EXPECT_EQ(resource.url, "/u/Devices/5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33");
    EXPECT_EQ(resource.evidence,
              (std::vector<std::string>{
                  "Estado informado pelo CoreSimulator: Shutdown.",
                  "Runtime: com.apple.CoreSimulator.SimRuntime.iOS-17-2.",
                  "Desligado no momento. Contém aplicativos, bancos de dados e configurações de testes.",
              }));
    EXPECT_EQ(resource.guidance,
              "Revise em Xcode › Window › Devices and Simulators. Apagar um dispositivo perde seus dados; "
              "runtimes e "
              "caches são itens diferentes.");
}

}  // namespace
}  // namespace tidvane
