/*
 * Checks the rules that decide what the inventory shows and what can go into a review, by calling
 * them directly without building a window. The findings tests share one fixture: its findings
 * become items, a parallel list of flags says which may be selected, and evaluate combines both
 * with a view state into listed, grouped and chosen indexes. Selecting the recommended findings
 * then builds on such a result. The remaining tests stand alone and cover the checkbox rule,
 * development resources, Portuguese labels, the age of Docker caches, and the requests that open a
 * Docker review.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ui/review/docker_review_requests.h"
#include "model/cleanup_plan.h"
#include "model/finding_presentation.h"
#include "ui/inventory/docker_summary.h"
#include "ui/inventory/inventory_fixture.h"
#include "ui/inventory/inventory_rules.h"

namespace tidvane::ui {
namespace {

namespace p = test::inventory_paths;
using E = StorageEnvironment;

// Supplies one report, already turned into items, together with the selectable flag of each item.
// gtest builds a new instance for every test, so a change made in one test cannot reach another.
class InventoryRulesTest : public ::testing::Test {
protected:
    // Flags are pushed in item order, so selectable[i] speaks for items[i]. The two vectors go to
    // the rules side by side; reordering or filtering only one of them would attach flags to the
    // wrong findings.
    InventoryRulesTest() {
        for (const auto& item : items) selectable.push_back(isReviewable(*item.finding));
    }

    // The rules return positions in items, not findings. Turning them into keys makes the
    // expectations readable and keeps their order, so a comparison also fails when the right
    // findings come out in the wrong order.
    QStringList pathsOf(const std::vector<int>& indexes) const {
        QStringList paths;
        for (int index : indexes) paths << items[static_cast<std::size_t>(index)].key;
        return paths;
    }

    // Members are initialised in declaration order: preferences exists before the findings are
    // made, and findings before items, which is computed from it. Keep this order when adding
    // members. The constructor body runs last, once items is filled.
    test::InventoryPreferences preferences;
    std::vector<StorageFinding> findings = test::inventoryFindings();
    std::vector<InventoryFinding> items = inventoryFindings(findings, "/home/al");
    std::vector<bool> selectable;
};

// The path constants are std::string while item keys are QString, so the expected lists are
// converted here once, in the order written.
QStringList qPaths(std::initializer_list<std::string> paths) {
    QStringList list;
    for (const auto& path : paths) list << QString::fromStdString(path);
    return list;
}

// The tool filter, then the search (title or path, any case, untrimmed),
// always in report order.
TEST_F(InventoryRulesTest, ToolFilterThenSearch) {
    struct Case {
        const char* name;
        std::optional<E> environment;
        QString search;
        QStringList expected;
    };
    // The first row fixes the report order of all twelve findings. The five tool rows split those
    // twelve without overlap: 1 for Chrome, 1 for Docker, 2 for Xcode, 3 for Android and 5 for the
    // other tools. The row searching for a single blank lists eight, those with a space in title
    // or path; trimming the search would make it empty and list all twelve.
    const Case cases[] = {
        {"everything", std::nullopt, "",
         qPaths({p::installer, p::chromeClone, p::dockerDisk, p::xcodeApp, p::derivedData, p::gradle, p::npm,
                 p::kept, p::unread, p::unknownIdentity, p::noCategory, p::emulator})},
        {"chrome: the browser clone only", E::chrome, "", qPaths({p::chromeClone})},
        {"docker", E::docker, "", qPaths({p::dockerDisk})},
        {"xcode: the app in /Applications and DerivedData", E::xcode, "",
         qPaths({p::xcodeApp, p::derivedData})},
        {"android", E::android, "", qPaths({p::gradle, p::unread, p::emulator})},
        {"other tools: the package cache and every unclassified finding", E::other, "",
         qPaths({p::installer, p::npm, p::kept, p::unknownIdentity, p::noCategory})},
        {"title in another case", std::nullopt, "DERIVED", qPaths({p::derivedData})},
        {"accented title", std::nullopt, "CÓPIA", qPaths({p::chromeClone})},
        {"path", std::nullopt, "/downloads/", qPaths({p::installer, p::unknownIdentity})},
        {"search within the tool", E::android, "cache", qPaths({p::gradle, p::unread})},
        {"the reason is not searched", std::nullopt, "Motivo", {}},
        {"blanks are not trimmed", std::nullopt, " ",
         qPaths({p::chromeClone, p::dockerDisk, p::gradle, p::npm, p::kept, p::unread, p::noCategory,
                 p::emulator})},
        {"nothing under a tool", E::chrome, "xcode", {}},
    };
    // Each case starts from a new state, so no tool or search carries over from the case before.
    for (const Case& c : cases) {
        InventoryViewState state;
        state.environment = c.environment;
        state.search = c.search;
        EXPECT_EQ(pathsOf(evaluate(items, selectable, state).items), c.expected) << c.name;
    }
}

// Without a filter the four groups hold 5, 2, 3 and 2 findings, which is all twelve, each in
// exactly one group. Grouping does not look at the selectable flags: p::kept and
// p::unknownIdentity count as recommended although neither can be chosen.
TEST_F(InventoryRulesTest, ReviewGroupsFollowTheItems) {
    InventoryViewState state;
    auto rules = evaluate(items, selectable, state);
    // The lambda captures rules by reference, so after rules is reassigned below it reads the
    // groups of the new evaluation. Capturing by value would keep checking the unfiltered ones.
    auto members = [&](ReviewGroup group) { return pathsOf(rules.members[static_cast<std::size_t>(group)]); };
    EXPECT_EQ(members(ReviewGroup::recommended),
              qPaths({p::installer, p::chromeClone, p::derivedData, p::kept, p::unknownIdentity}));
    EXPECT_EQ(members(ReviewGroup::attention), qPaths({p::gradle, p::noCategory}));
    EXPECT_EQ(members(ReviewGroup::preserved), qPaths({p::dockerDisk, p::xcodeApp, p::emulator}));
    // The partial candidate sits with the unverified finding.
    EXPECT_EQ(members(ReviewGroup::unknown), qPaths({p::npm, p::unread}));

    // Groups are made from the listed items, not from the whole report. Android lists three
    // findings, which land in three different groups and leave the recommended one empty.
    state.environment = E::android;
    rules = evaluate(items, selectable, state);
    EXPECT_TRUE(members(ReviewGroup::recommended).isEmpty());
    EXPECT_EQ(members(ReviewGroup::attention), qPaths({p::gradle}));
    EXPECT_EQ(members(ReviewGroup::preserved), qPaths({p::emulator}));
    EXPECT_EQ(members(ReviewGroup::unknown), qPaths({p::unread}));
}

TEST(InventoryReviewGroup, ByMeasurementThenDisposition) {
    using D = StorageDisposition;
    struct Case {
        D disposition;
        bool complete;
        ReviewGroup expected;
    };
    // An incomplete measurement outweighs the disposition: a candidate is recommended when
    // measured fully, but unknown when measured in part, and an in-use finding likewise moves from
    // preserved to unknown.
    const Case cases[] = {
        {D::candidate, true, ReviewGroup::recommended}, {D::review, true, ReviewGroup::attention},
        {D::inUse, true, ReviewGroup::preserved},       {D::protected_, true, ReviewGroup::preserved},
        {D::unverified, true, ReviewGroup::unknown},    {D::candidate, false, ReviewGroup::unknown},
        {D::inUse, false, ReviewGroup::unknown},
    };
    for (const Case& c : cases) {
        StorageFinding finding;
        finding.disposition = c.disposition;
        finding.measurement.complete = c.complete;
        EXPECT_EQ(reviewGroupOf(finding), c.expected)
            << title(c.disposition) << (c.complete ? " complete" : " partial");
    }
}

// Category or consequence, complete, candidate or review, identity, not
// never-clean: the in-use emulator has a consequence but is blocked.
TEST_F(InventoryRulesTest, OnlyReviewableFindingsCanBeChosen) {
    InventoryViewState state;
    // Every key is selected, plus one that belongs to no item. Of these thirteen keys four come
    // back as chosen: a selected key counts only if it matches an item whose flag is set.
    for (const auto& item : items) state.selection.insert(item.key);
    state.selection.insert(QStringLiteral("/home/al/sumiu"));
    EXPECT_EQ(pathsOf(evaluate(items, selectable, state).chosen),
              qPaths({p::installer, p::chromeClone, p::derivedData, p::gradle}));
}

// Chosen findings hidden by the tool or the search still count.
TEST_F(InventoryRulesTest, HiddenSelectedFindingsStayChosen) {
    InventoryViewState state;
    // Neither selected finding belongs to Xcode, so the listed and chosen results have nothing in
    // common. That shows chosen is worked out from all items rather than from the filtered list.
    state.selection = {QString::fromStdString(p::installer), QString::fromStdString(p::gradle)};
    state.search = "xcode";
    state.environment = E::xcode;
    const auto rules = evaluate(items, selectable, state);
    EXPECT_EQ(pathsOf(rules.items), qPaths({p::xcodeApp, p::derivedData}));
    EXPECT_EQ(pathsOf(rules.chosen), qPaths({p::installer, p::gradle}));
}

// Five findings are recommended without a filter, but two of them are not selectable, so three are
// added. With the Android filter the recommended group is empty and the selection stays as it was.
TEST_F(InventoryRulesTest, RecommendedOfTheFilterAddsListedSelectableCandidates) {
    struct Case {
        const char* name;
        std::optional<E> environment;
        QString search;
        QStringList expectedAdded;
    };
    const Case cases[] = {
        // The never-clean, identity-less and partial candidates stay out.
        {"all tools", std::nullopt, "", qPaths({p::installer, p::chromeClone, p::derivedData})},
        {"a search matching some candidates", std::nullopt, "DERIVED", qPaths({p::derivedData})},
        // Gradle's caches are under review, not candidates.
        {"android has no candidate", E::android, "", {}},
    };
    // This key matches no item and is already selected. Expecting it in every result proves that
    // the function adds to the selection instead of replacing it.
    const QString earlier = QStringLiteral("/home/al/antes");
    for (const Case& c : cases) {
        InventoryViewState state;
        state.environment = c.environment;
        state.search = c.search;
        // The result holds indexes into items, so it must be passed on with the same items and
        // selectable vectors it was evaluated from.
        const auto rules = evaluate(items, selectable, state);
        QSet<QString> expected(c.expectedAdded.begin(), c.expectedAdded.end());
        expected.insert(earlier);
        EXPECT_EQ(withRecommendedOfFilter({earlier}, items, selectable, rules), expected) << c.name;
    }
}

// The last argument says whether the finding is selectable, the one before it whether the box is
// being ticked. In the third call a ticked key that is already selected drops out because it is
// not selectable; the fourth shows that removing an absent key changes nothing.
TEST(InventoryCheckbox, OnlySelectableFindingsGoIn) {
    const QString key = QStringLiteral("/a");
    EXPECT_EQ(switchCheck({}, key, true, true), QSet<QString>{key});
    EXPECT_EQ(switchCheck({key}, key, false, true), QSet<QString>{});
    EXPECT_EQ(switchCheck({key}, key, true, false), QSet<QString>{});
    EXPECT_EQ(switchCheck({}, key, false, false), QSet<QString>{});
}

TEST(InventoryDevelopmentItems, ToolThenSearchOnTitleOrLocation) {
    const auto resources = test::inventoryResources();
    struct Case {
        const char* name;
        std::optional<E> environment;
        QString search;
        std::vector<std::string> expectedTitles;
    };
    const Case cases[] = {
        {"all", std::nullopt, "", {"app · feature-x", "iPhone 15", "Pixel 7", "Claude Code"}},
        {"xcode keeps simulators", E::xcode, "", {"iPhone 15"}},
        {"android keeps emulators", E::android, "", {"Pixel 7"}},
        {"other keeps worktrees and agents", E::other, "", {"app · feature-x", "Claude Code"}},
        {"chrome keeps none", E::chrome, "", {}},
        {"docker keeps none", E::docker, "", {}},
        {"title, any case", std::nullopt, "IPHONE", {"iPhone 15"}},
        {"location", std::nullopt, "/avd/", {"Pixel 7"}},
        // Claude Code has no location: only its title can match.
        {"no location", std::nullopt, "/home/al", {"app · feature-x", "iPhone 15", "Pixel 7"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        // Titles are gathered in the order returned, so the comparison checks the order of the
        // resources as well as which ones pass.
        for (const auto& resource : developmentItems(resources, c.environment, c.search))
            titles.push_back(resource.title);
        EXPECT_EQ(titles, c.expectedTitles) << c.name;
    }
}

// Only 1 takes the singular; zero uses the plural form, as Portuguese labels here expect.
// Thousands are grouped with a dot, so 12345 reads 12.345.
TEST(InventoryTexts, CountsAndGroupLabels) {
    EXPECT_EQ(selectedCountText(0), "0 itens selecionados");
    EXPECT_EQ(selectedCountText(1), "1 item selecionado");
    EXPECT_EQ(selectedCountText(2), "2 itens selecionados");
    EXPECT_EQ(selectedCountText(12345), "12.345 itens selecionados");
    EXPECT_EQ(reviewButtonTitle(0), "Revisar 0 itens");
    EXPECT_EQ(reviewButtonTitle(1), "Revisar 1 item");
    EXPECT_EQ(reviewButtonTitle(3), "Revisar 3 itens");
    EXPECT_EQ(groupHeaderText(ReviewGroup::attention, 3), "Exigem atenção · 3");
    EXPECT_EQ(groupHeaderText(ReviewGroup::unknown, 1), "Não verificados · 1");
}

// ---- the Docker and simulator-runtime cards ----

TEST(InventoryDockerCard, ImagesWithoutContainersAndOldCaches) {
    const platform::Date now = test::inventoryNow();
    struct Case {
        const char* name;
        DockerInventory inventory;
        int images;
        bool oldCaches;
    };
    // Each variant changes one thing in a fresh copy of the fixture. Altering caches[0] alone is
    // enough to turn the answer to false, so it is the fixture's only old cache. At 23 hours since
    // last use it is still inside the 24-hour limit.
    DockerInventory allUsed = test::inventoryDocker();
    for (auto& image : allUsed.images) image.containers = 1;
    DockerInventory noOld = test::inventoryDocker();
    noOld.caches[0].lastUsed = now - std::chrono::hours(23);
    DockerInventory oldButInUse = test::inventoryDocker();
    oldButInUse.caches[0].inUse = true;
    DockerInventory neverUsed = test::inventoryDocker();
    neverUsed.caches[0].lastUsed.reset();
    const Case cases[] = {
        {"fixture", test::inventoryDocker(), 2, true},
        {"every image has containers", allUsed, 0, true},
        {"caches used within 24 hours", noOld, 2, false},
        {"an old cache in use", oldButInUse, 2, false},
        {"a cache never used is not old", neverUsed, 2, false},
        {"empty engine", DockerInventory{}, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imagesWithoutContainers(c.inventory), c.images) << c.name;
        EXPECT_EQ(hasOldCaches(c.inventory, now), c.oldCaches) << c.name;
    }
    EXPECT_EQ(imagesButtonTitle(0), "Revisar 0 imagens sem containers");
    EXPECT_EQ(imagesButtonTitle(1), "Revisar 1 imagem sem containers");
    EXPECT_EQ(imagesButtonTitle(2), "Revisar 2 imagens sem containers");
}

// The next moment a cache turns old: the earliest among those that will,
// just past a day after its last use. Old, in-use and never-used caches
// wait for nothing.
TEST(InventoryDockerCard, TheNextCacheToTurnOld) {
    const platform::Date now = platform::now();
    auto cache = [](std::string id, bool inUse, std::optional<platform::Date> lastUsed) {
        return DockerCacheCandidate{.id = std::move(id), .inUse = inUse, .lastUsed = lastUsed, .size = 1};
    };
    DockerInventory inventory;
    // With a limit of 24 hours, "old" has already passed it, "soon" has one hour left and "later"
    // has 23. "held" would be first, after 30 minutes, but is in use and must be skipped. The
    // expected answer is therefore just past one hour from now.
    inventory.caches = {cache("old", false, now - std::chrono::hours(48)),
                        cache("later", false, now - std::chrono::hours(1)),
                        cache("soon", false, now - std::chrono::hours(23)),
                        cache("held", true, now - std::chrono::minutes(23 * 60 + 30)),
                        cache("never", false, std::nullopt)};
    const std::optional<platform::Date> next = nextOldCacheDate(inventory, now);
    ASSERT_TRUE(next.has_value());
    EXPECT_GT(*next, now + std::chrono::hours(1));
    EXPECT_LE(*next, now + std::chrono::hours(1) + std::chrono::seconds(1));
    // Two milliseconds before the returned moment "soon" must not count yet, and at that moment it
    // must. This ties nextOldCacheDate to oldCaches: anyone waking at the returned time finds the
    // new cache, not an unchanged list.
    EXPECT_EQ(oldCaches(inventory, *next - std::chrono::milliseconds(2)).size(), 1u) << "only the old one before";
    EXPECT_EQ(oldCaches(inventory, *next).size(), 2u) << "the next one is old from then on";
    // Keeps only the first cache, which is already old, so no later change is left to wait for.
    inventory.caches.resize(1);
    EXPECT_EQ(nextOldCacheDate(inventory, now), std::nullopt);
}

// The match is on a substring, so "dockerd" qualifies while "Doca" does not. Matching messages
// keep their order and wording.
TEST(InventoryDockerCard, IssuesNamingDockerInAnyCase) {
    EXPECT_EQ(dockerIssues({"Docker: sem resposta", "Sem acesso a ~/Library/Mail", "O DOCKER parou",
                            "dockerd lento", "Doca cheia"}),
              (QStringList{"Docker: sem resposta", "O DOCKER parou", "dockerd lento"}));
    EXPECT_TRUE(dockerIssues({}).isEmpty());
}

TEST(InventoryDockerCard, RowLabels) {
    struct Case {
        const char* type;
        const char* name;
    };
    // The last type has no translation and shows its own name, so an unfamiliar row still gets a
    // label.
    const Case cases[] = {{"Images", "Imagens"},
                          {"Containers", "Containers"},
                          {"Local Volumes", "Volumes locais"},
                          {"Build Cache", "Cache de builds"},
                          {"Volume Snapshots", "Volume Snapshots"}};
    for (const Case& c : cases) {
        const DockerRowTexts texts = dockerRowTexts(
            {.type = c.type, .count = "4", .active = "1", .size = "2.5GB", .reclaimable = "1.1GB (44%)"});
        EXPECT_EQ(texts.name, QString::fromUtf8(c.name));
        EXPECT_EQ(texts.activeText, "1 ativos de 4");
        EXPECT_EQ(texts.size, "2.5GB");
        EXPECT_EQ(texts.reclaimableText, "Estimativa recuperável: 1.1GB (44%)");
    }
}

// Both requests carry the whole inventory and preselect nothing; the build
// cache's is limited to the caches old at the time of the request.
TEST(InventoryDockerCard, RequestsCarryTheInventory) {
    const DockerInventory inventory = test::inventoryDocker();
    const CleanupRequest images = dockerImagesRequest(inventory);
    EXPECT_EQ(images.title, "Imagens Docker");
    ASSERT_TRUE(std::holds_alternative<CleanupRequest::Images>(images.target));
    EXPECT_EQ(std::get<CleanupRequest::Images>(images.target).inventory, inventory);
    EXPECT_TRUE(images.initialSelection.empty());
    EXPECT_FALSE(images.docker.has_value());

    // The time is passed in, so which caches count as old depends on the fixture's date and not on
    // the system clock. One cache id is targeted, although the inventory inside the request
    // remains complete.
    const CleanupRequest cache = dockerBuildCacheRequest(inventory, test::inventoryNow());
    EXPECT_EQ(cache.title, "Cache de builds Docker");
    ASSERT_TRUE(std::holds_alternative<CleanupRequest::BuildCache>(cache.target));
    const auto& target = std::get<CleanupRequest::BuildCache>(cache.target);
    EXPECT_EQ(target.inventory, inventory);
    EXPECT_EQ(target.cacheIDs, (std::set<std::string>{"velho"}));
    EXPECT_TRUE(cache.initialSelection.empty());
    EXPECT_FALSE(cache.docker.has_value());
    EXPECT_NE(cache.id, dockerImagesRequest(inventory).id);
}

TEST(InventoryRuntimeCard, RowTexts) {
    struct Case {
        std::int64_t bytes;
        const char* size;
    };
    // Zero and negative sizes both read "0 MB", so a minus sign never reaches the label. Units are
    // decimal with a comma: 7,300,000,000 bytes divided by 1,000,000,000 gives "7,3 GB".
    const Case cases[] = {{0, "0 MB"}, {-5, "0 MB"}, {7'300'000'000, "7,3 GB"}};
    for (const Case& c : cases) {
        const RuntimeRowTexts texts = runtimeRowTexts(
            {.id = "r", .version = "17.2", .sizeBytes = c.bytes, .lastUsed = "Não informado"});
        EXPECT_EQ(texts.version, "Versão 17.2");
        EXPECT_EQ(texts.lastUsed, "Último uso: Não informado");
        EXPECT_EQ(texts.size, QString::fromUtf8(c.size)) << c.bytes;
    }
}

}  // namespace
}  // namespace tidvane::ui
