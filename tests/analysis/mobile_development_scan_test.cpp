/*
 * Exercises the mobile development step of the storage scanner, and the helper that turns a
 * runtime identifier into a name, against a made-up home folder. A test lays out simulator
 * folders, Android SDKs and virtual devices on disk, sets the environment variables that point at
 * them, and then runs the step with a canned simulator listing instead of a real tool call. The
 * step leaves its results in the scanner it is given: planned catalog rows and a report of
 * development resources, which helpers turn into maps keyed by path and by title. Files,
 * variables, tool overrides and the stop signal must be in place before the scan, because the scan
 * reads them as it runs.
 */
#include "analysis/mobile_development_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "analysis_test_home.h"
#include "platform/system_tools.h"
#include "support/fake_tool.h"
#include "support/resource_state.h"
#include "support/scoped_env.h"

namespace tidvane {
namespace {

using test::ResourceState;
using std::chrono::hours;

// Each id does double duty: it is the udid in the listing and the name of the simulator's folder
// under CoreSimulator/Devices, so a planned row can be looked up by it.
constexpr const char* kIdleUdid = "11111111-1111-4111-8111-111111111111";
constexpr const char* kRecentUdid = "22222222-2222-4222-8222-222222222222";
constexpr const char* kUndatedUdid = "33333333-3333-4333-8333-333333333333";
constexpr const char* kBootedUdid = "44444444-4444-4444-8444-444444444444";

// A simulator tool that is installed and fails whatever it is asked.
InspectionCommandResult answer(std::string output, int exitCode = 0, bool timedOut = false) {
    // The defaults describe a run that succeeded: exit code 0 and no timeout. A test that
    // overrides one of them can make well-formed output count as a failed run.
    InspectionCommandResult result;
    result.output = std::move(output);
    result.exitCode = exitCode;
    result.timedOut = timedOut;
    return result;
}

// The extra hour keeps the age clear of a day boundary. For 10 days the stamp lies 241 hours back,
// which still counts as 10 whole days however long the test takes to reach the scan; exactly 240
// hours would sit right on the edge.
std::string isoDaysAgo(int days) { return platform::formatIso8601(platform::now() - hours(24 * days + 1)); }

// The dates argument is pasted in raw after isAvailable, so it must be empty or start with its own
// comma, as in ,"lastBootedAt":"...". Nothing is escaped, so names and states must not contain
// quotes.
std::string simulator(const char* udid, const char* name, const char* state, const std::string& dates) {
    return std::string(R"({"udid":")") + udid + R"(","name":")" + name + R"(","state":")" + state +
           R"(","isAvailable":true)" + dates + "}";
}

// Adds the Android environment, the canned simulator listing and the result maps to the shared
// home fixture. Tests write files through dir_, where the prefix "home/" leads to the same folder
// that home() returns.
class MobileDevelopmentScanTest : public test::AnalysisHomeTest {
protected:
    // A developer's machine may have these variables set, and the scan would then look at real
    // SDKs and devices. Unsetting them first makes the default locations under the test home apply
    // until a test sets a variable itself.
    MobileDevelopmentScanTest() {
        for (const char* name : {"ANDROID_AVD_HOME", "ANDROID_USER_HOME", "ANDROID_EMULATOR_HOME",
                                 "ANDROID_SDK_HOME", "ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
            env_.unset(name);
        }
    }

    // Runs the step on a planning scanner whose device list answers `listing`.
    IntelligentStorageScanner scan(InspectionCommandResult listing) {
        // The empty second argument is the file usage snapshot: no open files and no failed check.
        // Tests about usage build their own scanner with a filled snapshot.
        IntelligentStorageScanner scanner(home(), {}, control_, ReadInventory::create());
        // Must be set before the step runs, since the tests read the outcome from the planned
        // rows.
        scanner.planning = true;
        // The listing is captured by value, so the deferred answer stays valid after this function
        // has returned the scanner.
        scanner.simulatorDevices =
            std::make_shared<Deferred<InspectionCommandResult>>([listing] { return listing; });
        scanMobileDevelopment(scanner);
        return scanner;
    }

    // Keyed by path, so a test can ask for a row without depending on scan order. emplace keeps
    // the first row for a path, so the size of the map counts distinct places, not entries.
    static std::map<std::string, CatalogRow> rows(const IntelligentStorageScanner& scanner) {
        std::map<std::string, CatalogRow> all;
        for (const auto& entry : scanner.planned) all.emplace(entry.url, entry.row);
        return all;
    }

    // Keyed by title, since that is what tells resources apart in the expectations. Two resources
    // with the same title would collapse into the first, so devices within a test need different
    // names.
    static std::map<std::string, DevelopmentResource> resources(const IntelligentStorageScanner& scanner) {
        std::map<std::string, DevelopmentResource> all;
        for (const auto& resource : scanner.report.developmentResources)
            all.emplace(resource.title, resource);
        return all;
    }

    // A virtual device idle for `days`, linked to `image` when given.
    std::string device(const std::string& folder, const std::string& name, int days,
                       const std::optional<std::string>& image) {
        // A config without the image.sysdir.1 line stands for a device whose system image can't be
        // told, which is a different case from a link that leads nowhere.
        std::string config = "avd.ini.displayname=" + name + "\nhw.cpu.arch=x86_64\n";
        if (image) config += "image.sysdir.1=" + *image + "\n";
        dir_.writeFile(folder + "/config.ini", config);
        const auto activity = dir_.writeFile(folder + "/userdata-qemu.img", "data");
        // Only the user data image is aged; config.ini keeps the current time. A device expected
        // to be 30 days idle therefore also shows that a fresh configuration file doesn't count as
        // use. The extra hour has the same purpose as in isoDaysAgo.
        test::setModifiedAgo(activity, hours(24 * days + 1));
        // Returns the full path, which is the key of the device's planned row.
        return dir_ / folder;
    }

    // GoogleTest builds a new fixture for each test, so a variable set here by one test starts out
    // unset again in the next.
    test::ScopedEnv env_;
};

// Four simulators differ in one respect each: 10 days idle, used 6 days ago, no date at all, and
// booted. Only the first may be offered. The booted one was last started 30 days ago, so its state
// has to outweigh its age.
TEST_F(MobileDevelopmentScanTest, OffersOnlyIdleStoppedSimulators) {
    const std::string listing =
        R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-2":[)" +
        simulator(kIdleUdid, "A idle", "Shutdown", R"(,"lastBootedAt":")" + isoDaysAgo(10) + "\"") + "," +
        simulator(kRecentUdid, "B recent", "Shutdown", R"(,"lastUsedAt":")" + isoDaysAgo(6) + "\"") + "," +
        simulator(kUndatedUdid, "C undated", "Shutdown", "") + "," +
        simulator(kBootedUdid, "D booted", "Booted", R"(,"lastBootedAt":")" + isoDaysAgo(30) + "\"") + "]}}";
    for (const char* udid : {kIdleUdid, kRecentUdid, kUndatedUdid, kBootedUdid}) {
        dir_.makeDir(std::string("home/Library/Developer/CoreSimulator/Devices/") + udid);
    }
    const auto scanner = scan(answer(listing));

    const auto planned = rows(scanner);
    const auto folder = [&](const char* udid) {
        return home("Library/Developer/CoreSimulator/Devices/") + udid;
    };
    // at() throws when the row is missing, so a simulator that was not planned fails the test
    // here.
    const auto& idle = planned.at(folder(kIdleUdid));
    EXPECT_EQ(idle.title, "iOS · A idle");
    EXPECT_EQ(idle.removal, RemovalMethod::simulator(kIdleUdid));
    EXPECT_EQ(idle.idleDays, 10);
    EXPECT_EQ(idle.note, "Simulador desligado, sem ser iniciado há 10 dias. iOS 17.2.");
    EXPECT_EQ(idle.consequence,
              "Apaga o simulador com os apps e dados de teste instalados nele. O Xcode cria outro, vazio, "
              "quando você "
              "precisar.");
    // The other three still get a row, but with the plain file removal and without an idle count
    // or note, so nothing presents them as disposable.
    for (const char* udid : {kRecentUdid, kUndatedUdid, kBootedUdid}) {
        const auto& row = planned.at(folder(udid));
        EXPECT_EQ(row.removal, RemovalMethod::file()) << udid;
        EXPECT_FALSE(row.idleDays) << udid;
        EXPECT_FALSE(row.note) << udid;
    }
    // The indexes below rely on the report's order. The names begin with A to D in the order of
    // the listing, so the idle simulator comes first and the booted one last.
    const auto all = scanner.report.developmentResources;
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].state, ResourceState::review);
    EXPECT_EQ(all[3].state, ResourceState::inUse);
    // A protected row shows the resource's evidence as its reason.
    std::string evidence;
    // Joins the evidence lines with single spaces and no leading one, the form the row's preserve
    // text is expected to have.
    for (const auto& line : all[3].evidence) evidence += (evidence.empty() ? "" : " ") + line;
    EXPECT_EQ(planned.at(folder(kBootedUdid)).preserve, evidence);
}

TEST_F(MobileDevelopmentScanTest, AnUnreadableDeviceListOffersNoSimulator) {
    // The simulator tool is installed; it is its answer that fails.
    platform::SystemTools tools;
    tools.xcrun = test::writeFakeTool(dir_.makeDir("tools"), "xcrun", test::failing());
    const platform::ScopedSystemTools installed(tools);
    // Each answer fails in one way only: a nonzero exit code, a timeout, and output that isn't
    // JSON. The first two carry a valid empty listing, so reading the output alone would wrongly
    // pass for "no simulators".
    const std::vector<InspectionCommandResult> failures = {
        answer(R"({"devices":{}})", 1),
        answer(R"({"devices":{}})", 0, true),
        answer("not json"),
    };
    for (const auto& listing : failures) {
        // All three failures must end the same way: nothing planned, nothing reported, and exactly
        // one issue that says the state was not checked.
        const auto scanner = scan(listing);
        EXPECT_TRUE(scanner.planned.empty());
        EXPECT_TRUE(scanner.report.developmentResources.empty());
        EXPECT_EQ(scanner.report.issues,
                  std::vector<std::string>{"Estado dos dispositivos iOS não verificado. "
                                           "Nenhum dispositivo foi considerado descartável."});
    }
}

// Without the simulator tool there is no simulator whose state went
// unchecked: no issue on every report, and no simulator either.
TEST_F(MobileDevelopmentScanTest, WithoutTheSimulatorToolNothingIsSaidAboutSimulators) {
    platform::SystemTools tools;
    tools.xcrun = dir_ / "tools/xcrun";  // not there
    const platform::ScopedSystemTools missing(tools);
    // These answers count as failures too, and would raise the issue if the tool were installed.
    // What silences it is the missing tool, not the content of the answer.
    for (const auto& listing : {answer("", -1), answer(R"({"devices":{}})", 1)}) {
        const auto scanner = scan(listing);
        EXPECT_TRUE(scanner.planned.empty());
        EXPECT_TRUE(scanner.report.developmentResources.empty());
        EXPECT_TRUE(scanner.report.issues.empty());
    }
    // A file that is not a program is no tool either.
    tools.xcrun = dir_.writeFile("tools/xcrun", "not a program");
    const platform::ScopedSystemTools notAProgram(tools);
    // Same answer as in the first round of the loop, so the only difference is that something now
    // exists at the tool's path.
    EXPECT_TRUE(scan(answer("", -1)).report.issues.empty());
}

// Android Studio's default SDK on Linux, looked at when no variable names one.
TEST_F(MobileDevelopmentScanTest, SystemImagesOfAndroidStudiosLinuxSdkAreFound) {
    const auto image = dir_.makeDir("home/Android/Sdk/system-images/android-35/google_apis/x86_64");
    const auto named = dir_.makeDir("opt/sdk/system-images/android-34/default/arm64-v8a");

    // An empty device listing with exit code 0 is a valid answer, so simulators add neither
    // resources nor issues and only the Android side shows up.
    auto found = resources(scan(answer(R"({"devices":{}})")));
    ASSERT_TRUE(found.contains("Imagem · android-35 · x86_64"));
    EXPECT_EQ(found.at("Imagem · android-35 · x86_64").url, image);
    EXPECT_EQ(found.at("Imagem · android-35 · x86_64").state, ResourceState::review);
    // The row's title gives the image's path relative to the SDK, while the resource's title gives
    // just the platform and the architecture.
    EXPECT_EQ(rows(scan(answer(R"({"devices":{}})"))).at(image).title,
              "Android · system-images/android-35/google_apis/x86_64");

    // Either variable on its own must replace the default location rather than add to it: the
    // android-35 image disappears and the android-34 one under opt/sdk takes its place.
    for (const char* variable : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
        SCOPED_TRACE(variable);
        env_.set(variable, dir_ / "opt/sdk");
        found = resources(scan(answer(R"({"devices":{}})")));
        EXPECT_FALSE(found.contains("Imagem · android-35 · x86_64"));
        EXPECT_EQ(found.at("Imagem · android-34 · arm64-v8a").url, named);
        // Cleared so that the second round tests ANDROID_SDK_ROOT alone, without ANDROID_HOME
        // still naming the same SDK.
        env_.unset(variable);
    }
}

// The SDK Manager's download leftovers go, in whichever SDK is the SDK; the
// SDK itself stays, and each SDK's row names it.
TEST_F(MobileDevelopmentScanTest, TheSdkManagersDownloadLeftoversAreOffered) {
    // The only .temp folder here with something inside. The expected row is its parent, so the
    // whole .temp folder is offered and not the single operation. The other two are empty and
    // still get a row.
    const auto linuxDefault = dir_.makeDir("home/Android/Sdk/.temp/PackageOperation01");
    const auto named = dir_.makeDir("opt/sdk/.temp");
    const auto other = dir_.makeDir("opt/other-sdk/.temp");
    // Every call runs a new scan, so the result reflects the variables set at that moment. Rows
    // for other places are skipped, and the ones kept must be plain cache rows, with no review
    // flag and no reason to preserve them.
    const auto leftovers = [&] {
        std::map<std::string, std::string> found;  // place -> title
        for (const auto& [url, row] : rows(scan(answer(R"({"devices":{}})")))) {
            if (!url.ends_with("/.temp")) continue;
            found[url] = row.title;
            EXPECT_EQ(row.category, JunkCategory::devCaches);
            EXPECT_FALSE(row.review);
            EXPECT_FALSE(row.preserve);
        }
        return found;
    };
    // No variable is set yet, so only the default SDK counts, and its title shortens the home
    // folder to ~. SDKs outside the home are titled with their full path.
    EXPECT_EQ(leftovers(), (std::map<std::string, std::string>{
                               {platform::parentPath(linuxDefault), "Android · downloads temporários do SDK (~/Android/Sdk)"}}));
    env_.set("ANDROID_HOME", dir_ / "opt/sdk");
    EXPECT_EQ(leftovers(), (std::map<std::string, std::string>{
                               {named, "Android · downloads temporários do SDK (" + (dir_ / "opt/sdk") + ")"}}));
    // Two variables naming two SDKs: two rows that do not read alike.
    env_.set("ANDROID_SDK_ROOT", dir_ / "opt/other-sdk");
    EXPECT_EQ(leftovers(), (std::map<std::string, std::string>{
                               {named, "Android · downloads temporários do SDK (" + (dir_ / "opt/sdk") + ")"},
                               {other, "Android · downloads temporários do SDK (" + (dir_ / "opt/other-sdk") + ")"}}));
}

// A device's boot snapshots are measured on their own, for its button, and
// never offered: only that button removes them.
TEST_F(MobileDevelopmentScanTest, ADevicesBootSnapshotsAreMeasuredForInformation) {
    // Both devices are equally idle, and only this one has a snapshots folder. The tablet shows
    // that a device without the folder gets its own row but no snapshots row.
    const auto pixel = device("home/.android/avd/pixel.avd", "Pixel", 30, std::nullopt);
    dir_.writeFile("home/.android/avd/pixel.avd/snapshots/default_boot/ram.bin", "ram");
    const auto tablet = device("home/.android/avd/tablet.avd", "Tablet", 30, std::nullopt);

    const auto planned = rows(scan(answer(R"({"devices":{}})")));

    const CatalogRow& snapshots = planned.at(pixel + "/snapshots");
    EXPECT_EQ(snapshots.title, "Android · Pixel · snapshots de boot");
    // No category, a preserve reason and the plain file removal together make the row
    // informational: it is listed and measured but belongs to no group of junk.
    EXPECT_EQ(snapshots.category, std::nullopt);
    EXPECT_EQ(snapshots.preserve,
              "Snapshots de boot do emulador; limpe-os com Limpar Snapshots de Boot na seção do emulador.");
    EXPECT_EQ(snapshots.removal, RemovalMethod::file());
    EXPECT_TRUE(planned.contains(tablet));
    EXPECT_FALSE(planned.contains(tablet + "/snapshots"));
}

// What a failed usage check and a process holding an image open make of the
// devices and images: nothing unverified is offered, an image in use says why.
TEST_F(MobileDevelopmentScanTest, TheUsageSnapshotDecidesWhatIsInUseOrUnverified) {
    // One simulator, one virtual device and two images, all of which would be judged normally by a
    // complete usage check. Pixel links to the arm64 image, and nothing links to the x86_64 one.
    const std::string sdk = "home/Library/Android/sdk/system-images/android-34/google_apis/";
    const auto held = dir_.makeDir(sdk + "x86_64");
    dir_.makeDir(sdk + "arm64-v8a");
    device("home/.android/avd/pixel.avd", "Pixel", 30, std::string("system-images/android-34/google_apis/arm64-v8a"));
    const std::string listing = R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-2":[)" +
                                simulator(kIdleUdid, "A idle", "Shutdown",
                                          R"(,"lastBootedAt":")" + isoDaysAgo(10) + "\"") + "]}}";
    dir_.makeDir(std::string("home/Library/Developer/CoreSimulator/Devices/") + kIdleUdid);

    // Does what scan() does, but with a usage snapshot chosen by the caller.
    const auto run = [&](FileUsageSnapshot usage) {
        IntelligentStorageScanner scanner(home(), std::move(usage), control_, ReadInventory::create());
        scanner.planning = true;
        scanner.simulatorDevices =
            std::make_shared<Deferred<InspectionCommandResult>>([listing] { return answer(listing); });
        scanMobileDevelopment(scanner);
        return scanner;
    };

    FileUsageSnapshot failed;
    // A snapshot that carries this issue means the open files could not be listed. Finding no open
    // path then proves nothing, so every resource must end up unknown.
    failed.issues = {std::string(FileUsageSnapshot::openFilesIssue)};
    const auto unchecked = run(failed);
    for (const auto& [title, resource] : resources(unchecked)) {
        EXPECT_EQ(resource.state, ResourceState::unknown) << title;
    }
    for (const auto& [url, row] : rows(unchecked)) {
        EXPECT_EQ(row.removal, RemovalMethod::file()) << url;
        EXPECT_FALSE(row.idleDays) << url;
    }
    // The two loops above would also pass on empty maps. This count, simulator, Pixel and two
    // images, shows that there was something to check.
    EXPECT_EQ(resources(unchecked).size(), 4u);

    FileUsageSnapshot open;
    // The path is given in canonical form, since the temporary folder may be reached through a
    // symlink. system.img itself is never created: a reported path below the image's folder is
    // enough to mark the image as in use.
    open.openPaths.insert(canonicalPath(held) + "/system.img");
    open.openOwners[canonicalPath(held) + "/system.img"] = "qemu-system-x86_64";
    const auto found = resources(run(open));
    const auto& inUse = found.at("Imagem · android-34 · x86_64");
    EXPECT_EQ(inUse.state, ResourceState::inUse);
    ASSERT_EQ(inUse.evidence.size(), 2u);
    EXPECT_EQ(inUse.evidence[1], "Arquivos abertos por um processo.");
    // The open file affects only the image that contains it. The arm64 image is still kept for its
    // link from Pixel, and Pixel is still up for review.
    EXPECT_EQ(found.at("Imagem · android-34 · arm64-v8a").state, ResourceState::preserved);
    EXPECT_EQ(found.at("Pixel").state, ResourceState::review);
}

// Stopped while it reads the first virtual device: that device stays in the
// report, the next one and every system image are not looked at.
TEST_F(MobileDevelopmentScanTest, AStopPartWayKeepsWhatWasFoundBeforeIt) {
    dir_.makeDir("home/Library/Android/sdk/system-images/android-34/default/x86_64");
    device("home/.android/avd/a.avd", "A", 30, std::string("system-images/android-34/default/x86_64"));
    device("home/.android/avd/b.avd", "B", 30, std::string("system-images/android-34/default/x86_64"));
    // head, as the device reader runs it: it hangs on the first device's
    // configuration, after saying so; any other file it reads for real.
    const std::string reached = dir_ / "reached";
    // The script looks at its fourth argument, the file to read. exec replaces the shell with
    // sleep, so ending that one process ends the wait; the 30 seconds are far longer than the scan
    // should need once it is stopped. Any other file goes to the real head with the arguments
    // unchanged.
    const std::string head = dir_.writeFile(
        "tools/head", "#!/bin/sh\ncase \"$4\" in */a.avd/config.ini) : > '" + reached +
                          "'; exec sleep 30;; esac\nexec /usr/bin/head \"$@\"\n");
    ASSERT_EQ(::chmod(head.c_str(), 0755), 0);
    platform::SystemTools tools;
    tools.head = head;
    const platform::ScopedSystemTools hanging(tools);
    // The stop has to come from another thread, because the scan keeps this one busy while head
    // hangs. The thread ends only after the marker exists, so the join below relies on the scan
    // having read a.avd's configuration.
    std::thread stopper([&] {
        while (::access(reached.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        control_.stop();
    });

    const auto scanner = scan(answer(R"({"devices":{}})"));
    stopper.join();

    std::vector<std::string> titles;
    for (const auto& resource : scanner.report.developmentResources) titles.push_back(resource.title);
    // The configuration would have named the device "A". The lower-case "a" comes from the folder
    // a.avd, and the absence of b shows that the scan went no further.
    EXPECT_EQ(titles, (std::vector<std::string>{"a"})) << "its configuration unread, the folder names it";
    EXPECT_EQ(scanner.report.developmentResources[0].state, ResourceState::unknown);
    EXPECT_EQ(rows(scanner).size(), 1u);
}

TEST_F(MobileDevelopmentScanTest, JudgesVirtualDevicesAndTheirSystemImages) {
    const std::string sdk = "home/Library/Android/sdk/system-images/";
    const auto x86 = dir_.makeDir(sdk + "android-34/google_apis/x86_64");
    const auto arm = dir_.makeDir(sdk + "android-34/google_apis/arm64-v8a");
    const auto riscv = dir_.makeDir(sdk + "android-34/google_apis/riscv64");
    dir_.makeDir(sdk + "wear-34/default/x86_64");  // not an android- platform
    // Laid out as tag and architecture, so that through the symlink below it looks just like an
    // image of android-34. It must still not be picked up.
    dir_.makeDir("elsewhere/tag/x86");
    ASSERT_EQ(::symlink((dir_ / "elsewhere/tag").c_str(), (dir_ / (sdk + "android-34/linked")).c_str()), 0);

    // Reached directly and through its pointer file: one device.
    const auto pixel =
        device("home/.android/avd/pixel.avd", "Pixel", 30, "system-images/android-34/google_apis/x86_64/");
    dir_.writeFile("home/.android/avd/pixel.ini", "path=" + pixel + "\n");
    // A pointer file with a relative path must add no device.
    dir_.writeFile("home/.android/avd/relative.ini", "path=elsewhere/relative.avd\n");
    // On another volume, named by a variable, linked to the arm image by its absolute path.
    const auto tablet = device("external/avd/tablet.avd", "Tablet", 30, "/" + arm + "/");
    // ANDROID_AVD_HOME adds a place to look, as Pixel under the default location is still found.
    // The relative ANDROID_USER_HOME must lead to nothing.
    env_.set("ANDROID_AVD_HOME", dir_ / "external/avd").set("ANDROID_USER_HOME", "relative/home");

    const auto scanner = scan(answer(R"({"devices":{}})"));
    const auto planned = rows(scanner);
    const auto found = resources(scanner);

    EXPECT_EQ(planned.at(pixel).title, "Android · Pixel");
    EXPECT_EQ(planned.at(pixel).removal, RemovalMethod::androidAVD());
    EXPECT_EQ(planned.at(pixel).idleDays, 30);
    EXPECT_EQ(planned.at(pixel).note, "Emulador sem uso há 30 dias; nenhum emulador aberto.");
    // Tablet is as idle as Pixel, so its location alone decides: it keeps the plain file removal
    // and gets no idle count.
    EXPECT_EQ(planned.at(tablet).removal, RemovalMethod::file())
        << "a device outside the home is never offered";
    EXPECT_FALSE(planned.at(tablet).idleDays);
    EXPECT_EQ(found.at("Pixel").state, ResourceState::review);

    // Both linked images are preserved although no emulator is running, and although Tablet, the
    // source of one link, lies outside the home. Only riscv64 has no link and goes to review.
    EXPECT_EQ(found.at("Imagem · android-34 · x86_64").state, ResourceState::preserved);
    EXPECT_EQ(found.at("Imagem · android-34 · arm64-v8a").state, ResourceState::preserved);
    EXPECT_EQ(found.at("Imagem · android-34 · riscv64").state, ResourceState::review);
    EXPECT_EQ(found.at("Imagem · android-34 · riscv64").evidence,
              (std::vector<std::string>{
                  "Nenhum vínculo encontrado nos AVDs analisados. Projetos futuros ou AVDs em "
                  "locais não configurados ainda podem precisar desta imagem.",
                  "Componente instalado; não é cache de build."}));
    EXPECT_EQ(planned.at(x86).title, "Android · system-images/android-34/google_apis/x86_64");
    EXPECT_EQ(planned.at(x86).preserve,
              "Imagem vinculada a 1 AVD(s) analisado(s), mesmo que estejam desligados.");
    EXPECT_TRUE(planned.contains(riscv));
    // Two AVDs, two images: the wear platform and the linked tag are not examined.
    EXPECT_EQ(found.size(), 5u);
    // Five is Pixel and Tablet plus the x86_64, arm64-v8a and riscv64 images.
    EXPECT_EQ(planned.size(), 5u);
}

// Device A links to the image, which would normally make it preserved. Device B names no image and
// so might need any of them, which leaves the links incomplete and the image unknown.
TEST_F(MobileDevelopmentScanTest, ADeviceWithoutImageLinkLeavesEveryImageUnverified) {
    dir_.makeDir("home/Library/Android/sdk/system-images/android-33/default/x86_64");
    device("home/.android/avd/a.avd", "A", 30, "system-images/android-33/default/x86_64");
    device("home/.android/avd/b.avd", "B", 30, std::nullopt);

    const auto found = resources(scan(answer(R"({"devices":{}})")));
    EXPECT_EQ(found.at("Imagem · android-33 · x86_64").state, ResourceState::unknown);
}

TEST_F(MobileDevelopmentScanTest, AStoppedAnalysisScansNothing) {
    device("home/.android/avd/a.avd", "A", 30, std::nullopt);
    // Stopped before the scan begins, so even a device that is already on disk must not appear.
    control_.stop();
    const auto scanner = scan(answer(R"({"devices":{}})"));
    EXPECT_TRUE(scanner.planned.empty());
    EXPECT_TRUE(scanner.report.developmentResources.empty());
}

// The name starts after the last "SimRuntime.", the first dash becomes a space and later dashes
// become dots: xrOS-1-0-1 gives "xrOS 1.0.1". Without the prefix the rest still applies, and an
// identifier with no dash, such as "custom", comes back unchanged.
TEST(RuntimeName, ReadsTheRuntimeIdentifier) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
        {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", "watchOS 10.0"},
        {"com.apple.CoreSimulator.SimRuntime.xrOS-1-0-1", "xrOS 1.0.1"},
        {"iOS-18", "iOS 18"},
        {"custom", "custom"},
        {"SimRuntime.a.SimRuntime.tvOS-17-0", "tvOS 17.0"},
    };
    for (const auto& [identifier, name] : cases) EXPECT_EQ(runtimeName(identifier), name) << identifier;
}

}  // namespace
}  // namespace tidvane
