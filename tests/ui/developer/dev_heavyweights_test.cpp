// The heavyweights panel read from a report: when it is there, which
// simulators and devices get a row, the VM card, the Docker row, and the two
// Docker reviews.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/developer/dev_heavyweights.h"
#include "ui/developer/dev_junk_fixture.h"
#include "ui/review/docker_review_requests.h"
#include "support/byte_units.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;
using Kind = DevelopmentResource::Kind;
using ResourceState = DevelopmentResource::State;

// Ends in a slash, so kDevices + udid(n) is the folder of one simulator. The row's udid is
// expected to equal that last path component.
const std::string kDevices = "/home/al/Library/Developer/CoreSimulator/Devices/";
// A fixed instant rather than the real clock. Cache ages are set relative to it, and two calls of
// inventory() compare equal because of it.
const platform::Date kNow = platform::fromReferenceSeconds(819622800.0);

// Pads n to four digits, so udid(3) ends in 0003 and the ids differ only there. The text is 36
// characters plus the terminator, which fits the buffer of 40; a number of more than four digits
// would lengthen it.
std::string udid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "6F1D2C3B-4A59-4E8F-9B7A-0C1D2E3F%04d", n);
    return text;
}

// Evidence and guidance stay empty because the panel is judged here by kind, title, location and
// state alone. The url is optional so that a test can describe a resource without a location.
DevelopmentResource heavyResource(Kind kind, std::string title, std::optional<std::string> url,
                                  ResourceState state = ResourceState::review) {
    return {.kind = kind, .title = std::move(title), .url = std::move(url), .state = state, .evidence = {},
            .guidance = {}};
}

// Gives a finding without a category, so whatever the panel makes of it must come from its path
// and its bytes.
StorageFinding sized(const std::string& url, std::int64_t bytes) {
    return test::devFinding(url, "f", std::nullopt, bytes);
}

TEST(DevHeavyweights, AnEmptyReportHasNoPanel) {
    StorageReport report;
    // Other resources and findings do not place it either.
    report.developmentResources.push_back(heavyResource(Kind::worktree, "wt", "/home/al/code/wt"));
    // The extension is in capitals on purpose: with ".avd" this resource would be a device and the
    // panel would be present.
    report.developmentResources.push_back(
        heavyResource(Kind::android, "Pixel", "/home/al/.android/avd/Pixel.AVD"));
    report.findings.push_back(sized("/home/al/Library/Caches/x", test::MiB));
    const DevHeavyweights panel = heavyweights(report);
    EXPECT_FALSE(panel.present);
    EXPECT_EQ(panel.simulatorCount, 0);
    EXPECT_TRUE(panel.devices.empty());
    EXPECT_FALSE(panel.vmBytes);
    EXPECT_FALSE(panel.docker);
}

// Puts one ingredient in each report, so a kind that stopped counting cannot hide behind another.
// Each case is also the poorest of its kind: no finding, no size, zero bytes or an empty
// inventory.
TEST(DevHeavyweights, EachKindAloneMakesThePanel) {
    struct Case {
        const char* name;
        StorageReport report;
    };
    std::vector<Case> cases(4);
    cases[0].name = "a simulator without a finding";
    cases[0].report.developmentResources.push_back(heavyResource(Kind::ios, "iPhone", kDevices + udid(1)));
    cases[1].name = "a device";
    cases[1].report.developmentResources.push_back(heavyResource(Kind::android, "Pixel", "/a/Pixel.avd"));
    cases[2].name = "a VM finding of 0 bytes";
    cases[2].report.findings.push_back(sized("/home/al/Library/Application Support/Claude/vm_bundles", 0));
    cases[3].name = "a Docker engine with nothing in it";
    // An engaged optional holding an empty inventory. It is the presence of the inventory that
    // makes the panel, not the images or caches in it.
    cases[3].report.dockerInventory = DockerInventory{};
    for (const Case& c : cases) EXPECT_TRUE(heavyweights(c.report).present) << c.name;

    // The VM finding is there whatever its size; the card shows from 1 byte.
    EXPECT_EQ(heavyweights(cases[2].report).vmBytes, 0);
}

TEST(DevHeavyweights, TwelveSimulatorsGiveRowsOnlyForLargeOnesAmongTheFirstEight) {
    StorageReport report;
    // Simulator i has a finding of these bytes; -1: no finding, -2: no location.
    const std::vector<std::int64_t> sizes{
        60 * test::MiB,      // row
        50 * test::MiB,      // exactly 50 MiB: no row
        50 * test::MiB + 1,  // row
        -1,                   // no finding at its folder: no row
        -2,                   // no location: no row
        test::MiB,           // small: no row
        70 * test::MiB,      // row, in use: no delete button
        80 * test::MiB,      // row
        90 * test::MiB,      // ninth: never considered
        90 * test::MiB,
        90 * test::MiB,
        90 * test::MiB,
    };
    // The index serves as title number, udid and position in the report. Only values from 0
    // upwards add a finding, so the markers -1 and -2 never reach the report as sizes.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const int n = static_cast<int>(i);
        const std::string folder = kDevices + udid(n);
        const ResourceState state = n == 6 ? ResourceState::inUse : ResourceState::review;
        // The marker -2 passes no url, but the resource is still added. It therefore uses up one
        // of the first eight places and counts towards the twelve.
        report.developmentResources.push_back(
            heavyResource(Kind::ios, "iPhone " + std::to_string(n),
                          sizes[i] == -2 ? std::nullopt : std::optional(folder), state));
        if (sizes[i] >= 0) report.findings.push_back(sized(folder, sizes[i]));
    }
    // A finding beside the folder, not at it, does not count.
    report.findings.push_back(sized(kDevices + udid(3) + "/data", 900 * test::MiB));

    const DevHeavyweights panel = heavyweights(report);
    EXPECT_TRUE(panel.present);
    // The count covers every simulator in the report, including those too small for a row, the one
    // without a location and the four past the eighth.
    EXPECT_EQ(panel.simulatorCount, 12);
    std::vector<std::string> titles;
    for (const auto& row : panel.simulators) titles.push_back(row.title.toStdString());
    // Of places 0 to 7, sizes of 60, 50 plus one byte, 70 and 80 MiB pass the limit. Simulators 8
    // to 11 hold 90 MiB each and are still left out, so the cut at eight comes before the size
    // test and is not refilled with later large ones.
    EXPECT_EQ(titles, (std::vector<std::string>{"iPhone 0", "iPhone 2", "iPhone 6", "iPhone 7"}));

    const DevSimulatorRow& first = panel.simulators.at(0);
    // A row's key is the section title, a colon and the folder, which keeps it unique even when
    // two simulators share a title.
    EXPECT_EQ(first.key.toStdString(), "Simuladores iOS:" + kDevices + udid(0));
    EXPECT_EQ(first.udid.toStdString(), udid(0));
    EXPECT_EQ(first.stateTitle, "Sem uso detectado · revisar");
    // 60 MiB are 62,914,560 bytes. The text uses decimal megabytes with a comma, hence 62,9, while
    // the limit for a row is counted in MiB.
    EXPECT_EQ(first.sizeText, "62,9 MB");
    EXPECT_TRUE(first.deletable);
    EXPECT_EQ(first.removalSubject, "O simulador iPhone 0 será apagado com seus apps e dados");
    // Index 2 is the third row, which is simulator 6, the only one built as in use. It keeps its
    // row but loses the delete button.
    EXPECT_EQ(panel.simulators.at(2).stateTitle, "Em uso");
    EXPECT_FALSE(panel.simulators.at(2).deletable);
}

TEST(DevHeavyweights, DevicesNeedALocationEndingInLowerCaseAvd) {
    StorageReport report;
    // Two of the six pass. The others fail by extension in capitals, missing location, wrong
    // extension, or a name that is nothing but ".avd" and so has no stem before it.
    report.developmentResources = {
        heavyResource(Kind::android, "Pixel 7", "/home/al/.android/avd/Pixel_7.avd"),
        heavyResource(Kind::android, "Capitals", "/home/al/.android/avd/Big.AVD"),
        heavyResource(Kind::android, "Nowhere", std::nullopt),
        heavyResource(Kind::android, "Ini file", "/home/al/.android/avd/Pixel_7.ini"),
        heavyResource(Kind::android, "Hidden", "/home/al/.android/avd/.avd"),
        heavyResource(Kind::android, "Unmeasured", "/home/al/.android/avd/Tablet.avd"),
    };
    // The two findings feed different texts: the one at the device folder gives "6 GB no total",
    // and the one at its snapshots folder gives the 168 MB in the hold title.
    report.findings.push_back(sized("/home/al/.android/avd/Pixel_7.avd", 6 * test::GB));
    report.findings.push_back(sized("/home/al/.android/avd/Pixel_7.avd/snapshots", 168 * test::MB));
    const DevHeavyweights panel = heavyweights(report);
    // Stops the test on a wrong count, since the lines below index both rows.
    ASSERT_EQ(panel.devices.size(), 2u);
    // The button tells to hold and frees the snapshots alone, not the device.
    const DevDeviceRow expectedPixel{.key = "Emuladores Android:/home/al/.android/avd/Pixel_7.avd",
                                     .title = "AVD · Pixel 7",
                                     .name = "Pixel 7",
                                     .sizeText = "6 GB no total",
                                     .path = "/home/al/.android/avd/Pixel_7.avd",
                                     .removalSubject = "Os snapshots de boot do emulador Pixel 7 serão apagados",
                                     .holdTitle = "Segure para limpar snapshots (168 MB)",
                                     .hasSnapshots = true};
    // Compares the whole row, so a change in any field of DevDeviceRow that its equality covers
    // shows up here, not just in the texts.
    EXPECT_EQ(panel.devices[0], expectedPixel);
    // Without a finding at its folder: no size, but a row all the same, and
    // without snapshots nothing to hold for.
    EXPECT_EQ(panel.devices[1].title, "AVD · Unmeasured");
    EXPECT_EQ(panel.devices[1].sizeText, "");
    EXPECT_EQ(panel.devices[1].holdTitle, "Sem snapshots de boot");
    EXPECT_FALSE(panel.devices[1].hasSnapshots);
}

TEST(DevHeavyweights, TheVMIsTheFirstFindingEndingInItsFolder) {
    StorageReport report;
    // The first path only contains the folder and goes on to "inner", so it is skipped. The second
    // and third both end in it, and the earlier one wins: the result is 5 GB, neither the 7 GB nor
    // a sum of 12 GB.
    report.findings = {sized("/home/al/Library/Application Support/Claude/vm_bundles/inner", 9 * test::MiB),
                       sized("/home/al/Library/Application Support/Claude/vm_bundles", 5 * test::GB),
                       sized("/other/Library/Application Support/Claude/vm_bundles", 7 * test::GB)};
    EXPECT_EQ(heavyweights(report).vmBytes, 5 * test::GB);
}

// Images a and c have no containers, and c has no name either. Of the caches only "old" is both
// unused and last used long enough ago; "fresh" is too recent, "busy" is in use, and "never" has
// no date from which an age could be told.
DockerInventory inventory() {
    DockerInventory docker{.socket = "/run/docker.sock", .daemonID = "D1", .images = {}, .caches = {}};
    docker.images = {{.id = "sha256:a", .names = {"a:1"}, .size = 10, .containers = 0},
                     {.id = "sha256:b", .names = {"b:1"}, .size = 10, .containers = 2},
                     {.id = "sha256:c", .names = {}, .size = 10, .containers = 0}};
    docker.caches = {{.id = "old", .inUse = false, .lastUsed = kNow - 48h, .size = 5},
                     {.id = "fresh", .inUse = false, .lastUsed = kNow - 1h, .size = 5},
                     {.id = "busy", .inUse = true, .lastUsed = kNow - 48h, .size = 5},
                     {.id = "never", .inUse = false, .lastUsed = std::nullopt, .size = 5}};
    return docker;
}

TEST(DevHeavyweights, DockerRowCountsImagesWithoutContainers) {
    StorageReport report;
    report.dockerInventory = inventory();
    // Counts a and c. An image without a name is counted like a named one, and the two containers
    // of b keep it out.
    EXPECT_EQ(heavyweights(report).docker, (DevDockerRow{.imagesWithoutContainers = 2}));

    // Now each image has a container, and erasing the first cache removes "old", the one old
    // enough to prune. The row must still be there with a count of 0, because the engine itself is
    // still reported.
    for (auto& image : report.dockerInventory->images) image.containers = 1;
    report.dockerInventory->caches.erase(report.dockerInventory->caches.begin());
    EXPECT_EQ(heavyweights(report).docker, (DevDockerRow{.imagesWithoutContainers = 0}));
}

TEST(DevHeavyweights, DockerReviewsCarryTheWholeInventoryAndSelectNothing) {
    const CleanupRequest images = dockerImagesRequest(inventory());
    EXPECT_EQ(images.title, "Imagens Docker");
    // Stops here if the request has another target, since std::get on the wrong alternative would
    // throw.
    ASSERT_TRUE(std::holds_alternative<CleanupRequest::Images>(images.target));
    EXPECT_EQ(std::get<CleanupRequest::Images>(images.target).inventory, inventory());
    EXPECT_TRUE(images.initialSelection.empty());
    EXPECT_FALSE(images.docker);

    // The clock is passed in, so the cut between old and fresh caches is taken at kNow and stays
    // the same on each run.
    const CleanupRequest cache = dockerBuildCacheRequest(inventory(), kNow);
    EXPECT_EQ(cache.title, "Cache de builds Docker");
    ASSERT_TRUE(std::holds_alternative<CleanupRequest::BuildCache>(cache.target));
    const auto& target = std::get<CleanupRequest::BuildCache>(cache.target);
    // The inventory keeps all four caches even though a single id may be pruned; the limit sits in
    // cacheIDs, not in a shortened inventory.
    EXPECT_EQ(target.inventory, inventory());
    // Only the caches old when the review opened may be pruned.
    EXPECT_EQ(target.cacheIDs, (std::set<std::string>{"old"}));
    EXPECT_TRUE(cache.initialSelection.empty());
    EXPECT_FALSE(cache.docker);

    // Every request is a new one.
    EXPECT_NE(dockerImagesRequest(inventory()).id, images.id);
}

}  // namespace
}  // namespace tidvane::ui
