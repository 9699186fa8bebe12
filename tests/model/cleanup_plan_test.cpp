/*
 * Builds small storage reports by hand and checks what a CleanupPlan makes of them: which findings
 * are recommended, which are left to choose, which are blocked, and what is recommended from
 * Docker. The builder functions start from one recommendable finding and change just the fields
 * that move it elsewhere, so a table row states little more than path and size. The fixture
 * installs an empty in-memory store before each of its tests, because the plan takes its idle
 * threshold and excluded folders from process-wide preferences. Ages are counted back from a fixed
 * instant passed in as the current time. Later tests call the byte totals and the list helpers
 * directly.
 */
#include "model/cleanup_plan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "platform/date.h"
#include "platform/user_defaults.h"
#include "support/byte_units.h"
#include "support/name_forms.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

using test::MiB;
// Tests pass this instant in as the current time and write ages as differences from it, so limits
// can be hit to the second, such as exactly 30 days or one second less.
const platform::Date kNow = platform::fromUnixSeconds(1'700'000'000);
using test::kComposed;
using test::kDecomposed;

// Small findings for each tier, with the idle-day threshold at its default of 30.
StorageFinding recommendable(std::string path, std::int64_t bytes) {
    // The other finding builders start from this one. It has a category, a complete measurement
    // and no shared blocks, and it leaves idleDays unset, so a test has to add whatever takes a
    // finding out of the safe tier.
    StorageFinding f;
    f.url = std::move(path);
    // Read from f.url and not from path, which has just been moved from.
    f.title = f.url;
    f.category = JunkCategory::userCaches;
    f.measurement.allocatedBytes = bytes;
    f.measurement.complete = true;
    f.disposition = StorageDisposition::candidate;
    // The builders give every finding this same identity, so findings in a test differ by path,
    // size and state, not by identity.
    f.identity = FileIdentity{1, 7};
    return f;
}

// The base finding unchanged: a candidate with no idle days. The default of 1000 bytes makes sizes
// equal when a case doesn't care about them, and the order then depends on the path.
StorageFinding safe(std::string path, std::int64_t bytes = 1000) {
    return recommendable(std::move(path), bytes);
}

// A finding under review becomes recommended through its idle days. The 45 is above the default
// threshold of 30 but below 60, so the preferences test can move the same finding to the choose
// tier by raising the threshold.
StorageFinding idle(std::string path, std::int64_t bytes = 1000) {
    StorageFinding f = recommendable(std::move(path), bytes);
    f.disposition = StorageDisposition::review;
    f.category = JunkCategory::projectArtifacts;
    f.idleDays = 45;
    return f;
}

// Stays a candidate; the simulator removal is what separates it from a safe finding. The
// identifier is made from f.url because path was moved into the base finding, so "/sim/A" gives
// "UDID-/sim/A".
StorageFinding unused(std::string path, std::int64_t bytes = 1000) {
    StorageFinding f = recommendable(std::move(path), bytes);
    f.removal = RemovalMethod::simulator("UDID-" + f.url);
    f.idleDays = 45;
    return f;
}

// Under review like an idle finding, but without idle days, so nothing speaks for recommending it
// and the user has to decide.
StorageFinding choose(std::string path, std::int64_t bytes = 1000) {
    StorageFinding f = recommendable(std::move(path), bytes);
    f.disposition = StorageDisposition::review;
    return f;
}

// Without an owner the finding is expected in the group titled "Outros processos"; with one, in
// the group of that owner.
StorageFinding held(std::string path, std::int64_t bytes, std::optional<std::string> owner = std::nullopt) {
    StorageFinding f = recommendable(std::move(path), bytes);
    f.disposition = StorageDisposition::inUse;
    f.blockedBy = std::move(owner);
    return f;
}

// Applies a change to its own copy and returns it. The finding passed in stays as it was, which
// lets a test derive several variants from one named finding.
template <class Change>
StorageFinding with(StorageFinding f, Change change) {
    change(f);
    return f;
}

// The argument order puts first what decides a recommendation: names, containers and creation
// date. The sizes come last with defaults, since they matter only to the test of image bytes.
DockerImageCandidate image(std::string id, std::vector<std::string> names, std::int64_t containers,
                           std::optional<platform::Date> created, std::int64_t size = 100,
                           std::int64_t sharedSize = 0) {
    return {.id = std::move(id),
            .names = std::move(names),
            .size = size,
            .containers = containers,
            .created = created,
            .sharedSize = sharedSize};
}

// An empty lastUsed describes a cache with no recorded use; the plan is expected not to count such
// a cache as old.
DockerCacheCandidate cache(std::string id, bool inUse, std::optional<platform::Date> lastUsed,
                           std::int64_t size) {
    return {.id = std::move(id), .inUse = inUse, .lastUsed = lastUsed, .size = size};
}

// Socket and daemon ID are the same in every inventory, so cases differ only in their images and
// caches.
DockerInventory inventory(std::vector<DockerImageCandidate> images,
                          std::vector<DockerCacheCandidate> caches) {
    return {.socket = "unix:///var/run/docker.sock",
            .daemonID = "DAEMON",
            .images = std::move(images),
            .caches = std::move(caches)};
}

// Keeps the order of the findings, so comparing the result checks sorting as well as membership.
std::vector<std::string> pathsOf(const std::vector<StorageFinding>& findings) {
    std::vector<std::string> paths;
    for (const auto& f : findings) paths.push_back(f.url);
    return paths;
}

class CleanupPlanTest : public ::testing::Test {
protected:
    // Preferences are process-wide. Without a new store, the 60 days and the excluded folder set
    // in one test would still apply in the next; with an empty one the threshold reads as 30 and
    // nothing is excluded.
    void SetUp() override {
        platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
    }
};

using Paths = std::vector<std::string>;

// Image IDs are compared in order and cache IDs as a set. The cache totals are given separately,
// because a cache of zero bytes still has to be counted.
struct ExpectedDocker {
    std::vector<std::string> imageIds{};
    std::int64_t cacheBytes = 0;
    std::int64_t cacheCount = 0;
    std::set<std::string> cacheIDs{};
};

// Each field but the name defaults to empty, and the loop compares them all. Leaving a tier out of
// a case therefore says that the plan must leave it empty, not that it goes unchecked.
struct PlanCase {
    std::string name;
    std::vector<StorageFinding> findings{};
    std::optional<DockerInventory> docker{};
    Paths safe{};
    Paths idle{};
    Paths unused{};
    Paths choose{};
    std::vector<BlockedGroup> blocked{};
    // Empty means that the plan must hold no Docker recommendation at all, even when the case
    // supplies an inventory, as the last case does.
    std::optional<ExpectedDocker> recommendedDocker{};
    bool hasRecommendation = false;
};

// The safe, idle and unused tiers are nested together: an inner finding of 5000 bytes gives way to
// an outer one of 10, whatever their tiers. Choose findings are dropped at or inside a recommended
// path, but one that contains a recommended path stays. Nesting goes by whole path components, so
// "/h/ab" is not inside "/h/a" and "/h/cache-old" is not inside "/h/cache". A finding with shared
// blocks neither appears nor covers what lies below it.
TEST_F(CleanupPlanTest, DecidesWhatIsRecommended) {
    // Several rows sit right at a limit. Held findings of 6 and 4 MiB reach the 10 MiB needed for
    // a blocked group, and one byte less leaves no group. An unused tagged image qualifies at
    // exactly 30 days but not one second earlier, while a cache used exactly 24 hours ago is not
    // yet old and needs one second more. In the cache case the two old entries of 300 and 200
    // bytes make 500; the one in use and the one without a date add nothing.
    const std::vector<PlanCase> cases{
        {.name = "an empty report"},
        {.name = "a safe finding inside another",
         .findings = {safe("/h/c/inner", 5000), safe("/h/c", 10)},
         .safe = {"/h/c"},
         .hasRecommendation = true},
        {.name = "a safe finding inside an idle one goes with the idle one",
         .findings = {safe("/p/app/node_modules/.cache", 5000), idle("/p/app/node_modules", 10)},
         .idle = {"/p/app/node_modules"},
         .hasRecommendation = true},
        {.name = "an idle finding inside an unused one goes with the unused one",
         .findings = {idle("/sim/A/data/node_modules"), unused("/sim/A")},
         .unused = {"/sim/A"},
         .hasRecommendation = true},
        {.name = "the three base tiers split in size order",
         .findings = {safe("/h/small", 1), unused("/sim/A", 7), safe("/h/big", 9),
                      idle("/p/x/node_modules", 3)},
         .safe = {"/h/big", "/h/small"},
         .idle = {"/p/x/node_modules"},
         .unused = {"/sim/A"},
         .hasRecommendation = true},
        {.name = "equal sizes keep the shorter path first",
         .findings = {safe("/h/longer", 5), safe("/h/abc", 5), safe("/h/ab", 5)},
         .safe = {"/h/ab", "/h/abc", "/h/longer"},
         .hasRecommendation = true},
        {.name = "a choose finding inside a safe one is dropped",
         .findings = {choose("/h/c/inner"), safe("/h/c")},
         .safe = {"/h/c"},
         .hasRecommendation = true},
        {.name = "a choose finding at the path of a safe one is dropped",
         .findings = {choose("/h/c"), safe("/h/c")},
         .safe = {"/h/c"},
         .hasRecommendation = true},
        {.name = "a choose finding that holds a safe one is listed with it",
         .findings = {choose("/h/c", 9000), safe("/h/c/inner", 10)},
         .safe = {"/h/c/inner"},
         .choose = {"/h/c"},
         .hasRecommendation = true},
        {.name = "choose findings keep only the outermost",
         .findings = {choose("/h/a/b", 50), choose("/h/a", 10), choose("/h/ab", 20)},
         .choose = {"/h/ab", "/h/a"}},
        {.name = "a choose finding beside a safe one with a longer name stays",
         .findings = {choose("/h/cache-old"), safe("/h/cache")},
         .safe = {"/h/cache"},
         .choose = {"/h/cache-old"},
         .hasRecommendation = true},
        {.name = "a recommended root covers everything",
         .findings = {safe("/home/x"), safe("/", 1), choose("/tmp/y")},
         .safe = {"/"},
         .hasRecommendation = true},
        {.name = "canonically equal paths nest",
         .findings = {safe("/h/" + kDecomposed + "/x", 50), safe("/h/" + kComposed, 5),
                      choose("/h/" + kDecomposed)},
         .safe = {"/h/" + kComposed},
         .hasRecommendation = true},
        {.name = "findings without a tier take no part in nesting",
         .findings = {with(safe("/h/c", 10), [](StorageFinding& f) { f.sharedBlocks = true; }),
                      safe("/h/c/inner", 5), choose("/h/c/other")},
         .safe = {"/h/c/inner"},
         .choose = {"/h/c/other"},
         .hasRecommendation = true},
        {.name = "held findings without an owner form one group of exactly 10 MiB",
         .findings = {held("/h/a", 6 * MiB), held("/h/b", 4 * MiB)},
         .blocked = {{"Outros processos", 10 * MiB, 2}}},
        {.name = "a group one byte under 10 MiB is not listed",
         .findings = {held("/h/a", 6 * MiB), held("/h/b", 4 * MiB - 1)}},
        {.name = "held findings without category, incomplete or shared never count",
         .findings = {with(held("/h/a", 20 * MiB), [](StorageFinding& f) { f.category.reset(); }),
                      with(held("/h/b", 20 * MiB),
                           [](StorageFinding& f) { f.measurement.complete = false; }),
                      with(held("/h/c", 20 * MiB), [](StorageFinding& f) { f.sharedBlocks = true; }),
                      held("/h/d", 1)}},
        {.name = "held findings nested in each other count once",
         .findings = {held("/h/app/cache", 10 * MiB, "Editor"), held("/h/app", 10 * MiB, "Editor")},
         .blocked = {{"Editor", 10 * MiB, 1}}},
        {.name = "groups by owner, largest first",
         .findings = {held("/h/a", 12 * MiB), held("/h/b", 20 * MiB, "Editor"),
                      held("/h/c", 10 * MiB, "Editor"), held("/h/d", 1 * MiB, "Tiny")},
         .blocked = {{"Editor", 30 * MiB, 2}, {"Outros processos", 12 * MiB, 1}}},
        {.name = "held findings are never recommended",
         .findings = {held("/h/a", 20 * MiB, "Editor"), safe("/h/a/inner")},
         .safe = {"/h/a/inner"},
         .blocked = {{"Editor", 20 * MiB, 1}},
         .hasRecommendation = true},
        {.name = "docker images: unused and untagged or old enough",
         .docker = inventory({image("sha256:untagged", {}, 0, std::nullopt),
                              image("sha256:untagged-used", {}, 1, std::nullopt),
                              image("sha256:exactly-30-days", {"web:1"}, 0, kNow - 30 * 24h),
                              image("sha256:one-second-younger", {"web:2"}, 0, kNow - 30 * 24h + 1s),
                              image("sha256:tagged-no-date", {"web:3"}, 0, std::nullopt),
                              image("sha256:old-but-used", {"web:4"}, 2, kNow - 400 * 24h)},
                             {}),
         .recommendedDocker = ExpectedDocker{{"sha256:untagged", "sha256:exactly-30-days"}, 0, 0},
         .hasRecommendation = true},
        {.name = "docker caches: old only when unused and last used over a day ago",
         .docker = inventory(
             {image("sha256:used", {}, 1, std::nullopt)},
             {cache("exactly-a-day", false, kNow - 24h, 1000),
              cache("a-day-and-a-second", false, kNow - 24h - 1s, 300),
              cache("in-use", true, kNow - 90 * 24h, 5000), cache("never-used", false, std::nullopt, 7),
              cache("old", false, kNow - 90 * 24h, 200)}),
         .recommendedDocker = ExpectedDocker{{}, 500, 2, {"a-day-and-a-second", "old"}},
         .hasRecommendation = true},
        {.name = "an old cache of no size still recommends",
         .docker = inventory({}, {cache("empty", false, kNow - 48h, 0)}),
         .recommendedDocker = ExpectedDocker{{}, 0, 1, {"empty"}},
         .hasRecommendation = true},
        {.name = "nothing in docker qualifies",
         .docker =
             inventory({image("sha256:used", {}, 3, std::nullopt)}, {cache("fresh", false, kNow - 1h, 9)})},
    };

    for (const auto& c : cases) {
        StorageReport report;
        report.findings = c.findings;
        report.dockerInventory = c.docker;
        // A new plan is made for each case with the same kNow, and the preferences stay at their
        // defaults throughout the table.
        const CleanupPlan plan(report, kNow);

        EXPECT_EQ(pathsOf(plan.safe), c.safe) << c.name;
        EXPECT_EQ(pathsOf(plan.idle), c.idle) << c.name;
        EXPECT_EQ(pathsOf(plan.unused), c.unused) << c.name;
        EXPECT_EQ(pathsOf(plan.choose), c.choose) << c.name;
        EXPECT_EQ(plan.blocked, c.blocked) << c.name;
        // Choose findings and blocked groups don't count as a recommendation: the cases that have
        // nothing else expect false here.
        EXPECT_EQ(plan.hasRecommendation(), c.hasRecommendation) << c.name;
        // Has to stop the test on a mismatch, because the comparisons below dereference both
        // optionals.
        ASSERT_EQ(plan.docker.has_value(), c.recommendedDocker.has_value()) << c.name;
        // Both sides are empty at this point, so there is nothing more to compare for this case.
        if (!plan.docker) continue;
        std::vector<std::string> imageIds;
        for (const auto& recommended : plan.docker->images) imageIds.push_back(recommended.id);
        EXPECT_EQ(imageIds, c.recommendedDocker->imageIds) << c.name;
        EXPECT_EQ(plan.docker->cacheBytes, c.recommendedDocker->cacheBytes) << c.name;
        EXPECT_EQ(plan.docker->cacheCount, c.recommendedDocker->cacheCount) << c.name;
        EXPECT_EQ(plan.docker->cacheIDs, c.recommendedDocker->cacheIDs) << c.name;
        // Images and caches that were not recommended must still be in the stored inventory, so it
        // is compared with the whole input and not with the selection.
        EXPECT_EQ(plan.docker->inventory, *c.docker) << c.name << ": the whole inventory is kept";
    }
}

// Plans the same report twice with a preference change in between. The second plan has to follow
// the new values, so neither threshold nor excluded folders may be remembered from the first.
TEST_F(CleanupPlanTest, ReadsTheThresholdAndNeverCleanFoldersAtEachCall) {
    StorageReport report;
    report.findings = {idle("/p/app/node_modules"), safe("/h/Keep/cache"), safe("/h/other")};
    report.dockerInventory = inventory({image("sha256:a", {"web:1"}, 0, kNow - 45 * 24h)}, {});

    const CleanupPlan before(report, kNow);
    EXPECT_EQ(pathsOf(before.idle), Paths{"/p/app/node_modules"});
    // Both findings have 1000 bytes, so the shorter path comes first.
    EXPECT_EQ(pathsOf(before.safe), (Paths{"/h/other", "/h/Keep/cache"}));
    EXPECT_TRUE(before.docker);

    // 60 has to be one of the values the preference accepts, since others are stored as 30. At 60
    // the 45 idle days no longer suffice: the finding moves from idle to choose instead of
    // vanishing, and the tagged image of 45 days is no longer recommended.
    CleanupPreferences::setIdleDays(60);
    // An excluded folder works differently from the threshold: what lies inside it leaves the safe
    // tier and is not offered under choose either.
    CleanupPreferences::setExcludedPaths({"/h/Keep"});
    const CleanupPlan after(report, kNow);
    EXPECT_TRUE(after.idle.empty());
    EXPECT_EQ(pathsOf(after.choose), Paths{"/p/app/node_modules"});
    EXPECT_EQ(pathsOf(after.safe), Paths{"/h/other"});
    EXPECT_FALSE(after.docker) << "a 45-day-old tagged image is young under a 60-day threshold";
}

// The threshold and the current time are arguments here, so this test needs no fixture and no
// preference store.
TEST(DockerRecommendation, AbsentWithoutInventory) {
    EXPECT_FALSE(DockerRecommendation::make(std::nullopt, 30, kNow));
}

// The shared part is subtracted only when it lies between zero and the image size. So 100 with 40
// shared counts 60 and 100 with 100 shared counts 0, while a shared size of 150 or -5 is ignored
// and the full 100 counts.
TEST(DockerRecommendation, ImageBytesLeaveOutSharedBytesInRange) {
    struct Case {
        std::int64_t size;
        std::int64_t shared;
        std::int64_t counted;
    };
    const std::vector<Case> cases{
        {100, 150, 100}, {100, 40, 60}, {100, 100, 0}, {100, 0, 100}, {100, -5, 100}};
    std::int64_t total = 0;
    DockerRecommendation all;
    for (const auto& c : cases) {
        DockerRecommendation one;
        one.images = {image("sha256:x", {}, 0, std::nullopt, c.size, c.shared)};
        EXPECT_EQ(one.imageBytes(), c.counted) << c.size << "/" << c.shared;
        // The same images are also gathered in one recommendation, whose total must be the sum of
        // the single results: 100 + 60 + 0 + 100 + 100 = 360.
        all.images.push_back(one.images.front());
        total += c.counted;
    }
    EXPECT_EQ(all.imageBytes(), total);
}

// The build cache is named by one fixed entry however many caches there are. A cacheCount above
// zero is enough to add it; cacheIDs stays empty here.
TEST(DockerRecommendation, IdsNameTheImagesAndTheBuildCache) {
    DockerRecommendation recommendation;
    recommendation.images = {image("sha256:a", {}, 0, std::nullopt), image("sha256:b", {}, 0, std::nullopt)};
    EXPECT_EQ(recommendation.ids(), (std::set<std::string>{"sha256:a", "sha256:b"}));
    recommendation.cacheCount = 1;
    EXPECT_EQ(recommendation.ids(), (std::set<std::string>{"sha256:a", "sha256:b", "build-cache"}));
}

// A finding with shared blocks adds nothing to the total, so of 10, 20 and 5 bytes with the first
// one shared, 25 remain.
TEST(MeasuredBytes, LeavesOutSharedBlocks) {
    auto shared = [](StorageFinding& f) { f.sharedBlocks = true; };
    EXPECT_EQ(measuredBytes({}), 0);
    const std::vector<StorageFinding> allShared{with(safe("/a", 10), shared), with(safe("/b", 20), shared)};
    EXPECT_EQ(measuredBytes(allShared), 0);
    const std::vector<StorageFinding> mixed{with(safe("/a", 10), shared), safe("/b", 20), safe("/c", 5)};
    EXPECT_EQ(measuredBytes(mixed), 25);
}

// A folder whose files have hard links outside it (a pnpm node_modules) adds
// what its removal frees to every total; its size stays what it occupies.
TEST_F(CleanupPlanTest, TotalsCountWhatARemovalFrees) {
    // Returns a change to hand to with(). The inner lambda captures bytes by value because it is
    // still called after frees has returned.
    auto frees = [](std::int64_t bytes) {
        return [bytes](StorageFinding& f) { f.measurement.freedBytes = bytes; };
    };
    // The total is 300 + 20 + 0 = 320. A freed size of zero is a real figure and must not fall
    // back to the 50 allocated bytes, whereas "/h/c" has no freed size and counts its allocated
    // 20.
    const std::vector<StorageFinding> findings{with(safe("/h/node_modules", 1000), frees(300)),
                                               safe("/h/c", 20), with(safe("/h/env", 50), frees(0))};
    EXPECT_EQ(measuredBytesOf(findings[0]), 300);
    EXPECT_EQ(findings[0].measurement.allocatedBytes, 1000);
    EXPECT_EQ(measuredBytes(findings), 320);

    StorageReport report;
    // The safe findings free 1 and 3 MiB and the idle one half a MiB. The tier total is therefore
    // 4.5 MiB, although 9 MiB are allocated.
    report.findings = {with(safe("/h/a/node_modules", 4 * MiB), frees(MiB)),
                       with(idle("/h/p/node_modules", 2 * MiB), frees(MiB / 2)), safe("/h/b", 3 * MiB)};
    const CleanupPlan plan(report, kNow);
    ASSERT_EQ(pathsOf(plan.idle), Paths{"/h/p/node_modules"});
    EXPECT_EQ(measuredBytes(plan.safe), MiB + 3 * MiB);
    EXPECT_EQ(plan.tierBytes(), MiB + MiB / 2 + 3 * MiB);
}

// A pnpm store and a node_modules linked to it, chosen together: each file
// whose every name lies in the chosen findings counts once; one with a name
// elsewhere, or in a finding whose size is uncertain, stays on disk.
TEST(MeasuredBytesTogether, CountsFilesWhoseEveryNameIsChosenOnce) {
    // Gives a finding the bytes it frees when removed alone and, apart from those, the files that
    // also have names outside it. The latter can only be freed together with other findings.
    auto holding = [](std::int64_t freed, std::vector<LinkedFile> files) {
        return [freed, files](StorageFinding& f) {
            f.measurement.freedBytes = freed;
            f.measurement.linkedOutside = LinkedFiles(files);
        };
    };
    // Inode 1: two names, one in each. Inode 2: three names, one elsewhere.
    // Inode 1 of another device: its other name is not the node_modules' file.
    auto file = [](std::int64_t device, std::uint64_t inode, std::int64_t bytes, std::uint32_t links) {
        // Each finding holds one name of the file. The file goes once the names in the chosen
        // findings add up to linkCount: two findings give 1 + 1 = 2, enough for a file with two
        // links but not for one with three.
        return LinkedFile{.device = device, .inode = inode, .allocated = bytes, .linkCount = links, .namesHere = 1};
    };
    const StorageFinding store =
        with(choose("/h/.local/share/pnpm/store", 300 * MiB),
             holding(9 * MiB, {file(5, 1, 200 * MiB, 2), file(5, 2, 40 * MiB, 3), file(6, 1, 7 * MiB, 2)}));
    const StorageFinding modules =
        with(idle("/h/app/node_modules", 250 * MiB), holding(MiB, {file(5, 1, 200 * MiB, 2), file(5, 2, 40 * MiB, 3)}));
    // The two variants fail in different ways. With shared blocks, the finding adds neither its
    // own freed bytes nor its names. With an incomplete measurement it still adds its own 1 MiB,
    // but its names don't count towards freeing a linked file.
    const StorageFinding uncertain = with(modules, [](StorageFinding& f) { f.sharedBlocks = true; });
    const StorageFinding partial = with(modules, [](StorageFinding& f) { f.measurement.complete = false; });
    struct Case {
        const char* name;
        // Points to the findings declared above, which have to outlive the cases.
        std::vector<const StorageFinding*> chosen;
        std::int64_t bytes;
    };
    // For both together: 9 MiB and 1 MiB that each frees alone, plus the 200 MiB file once, make
    // 210 MiB. The 40 MiB file keeps a name elsewhere, and the 7 MiB file lies on another device,
    // so its inode number does not match it with the file in the other folder. The order of the
    // findings must not change the result.
    const Case cases[] = {
        {"the store alone", {&store}, 9 * MiB},
        {"both", {&store, &modules}, 9 * MiB + MiB + 200 * MiB},
        {"both, the other way round", {&modules, &store}, 9 * MiB + MiB + 200 * MiB},
        {"the store and a node_modules of uncertain size", {&store, &uncertain}, 9 * MiB},
        {"the store and a node_modules not measured whole", {&store, &partial}, 9 * MiB + MiB},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(measuredBytesTogether(c.chosen), c.bytes) << c.name;
}

// Unlike the plan, this helper ignores disposition, shared blocks and completeness. "/a" with one
// byte therefore covers "/a/b" with 90, and what is left is sorted by size: 5, 3, 1.
TEST(Outermost, LooksOnlyAtPathsAndSizes) {
    auto incomplete = [](StorageFinding& f) { f.measurement.complete = false; };
    auto shared = [](StorageFinding& f) { f.sharedBlocks = true; };
    const std::vector<StorageFinding> findings{with(held("/a/b", 90), incomplete),
                                               with(choose("/a", 1), shared), safe("/c/d", 5),
                                               safe("/c/d", 7), safe("/ab", 3)};
    EXPECT_EQ(pathsOf(outermost(findings)), (Paths{"/c/d", "/ab", "/a"}));
    // The entry of 5 bytes stays although its twin has 7, so for equal paths the position in the
    // input decides, not the size.
    EXPECT_EQ(outermost(findings).front().measurement.allocatedBytes, 5) << "the first of equal paths stays";
    EXPECT_TRUE(outermost({}).empty());
}

// "b" precedes "a" in the inventory and must do so in the result, which sorting by ID would break.
// "c" was used at kNow itself and is not old.
TEST(OldCaches, KeepTheInventoryOrder) {
    const DockerInventory docker = inventory(
        {}, {cache("b", false, kNow - 72h, 1), cache("a", false, kNow - 48h, 2), cache("c", false, kNow, 3)});
    std::vector<std::string> ids;
    for (const auto& old : oldCaches(docker, kNow)) ids.push_back(old.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "a"}));
}

}  // namespace
}  // namespace tidvane
