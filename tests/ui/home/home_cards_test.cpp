/*
 * Checks the plain functions that turn a cleanup plan, a growth list or a storage report into the
 * home cards' texts, badges, rows and positions, with no QML and no services. Findings come from
 * homeFinding in the shape that counts as safe, and tests then change the fields they are about.
 * Sizes are shown in decimal units (2,000,000,000 bytes is 2 GB), while the cut-offs sit at 100
 * MiB. recommendedSummary is handed the idle days, but locationBadge reads stored preferences, so
 * its test replaces the process-wide defaults first.
 */
#include "ui/home/home_cards.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "platform/user_defaults.h"
#include "ui/home/flow_arrangement.h"

namespace tidvane::ui::home {
namespace {

// The title is the last path component; without a slash, npos + 1 wraps to 0 and the whole path is
// taken.
StorageFinding homeFinding(const std::string& path, std::int64_t bytes) {
    StorageFinding f;
    f.url = path;
    f.title = path.substr(path.rfind('/') + 1);
    f.category = JunkCategory::userCaches;
    f.measurement = {.allocatedBytes = bytes, .logicalBytes = bytes, .complete = true};
    f.disposition = StorageDisposition::candidate;
    f.identity = FileIdentity{.device = 1, .inode = static_cast<std::uint64_t>(path.size()), .stamp = 1};
    return f;
}

// No containers and no shared size, so the image counts as unused with its full size. The digit
// only makes the ids differ.
DockerImageCandidate image(char digit, std::int64_t size) {
    return {.id = "sha256:" + std::string(64, digit),
            .names = {},
            .size = size,
            .containers = 0,
            .created = std::nullopt,
            .sharedSize = 0};
}

std::vector<std::string> lineTexts(const std::vector<DetailLine>& lines) {
    std::vector<std::string> out;
    for (const DetailLine& line : lines) out.push_back(line.text);
    return out;
}

TEST(HomeRecommendedCard, EmptyPlan) {
    const RecommendedSummary s = recommendedSummary(CleanupPlan{}, 30);
    EXPECT_EQ(s.header, "NADA PENDENTE");
    EXPECT_EQ(s.amount, "Tudo limpo");
    EXPECT_FALSE(s.recommends);
    EXPECT_TRUE(s.details.empty());
    EXPECT_EQ(s.explanation, "Não há caches nem builds parados para remover neste momento.");

    // Findings left to the user are not recommended, but they change the explanation from nothing
    // to remove to more space further down.
    CleanupPlan choosing;
    choosing.choose = {homeFinding("/h/p/node_modules", 5)};
    EXPECT_EQ(recommendedSummary(choosing, 30).explanation,
              "O que é seguro já foi removido. Abaixo há mais espaço que depende de uma escolha sua.");
}

// A read that stopped short recommends nothing because it saw nothing: it
// never reads as clean, and says why. What it did find is still offered.
TEST(HomeRecommendedCard, AnUnfinishedReadIsNeverClean) {
    const std::string why = "Auxiliar de leitura ausente. Reinstale o aplicativo completo.";
    // The reason goes into the sentence as it stands, its final period included, so the text
    // around it adds none.
    const RecommendedSummary s = recommendedSummary(CleanupPlan{}, 30, why);
    EXPECT_EQ(s.header, "LEITURA INCOMPLETA");
    EXPECT_EQ(s.amount, "Não verificado");
    EXPECT_FALSE(s.recommends);
    EXPECT_TRUE(s.details.empty());
    EXPECT_EQ(s.explanation,
              "A análise não conseguiu ler tudo: Auxiliar de leitura ausente. Reinstale o aplicativo completo. "
              "Analise novamente antes de concluir que não há nada para limpar.");

    CleanupPlan found;
    // One safe finding is enough to bring back the normal header, although the same reason is
    // passed.
    found.safe = {homeFinding("/h/.cache/pip", 1'000'000)};
    const RecommendedSummary partial = recommendedSummary(found, 30, why);
    EXPECT_EQ(partial.header, "PRONTO PARA LIBERAR");
    EXPECT_TRUE(partial.recommends);
}

TEST(HomeRecommendedCard, DockerOnly) {
    // With the other tiers empty the header names Docker. The amount is 400 MB + 100 MB of images
    // + 1,500 MB of cache = 2 GB, given as an upper limit ("até") because the gain on the computer
    // depends on Docker.
    CleanupPlan plan;
    plan.docker = DockerRecommendation{.inventory = {},
                                       .images = {image('a', 400'000'000), image('b', 100'000'000)},
                                       .cacheBytes = 1'500'000'000,
                                       .cacheCount = 1,
                                       .cacheIDs = {"c1"}};
    const RecommendedSummary s = recommendedSummary(plan, 30);
    EXPECT_EQ(s.header, "PRONTO PARA LIBERAR NO DOCKER");
    EXPECT_EQ(s.amount, "até 2 GB");
    EXPECT_TRUE(s.recommends);
    EXPECT_EQ(
        lineTexts(s.details),
        std::vector<std::string>{"2 GB no Docker: 2 imagens sem container e cache de builds sem uso. O ganho "
                                 "no computador depende do Docker."});
    EXPECT_EQ(s.details[0].symbol, "shippingbox.and.arrow.backward.fill");
}

TEST(HomeRecommendedCard, TiersWithTheirSingularAndPluralForms) {
    CleanupPlan plan;
    plan.safe = {homeFinding("/h/.cache/a", 1'000'000'000)};
    plan.idle = {homeFinding("/h/p/target", 2'000'000'000)};
    plan.unused = {homeFinding("/h/.android/avd/a.avd", 3'000'000'000),
                   homeFinding("/h/.android/avd/b.avd", 1'000'000)};
    // With no cache bytes and no cache count, the Docker line names the image only.
    plan.docker = DockerRecommendation{.inventory = {},
                                       .images = {image('c', 50'000'000)},
                                       .cacheBytes = 0,
                                       .cacheCount = 0,
                                       .cacheIDs = {}};
    const RecommendedSummary s = recommendedSummary(plan, 14);
    EXPECT_EQ(s.header, "PRONTO PARA LIBERAR");
    // 1 GB + 2 GB + 3.001 GB is 6.001, shown as 6 GB. Docker's 50 MB is not added, or this would
    // read 6,05 GB; it gets its own "Mais até" line instead.
    EXPECT_EQ(s.amount, "6 GB");
    EXPECT_EQ(
        lineTexts(s.details),
        (std::vector<std::string>{
            "1 GB em caches, logs e temporários · 1 item",
            "2 GB em builds e dependências de projetos parados há 14+ dias · 1 pasta",
            "3 GB em 2 emuladores sem uso há 14+ dias",
            "Mais até 50 MB no Docker: 1 imagem sem container. O ganho no computador depende do Docker.",
        }));

    // Findings of zero bytes raise the counts without touching the sizes, which isolates the
    // plural forms; dropping the 1 MB emulator gives the singular one.
    plan.safe.push_back(homeFinding("/h/.cache/b", 0));
    plan.idle.push_back(homeFinding("/h/q/target", 0));
    plan.unused.pop_back();
    plan.docker.reset();
    const RecommendedSummary more = recommendedSummary(plan, 30);
    EXPECT_EQ(lineTexts(more.details),
              (std::vector<std::string>{
                  "1 GB em caches, logs e temporários · 2 itens",
                  "2 GB em builds e dependências de projetos parados há 30+ dias · 2 pastas",
                  "3 GB em 1 emulador sem uso há 30+ dias",
              }));
}

TEST(HomeRecommendedCard, ZeroByteRecommendationStillRecommends) {
    CleanupPlan plan;
    // The header and amount follow the total bytes, while the recommendation and its details
    // follow whether a tier holds anything, so a finding of zero bytes splits them.
    plan.safe = {homeFinding("/h/.cache/a", 0)};
    const RecommendedSummary s = recommendedSummary(plan, 30);
    EXPECT_EQ(s.header, "NADA PENDENTE");
    EXPECT_EQ(s.amount, "Tudo limpo");
    EXPECT_TRUE(s.recommends) << "green, with the details and the button";
    EXPECT_EQ(lineTexts(s.details), std::vector<std::string>{"0 MB em caches, logs e temporários · 1 item"});
    EXPECT_TRUE(s.explanation.empty());
}

TEST(HomeGrowth, HundredMebibytesIsTheBoundary) {
    // 104,857,600 is exactly 100 MiB and is kept; one byte less is dropped, even for a new entry.
    // The result keeps the input order, so /a stays ahead of the larger /c.
    const std::vector<StorageGrowth> growth{{.id = "/a", .title = "a", .delta = 104'857'600, .isNew = false},
                                            {.id = "/b", .title = "b", .delta = 104'857'599, .isNew = true},
                                            {.id = "/c", .title = "c", .delta = 900'000'000, .isNew = true}};
    const auto grown = grownEntries(growth);
    ASSERT_EQ(grown.size(), 2u);
    EXPECT_EQ(grown[0].id, "/a");
    EXPECT_EQ(grown[1].id, "/c");
}

TEST(HomeGrowth, FreeSpaceLineTable) {
    struct Case {
        std::optional<std::int64_t> delta;
        std::int64_t now;
        std::optional<FreeSpaceLine> line;
    };
    // The earlier value is now minus delta: 50,000,000,000 + 104,857,600 reads 50,1 GB. The change
    // in brackets appears from 100 MiB in either direction, and the flag is set for a fall of that
    // size but not for a rise. No delta, or a free space of zero, gives no line.
    const Case cases[] = {
        {0, 50'000'000'000, FreeSpaceLine{"Livre: 50 GB → 50 GB", false}},
        {-104'857'600, 50'000'000'000, FreeSpaceLine{"Livre: 50,1 GB → 50 GB (−104,9 MB)", true}},
        {-104'857'599, 50'000'000'000, FreeSpaceLine{"Livre: 50,1 GB → 50 GB", false}},
        {209'715'200, 50'000'000'000, FreeSpaceLine{"Livre: 49,79 GB → 50 GB (+209,7 MB)", false}},
        {std::nullopt, 50'000'000'000, std::nullopt},
        {5'000'000'000, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(freeSpaceLine(c.delta, c.now), c.line) << (c.delta ? *c.delta : -1);
    }
}

TEST(HomeMoreSpace, HeavyweightsByExactPath) {
    StorageReport report;
    // The 900 GB parent and child would lead the list if paths were matched by prefix. The
    // simulator folder is one byte under 100 MiB and drops out; the rest come back largest first.
    report.findings = {
        homeFinding("/home/al/Library/Containers/com.docker.docker",
                    900'000'000'000),  // the parent: not Docker
        homeFinding("/home/al/Library/Containers/com.docker.docker/Data/vms",
                    900'000'000'000),  // a child: neither
        homeFinding("/home/al/Library/Containers/com.docker.docker/Data", 104'857'600),
        homeFinding("/home/al/Library/Developer/CoreSimulator/Devices", 104'857'599),
        homeFinding("/home/al/Library/Application Support/Claude/vm_bundles", 104'857'600),
        homeFinding("/home/al/.android/avd", 2'000'000'000),
    };
    const auto heavy = heavyweights(report, "/home/al");
    EXPECT_EQ(heavy, (std::vector<Heavyweight>{{"Emuladores Android", 2'000'000'000},
                                               {"Docker", 104'857'600},
                                               {"VM do Claude", 104'857'600}}));
}

TEST(HomeMoreSpace, ChromeCopiesAreTheSharedFindings) {
    StorageReport report;
    report.findings = {homeFinding("/a", 1), homeFinding("/b", 2), homeFinding("/c", 3)};
    report.findings[0].sharedBlocks = true;
    report.findings[2].sharedBlocks = true;
    // Even without an identity the finding is listed, since the shared-blocks flag alone decides.
    report.findings[2].identity.reset();
    const auto copies = chromeCopies(report);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].url, "/a");
    EXPECT_EQ(copies[1].url, "/c");
}

TEST(HomeLargestLocations, EachBadge) {
    // Default preferences (30 idle days, nothing never-clean) for the tiers.
    platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
    struct Case {
        const char* why;
        StorageFinding finding;
        LocationBadge badge;
    };
    // The variants differ from this safe cache, or from one another, by a few fields, so a wrong
    // badge points at the rule that failed.
    auto base = homeFinding("/home/al/.cache/pip", 10);
    auto review = base;
    review.disposition = StorageDisposition::review;
    review.category = JunkCategory::projectArtifacts;
    review.url = "/home/al/p/app/node_modules";
    auto idle = review;
    // 400 days is past the default 30, which turns the user's choice into an idle project.
    idle.idleDays = 400;
    auto inUse = base;
    inUse.disposition = StorageDisposition::inUse;
    auto protectedOne = base;
    protectedOne.disposition = StorageDisposition::protected_;
    auto incomplete = base;
    incomplete.measurement.complete = false;
    auto noIdentity = base;
    noIdentity.identity.reset();
    auto simulator = base;
    // A simulator is judged by its idle days: 1 gives it no tier, so it is preserved despite being
    // a candidate, and 4000 gives "Sem uso".
    simulator.removal = RemovalMethod::simulator("UDID");
    simulator.idleDays = 1;
    const Case cases[] = {
        {"safe", base, {"Seguro", "green"}},
        {"idle project", idle, {"Projeto parado", "teal"}},
        {"a simulator idle long enough",
         [&] {
             auto s = simulator;
             s.idleDays = 4000;
             return s;
         }(),
         {"Sem uso", "teal"}},
        {"the user chooses", review, {"Você escolhe", "orange"}},
        {"in use", inUse, {"Em uso", "blue"}},
        {"protected", protectedOne, {"Preservado", "secondary"}},
        {"incomplete", incomplete, {"Preservado", "secondary"}},
        {"without identity", noIdentity, {"Preservado", "secondary"}},
        {"a recent simulator has no tier", simulator, {"Preservado", "secondary"}},
    };
    for (const Case& c : cases) EXPECT_EQ(locationBadge(c.finding), c.badge) << c.why;

    // Excluded by the user: selectable findings only.
    CleanupPreferences::setExcludedPaths({"/home/al/.cache"});
    // Excluding the parent folder is enough to cover the finding below it.
    EXPECT_EQ(locationBadge(base), (LocationBadge{"Protegido por você", "secondary"}));
    EXPECT_EQ(locationBadge(inUse), (LocationBadge{"Em uso", "blue"}));
    // Fresh defaults again, so the exclusion does not reach later tests in this process.
    platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
}

TEST(HomeLargestLocations, SevenAtMostAndBarsScaledToTheFirst) {
    StorageReport report;
    // Pushed smallest first, 1000 to 9000, so the result also shows the sorting: /l/8 leads and
    // /l/2, with 3000, is seventh.
    for (int i = 0; i < 9; ++i)
        report.findings.push_back(homeFinding("/l/" + std::to_string(i), (i + 1) * 1000));
    const auto top = topLocations(report);
    ASSERT_EQ(top.size(), 7u);
    EXPECT_EQ(top.front().url, "/l/8");
    EXPECT_EQ(top.back().url, "/l/2");
    EXPECT_DOUBLE_EQ(barFraction(9000, 9000), 1.0);
    EXPECT_DOUBLE_EQ(barFraction(4500, 9000), 0.5);
    // Scale 1: the largest has 0 bytes, every bar is the view's minimum.
    EXPECT_DOUBLE_EQ(barFraction(0, 0), 0.0);
    report.findings.resize(3);
    EXPECT_EQ(topLocations(report).size(), 3u);
}

TEST(FlowArrangement, Table) {
    struct Case {
        const char* why;
        double width;
        std::vector<QSizeF> sizes;
        std::vector<QPointF> points;
        QSizeF size;
    };
    // No sum of widths passes infinity, so nothing wraps.
    const double unbounded = std::numeric_limits<double>::infinity();
    // The gap of 8 applies within rows and between them. 40 + 8 + 40 = 88 fits in 100, but a third
    // item would need 136, so it starts a row at 12 + 8 = 20, below the tallest item of the first.
    // The wide item starts at 10 + 8 = 18 and the next one at 18 + 20 + 8 = 46; the reported width
    // grows to 150, past the width offered.
    const Case cases[] = {
        {"empty", 100, {}, {}, {0, 0}},
        {"wraps when the next would pass the width",
         100,
         {{40, 10}, {40, 12}, {40, 10}},
         {{0, 0}, {48, 0}, {0, 20}},
         {88, 30}},
        {"exactly fits", 88, {{40, 10}, {40, 10}}, {{0, 0}, {48, 0}}, {88, 10}},
        {"an item wider than the width sits alone and overflows",
         100,
         {{30, 10}, {150, 20}, {30, 10}},
         {{0, 0}, {0, 18}, {0, 46}},
         {150, 56}},
        {"unbounded: one row",
         unbounded,
         {{40, 10}, {40, 12}, {40, 10}},
         {{0, 0}, {48, 0}, {96, 0}},
         {136, 12}},
    };
    for (const Case& c : cases) {
        const FlowPlacement placement = arrangeFlow(c.width, c.sizes, 8);
        EXPECT_EQ(placement.points, c.points) << c.why;
        EXPECT_EQ(placement.size, c.size) << c.why;
    }
}

}  // namespace
}  // namespace tidvane::ui::home
