/*
 * Covers the Android side of the inspection: reading an AVD's configuration, finding the homes
 * that hold AVDs, spotting a running emulator and judging one AVD. readINI turns a file into a
 * key-value map, and an empty map stands for every failure. That map and a FileUsageSnapshot go
 * into assessAndroid, which treats an empty configuration as unverified. Tests that depend on the
 * environment or on system tools set these up through scoped helpers, so the machine's own
 * settings do not decide the result.
 */
#include "devtools/virtual_device_inspection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system_tools.h"
#include "support/fake_tool.h"
#include "support/resource_state.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using MobileDevelopmentInspector::AVDConfiguration;
using MobileDevelopmentInspector::readINI;
using test::ResourceState;

TEST(ReadINITest, ReadsKeysAndValuesAsTheEmulatorWritesThem) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string content;
        AVDConfiguration expected;
    };
    // A line is split at its first equals sign, so "path=/a=b" gives the key "path" and the value
    // "/a=b". The comment line is dropped because it has no equals sign, not because of its "#".
    // Trimming covers Unicode spaces as well as tabs, and no carriage return is left on values
    // from Windows files. An empty file gives the same empty map as a failure.
    const Case cases[] = {
        {"plain lines",
         "avd.ini.encoding=UTF-8\nhw.ramSize=2048\n",
         {{"avd.ini.encoding", "UTF-8"}, {"hw.ramSize", "2048"}}},
        {"spaces and tabs around key and value",
         " \tkey \t=  value with spaces\t \n",
         {{"key", "value with spaces"}}},
        {"Unicode space separators", "\u00A0key\u3000=\u2003value\u202F\n", {{"key", "value"}}},
        {"second equals sign belongs to the value", "path=/a=b\n", {{"path", "/a=b"}}},
        {"line beginning with equals", "=orphan\n", {{"", "orphan"}}},
        {"empty value", "avd.ini.displayname=\n", {{"avd.ini.displayname", ""}}},
        {"lines without equals and empty lines skipped", "\n# comment\n\nk=v\n\n", {{"k", "v"}}},
        {"the later line wins", "k=first\nk=second\n", {{"k", "second"}}},
        {"no final line feed", "k=v", {{"k", "v"}}},
        {"Windows line ends", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readINI(dir.writeFile("config.ini", c.content), nullptr), c.expected) << c.what;
    }
}

TEST(ReadINITest, AFileThatMayHaveBeenCutIsNeverInterpreted) {
    test::TempDir dir;
    const std::string line = "k=v\n";
    // Produces a file of exactly the given size: 4 bytes for the first line, bytes - 5 of filler
    // and a line feed. For 65,535 that is 4 + 65,530 + 1. The filler has no equals sign, so it
    // adds no key. Sizes below 5 would wrap the unsigned subtraction.
    const auto sized = [&](std::size_t bytes) {
        std::string content = line;
        content += std::string(bytes - line.size() - 1, 'x') + "\n";
        return dir.writeFile("sized.ini", content);
    };
    // The boundary is 64 KiB: 65,535 bytes are still read, while 65,536 already count as possibly
    // cut, although the wanted key sits in the first line.
    EXPECT_EQ(readINI(sized(65'535), nullptr).at("k"), "v");
    EXPECT_TRUE(readINI(sized(65'536), nullptr).empty());
    EXPECT_TRUE(readINI(sized(1'000'000), nullptr).empty());
}

TEST(ReadINITest, FailuresGiveAnEmptyConfiguration) {
    test::TempDir dir;
    const std::string file = dir.writeFile("config.ini", "k=v\n");
    EXPECT_TRUE(readINI(dir / "missing.ini", nullptr).empty());

    // The control is stopped before the call and the file is readable, so the empty result can
    // come only from the cancellation.
    ScanControl stopped;
    stopped.stop();
    EXPECT_TRUE(readINI(file, &stopped).empty());

    // A hung volume: the reader gives up at its limit, printing or not.
    test::FakeToolBehaviour hung;
    hung.sleepSeconds = 30;
    hung.stdoutText = "k=v\n";
    platform::SystemTools tools;
    // readINI reads through the head tool, so replacing that tool simulates a hung read without a
    // hung disk. The fake's text would parse to one key, so an empty map shows that output of a
    // reader that ran out of time is discarded.
    tools.head = test::writeFakeTool(dir.path(), "head", hung);
    platform::ScopedSystemTools scoped(tools);
    EXPECT_TRUE(readINI(file, nullptr).empty());
}

TEST(VirtualDeviceHomesTest, DefaultHomeThenAbsoluteHomesTheVariablesName) {
    test::ScopedEnv env;
    // Clears the variables first, because values set on the developer's machine would add homes to
    // the expected list.
    for (const char* name :
         {"ANDROID_AVD_HOME", "ANDROID_USER_HOME", "ANDROID_EMULATOR_HOME", "ANDROID_SDK_HOME"}) {
        env.unset(name);
    }
    EXPECT_EQ(MobileDevelopmentInspector::virtualDeviceHomes("/home/u"),
              std::vector<std::string>{"/home/u/.android/avd"});

    env.set("ANDROID_AVD_HOME", "/mnt/avds/")
        .set("ANDROID_USER_HOME", "/home/u/.android")  // the default again: counted once
        .set("ANDROID_EMULATOR_HOME", "/srv/emu")
        .set("ANDROID_SDK_HOME", "/opt/sdk");
    // Each variable names a different level. ANDROID_AVD_HOME is used as it is, less the trailing
    // slash; the user and emulator homes get "/avd" appended, the SDK home "/.android/avd".
    // ANDROID_USER_HOME therefore yields the default path again and adds no entry.
    EXPECT_EQ(MobileDevelopmentInspector::virtualDeviceHomes("/home/u"),
              (std::vector<std::string>{"/home/u/.android/avd", "/mnt/avds", "/srv/emu/avd",
                                        "/opt/sdk/.android/avd"}));

    // None of these values begins with a slash. The tilde is not expanded, since that is a shell's
    // work, and the empty value must not turn into "/avd".
    env.set("ANDROID_AVD_HOME", "avds")
        .set("ANDROID_USER_HOME", "~/.android")
        .set("ANDROID_EMULATOR_HOME", "");
    env.unset("ANDROID_SDK_HOME");
    EXPECT_EQ(MobileDevelopmentInspector::virtualDeviceHomes("/home/u"),
              std::vector<std::string>{"/home/u/.android/avd"});
}

TEST(RunningEmulatorTest, RecognisesEmulatorProcessesOnly) {
    struct Case {
        const char* executable;
        bool emulator;
    };
    // The file name decides, not the folder: a qemu-system name may carry a suffix such as
    // "-headless", while "emulator" must match whole, which excludes its helper programs. A bare
    // "emulator" without a path is not accepted.
    const Case cases[] = {
        {"/home/u/Android/Sdk/emulator/qemu/linux-x86_64/qemu-system-x86_64", true},
        {"/opt/emu/qemu-system-aarch64-headless", true},
        {"/home/u/Android/Sdk/emulator/emulator", true},
        {"/home/u/Android/Sdk/emulator/emulator-check", false},
        {"/home/u/Android/Sdk/emulator/emulator64-crash-service", false},
        {"emulator", false},
        {"/usr/lib/jvm/bin/java", false},
    };
    for (const auto& c : cases) {
        FileUsageSnapshot usage;
        // An unrelated program comes first, so looking at the first path alone would miss the
        // emulator.
        usage.executablePaths = {"/usr/bin/bash", c.executable};
        EXPECT_EQ(MobileDevelopmentInspector::runningEmulatorSeen(usage), c.emulator) << c.executable;
    }
}

TEST(AssessAndroidTest, StateRulesInOrder) {
    const std::string folder = "/home/u/.android/avd/Pixel_7.avd";
    const AVDConfiguration config = {{"hw.ramSize", "2048"}};
    FileUsageSnapshot incomplete;
    incomplete.issues = {std::string(FileUsageSnapshot::openFilesIssue)};
    FileUsageSnapshot holding;
    holding.openPaths = {folder + "/userdata-qemu.img"};
    FileUsageSnapshot emulator;
    emulator.executablePaths = {"/home/u/Android/Sdk/emulator/qemu/linux-x86_64/qemu-system-x86_64"};
    // A copy with both findings, used to show which of the two is reported.
    FileUsageSnapshot holdingWhileEmulating = holding;
    holdingWhileEmulating.executablePaths = emulator.executablePaths;

    constexpr const char* kUnverified = "Configuração ou uso do AVD não verificado.";
    struct Case {
        const char* rule;
        FileUsageSnapshot usage;
        AVDConfiguration config;
        ResourceState expected;
        std::string line;
    };
    // The empty configurations show the order of the rules. Open files win over both a missing
    // configuration and a running emulator; a missing configuration wins over the emulator. The
    // emulator rule gives unknown rather than inUse because the process cannot be tied to this
    // AVD.
    const Case cases[] = {
        {"incomplete snapshot first", incomplete, {}, ResourceState::unknown, kUnverified},
        {"in use, with the blocker's own reason",
         holdingWhileEmulating,
         {},
         ResourceState::inUse,
         "Arquivos abertos por um processo."},
        {"unreadable configuration", emulator, {}, ResourceState::unknown, kUnverified},
        {"a running emulator", emulator, config, ResourceState::unknown,
         "Há um emulador ativo; não foi possível atribuí-lo com segurança a este AVD."},
        {"nothing seen",
         {},
         config,
         ResourceState::review,
         "Nenhum processo de emulador ou arquivo aberto foi detectado. Isso não prova abandono."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto resource = MobileDevelopmentInspector::assessAndroid(folder, c.config, c.usage);
        EXPECT_EQ(resource.state, c.expected);
        // The whole list is compared, so it also shows that no image line appears when the
        // configuration names no system image.
        EXPECT_EQ(
            resource.evidence,
            (std::vector<std::string>{
                c.line, "AVD contém dados de aplicativos e snapshots; não é um cache recriável sem perda."}));
    }
}

TEST(AssessAndroidTest, TitleAndImageLineComeFromTheConfiguration) {
    struct Case {
        std::string folder;
        AVDConfiguration config;
        std::string title;
        std::vector<std::string> evidence;
    };
    const std::string noUse =
        "Nenhum processo de emulador ou arquivo aberto foi detectado. Isso não prova abandono.";
    const std::string data =
        "AVD contém dados de aplicativos e snapshots; não é um cache recriável sem perda.";
    // The presence of the display name decides, not its content: an empty one gives an empty title
    // instead of falling back to the folder. Without the key the title is the folder name less
    // ".avd", so "Pixel_7.avd" becomes "Pixel_7", and "Plain" stays as it is. The image line goes
    // between the usage line and the data warning.
    const Case cases[] = {
        {"/h/.android/avd/Pixel_7.avd",
         {{"avd.ini.displayname", "Pixel 7 API 34"},
          {"image.sysdir.1", "system-images/android-34/google_apis/x86_64/"}},
         "Pixel 7 API 34",
         {noUse, "Imagem de sistema vinculada: system-images/android-34/google_apis/x86_64/.", data}},
        {"/h/.android/avd/Pixel_7.avd", {{"avd.ini.displayname", ""}}, "", {noUse, data}},
        {"/h/.android/avd/Pixel_7.avd", {{"hw.ramSize", "2048"}}, "Pixel_7", {noUse, data}},
        {"/h/.android/avd/Plain", {{"hw.ramSize", "2048"}}, "Plain", {noUse, data}},
    };
    for (const auto& c : cases) {
        const auto resource = MobileDevelopmentInspector::assessAndroid(c.folder, c.config, {});
        EXPECT_EQ(resource.kind, DevelopmentResource::Kind::android);
        EXPECT_EQ(resource.url, c.folder);
        EXPECT_EQ(resource.title, c.title) << c.folder;
        EXPECT_EQ(resource.evidence, c.evidence) << c.folder;
        EXPECT_EQ(resource.guidance,
                  "Revise no Device Manager do Android Studio. Use SDK Manager para imagens e componentes "
                  "instalados; o Tidvane não inicia adb nem emuladores durante a análise.");
    }
}

}  // namespace
}  // namespace tidvane
