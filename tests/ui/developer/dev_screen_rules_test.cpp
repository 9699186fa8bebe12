// The developer screen's frame: the header, the tiles and their captions, the
// cleanup bar, the blocked banner, the message of an empty filter and the
// line that tells the sidebar badge from the measurement.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/developer/dev_junk_fixture.h"
#include "ui/developer/dev_screen_rules.h"

namespace tidvane::ui {
namespace {

using test::devFinding;
using test::GB;
using test::MB;

// Expected texts follow three rules: a finding inside another listed one adds nothing, shared
// blocks add nothing, and a negative total shows as zero.
TEST(DevScreenRules, ByteTextCountsANestedFindingOnceAndSharedBlocksNever) {
    const auto folder = devFinding("/h/code/app", "app", JunkCategory::projectArtifacts, 3 * GB);
    const auto inside = devFinding("/h/code/app/node_modules", "nm", JunkCategory::projectArtifacts, 2 * GB);
    // A sibling whose name only begins like the folder's is not inside it.
    const auto sibling = devFinding("/h/code/application", "other", JunkCategory::projectArtifacts, GB);
    auto shared = devFinding("/h/.codex/sessions", "s", JunkCategory::aiTools, 5 * GB);
    shared.sharedBlocks = true;
    const auto negative = devFinding("/h/odd", "odd", JunkCategory::devCaches, -4 * GB);

    // The cases hold pointers to the findings above, which must stay in scope until the loop has
    // run.
    struct Case {
        const char* name;
        std::vector<const StorageFinding*> findings;
        const char* text;
    };
    // In the nested case the inner folder comes first, so the result may not depend on order: 3 GB
    // and 2 GB give 3 GB, not 5. The sibling is counted in full, 3 + 1 = 4 GB.
    const std::vector<Case> cases{
        {"nothing", {}, "0 MB"},
        {"folder and a folder inside it", {&inside, &folder}, "3 GB"},
        {"a sibling with the same prefix", {&folder, &sibling}, "4 GB"},
        {"shared blocks", {&shared}, "0 MB"},
        {"shared blocks beside a folder", {&shared, &folder}, "3 GB"},
        {"a total below 1", {&negative}, "0 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(findingsByteText(c.findings), c.text) << c.name;
}

// Walks through the four combinations of analysed and scanning. The first-run page is expected
// just when both are false.
TEST(DevScreenRules, HeaderFollowsTheFirstAnalysis) {
    struct Case {
        bool analysed;
        bool scanning;
        std::optional<QString> badge;
        const char* action;
        bool firstRun;
    };
    // While scanning, the action reads the same whether or not an analysis exists; the badge
    // depends on analysed alone.
    const std::vector<Case> cases{
        {false, false, std::nullopt, "Analisar agora", true},
        // The first analysis: the full layout, no badge yet.
        {false, true, std::nullopt, "Analisando…", false},
        {true, true, QStringLiteral("7 GB"), "Analisando…", false},
        {true, false, QStringLiteral("7 GB"), "Analisar de novo", false},
    };
    for (const Case& c : cases) {
        // The same size text is passed in every case, so a missing badge shows that the header
        // dropped it and not that it had none.
        const DevHeader header = devHeader(c.analysed, c.scanning, QStringLiteral("7 GB"));
        // The two flags print as digits on failure: 01 means not analysed but scanning.
        EXPECT_EQ(header.badge, c.badge) << c.analysed << c.scanning;
        EXPECT_EQ(header.actionTitle, c.action);
        EXPECT_EQ(header.showsFirstRun, c.firstRun);
    }
}

// The captions expected here take the singular "item" for exactly 1 and "itens" for other counts,
// zero included.
TEST(DevScreenRules, TilesCountInItensEvenForOne) {
    struct Case {
        const char* name;
        int safe;
        int available;
        int chosen;
        std::array<const char*, 3> captions;
    };
    // At zero, the first and last tiles switch to a sentence of their own, while the middle one
    // still counts "0 itens" and keeps its invitation to mark them.
    const std::vector<Case> cases{
        {"nothing at all",
         0,
         0,
         0,
         {"Nada pendente", "0 itens · toque para marcar todos", "Nenhum item marcado"}},
        {"one of each",
         1,
         1,
         1,
         {"Toque para marcar 1 item", "1 item · toque para marcar todos", "1 item · toque para revisar"}},
        {"many",
         3,
         12,
         5,
         {"Toque para marcar 3 itens", "12 itens · toque para marcar todos", "5 itens · toque para revisar"}},
    };
    for (const Case& c : cases) {
        // The sizes stay fixed across the cases because captions depend on counts alone. Tiles
        // come back in the order recommended, available, selected, which the index below relies
        // on.
        const auto tiles = summaryTiles(45, {c.safe, QStringLiteral("1 GB")}, {c.available, QStringLiteral("2 GB")},
                                        {c.chosen, QStringLiteral("3 GB")});
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(tiles[i].caption, c.captions[i]) << c.name << " tile " << i;
    }

    const auto tiles = summaryTiles(45, {1, QStringLiteral("1 GB")}, {2, QStringLiteral("2 GB")},
                                    {0, QStringLiteral("0 MB")});
    // Compares whole tiles once, covering the fields the caption loop skips. The 45 passed in
    // reappears as "45+ dias" in the first subtitle, and each size text is shown unchanged.
    const std::array<DevTile, 3> expected{{
        {DevTileKind::recommended, "RECOMENDADO", "Seguros e parados há 45+ dias", "1 GB", "Toque para marcar 1 item",
         "green"},
        {DevTileKind::available, "DISPONÍVEL", "Tudo o que pode ser removido", "2 GB",
         "2 itens · toque para marcar todos", "orange"},
        {DevTileKind::selected, "SELECIONADO", "Pronto para limpar", "0 MB", "Nenhum item marcado", "blue"},
    }};
    EXPECT_EQ(tiles, expected);
}

// The last field of each expected bar is whether the button can be pressed: it needs at least one
// chosen item and no work in progress.
TEST(DevScreenRules, CleanupBarSaysItemMarcadoForOneAndWaitsForIdle) {
    const QString idleDetail =
        QStringLiteral("Na confirmação você escolhe entre apagar agora ou mover para a Lixeira.");
    struct Case {
        const char* name;
        int chosen;
        bool cleaning;
        bool busy;
        DevCleanupBar bar;
    };
    // With nothing chosen, the size is left out of both title and button, although 4 GB is still
    // passed in. While busy, the button keeps its size and is merely disabled, so the text does
    // not jump during an analysis or a cleanup.
    const std::vector<Case> cases{
        {"nothing chosen",
         0,
         false,
         false,
         {"Marque itens na lista ou use \"Marcar recomendados\"", idleDetail, "Limpar seleção", false}},
        {"one chosen", 1, false, false, {"1 item marcado · 4 GB", idleDetail, "Limpar 4 GB", true}},
        {"two chosen", 2, false, false, {"2 itens marcados · 4 GB", idleDetail, "Limpar 4 GB", true}},
        {"analysing", 2, false, true, {"2 itens marcados · 4 GB", idleDetail, "Limpar 4 GB", false}},
        {"cleaning", 2, true, true, {"2 itens marcados · 4 GB", "Removendo 3 de 7…", "Limpar 4 GB", false}},
    };
    for (const Case& c : cases) {
        // The progress text is supplied in every case, yet it may replace the usual detail only
        // while cleaning. The "analysing" case proves this: it is busy but keeps the idle detail.
        EXPECT_EQ(cleanupBar({c.chosen, QStringLiteral("4 GB")}, c.cleaning, QStringLiteral("Removendo 3 de 7…"),
                             c.busy),
                  c.bar)
            << c.name;
    }
}

TEST(DevScreenRules, BlockedBannerListsFourGroupsAndCountsAll) {
    // Without groups there is no banner at all, rather than one that reports 0 MB.
    EXPECT_FALSE(blockedBanner({}));
    // Six groups, two more than the list names, given from largest to smallest. The third value of
    // each group appears in none of the expected texts.
    const std::vector<BlockedGroup> six{
        {"Xcode", 6 * GB, 3},   {"qemu-system", 5 * GB, 1}, {"node", 4 * GB, 2},
        {"Docker", 3 * GB, 1},  {"Slack", 2 * GB, 1},       {"Outros processos", 1 * GB, 4},
    };
    const auto banner = blockedBanner(six);
    // Fatal, since the optional is dereferenced right after.
    ASSERT_TRUE(banner);
    // The total covers the two unnamed groups too: 6 + 5 + 4 + 3 + 2 + 1 = 21 GB, while the four
    // listed ones add up to 18.
    EXPECT_EQ(banner->total, "21 GB");
    EXPECT_EQ(banner->list, "Xcode (6 GB), qemu-system (5 GB), node (4 GB), Docker (3 GB)");
    EXPECT_EQ(banner->richText(),
              "<b>21 GB</b> presos por apps abertos: Xcode (6 GB), qemu-system (5 GB), node (4 GB), Docker (3 GB). "
              "Feche o app e analise de novo.");

    // A process may call itself anything: its name is text, never markup.
    const auto odd = blockedBanner({{"<img src=x>&", 20 * MB, 1}});
    ASSERT_TRUE(odd);
    // Each special character is escaped exactly once: the name's own ampersand becomes &amp;, and
    // the one that begins &lt; is not escaped again. The bold tags around the total are the
    // banner's own and stay markup.
    EXPECT_EQ(odd->richText(),
              "<b>20 MB</b> presos por apps abertos: &lt;img src=x&gt;&amp; (20 MB). Feche o app e analise de novo.");
}

// A message is expected just when an analysis exists, none is running, nothing is visible and the
// pill is one that lists groups.
TEST(DevScreenRules, EmptyFilterMessage) {
    using P = DevFilterPill;
    // The search text is quoted exactly as typed, with its outer spaces and capitals kept, so the
    // user sees what was searched for.
    const DevEmptyMessage noResult{"Nenhum resultado para '  Node '", "magnifyingglass", "Tente outro termo de busca."};
    const DevEmptyMessage emptyPill{
        "Nenhum item neste filtro", "checkmark.seal",
        "Escolha outro filtro ou ative \"Protegidos e em uso\" para ver o que está bloqueado."};
    struct Case {
        const char* name;
        bool analysed;
        bool nothingVisible;
        P pill;
        bool scanning;
        const char* search;
        std::optional<DevEmptyMessage> message;
    };
    // A non-empty search picks the first message, otherwise the pill's message is used. A running
    // scan suppresses both, even with a search typed. The last case differs from the "empty pill"
    // one in its pill alone, so the missing message comes from that choice.
    const std::vector<Case> cases{
        {"search without results, as typed", true, true, P::all, false, "  Node ", noResult},
        {"an empty pill", true, true, P::projects, false, "", emptyPill},
        {"something listed", true, false, P::projects, false, "", std::nullopt},
        {"before any analysis", false, true, P::all, false, "", std::nullopt},
        {"during an analysis", true, true, P::all, true, "x", std::nullopt},
        {"Pesos pesados lists no groups", true, true, P::heavyweights, false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emptyFilterMessage(c.analysed, c.nothingVisible, c.pill, c.scanning, QString::fromUtf8(c.search)),
                  c.message)
            << c.name;
    }
}

// The sidebar badge sums the whole report's plan, the measurement only this
// screen's findings: where they differ, a line names the badge's figure.
TEST(DevScreenRules, SidebarNoteNamesTheBadgeWhereTheFiguresDiffer) {
    // The figure is the plan's size in decimal units with a decimal comma: 1,300,000,000 bytes
    // become 1,3 GB.
    const QString note = QStringLiteral(
        "A medição conta só o que esta tela pode remover. Os 1,3 GB na barra lateral somam tudo o que a análise "
        "sugere limpar, em todas as seções.");
    struct Case {
        const char* name;
        bool analysed;
        std::int64_t planBytes;
        std::int64_t availableBytes;
        std::optional<QString> note;
    };
    // The note needs a finished analysis, a plan of at least 1 byte and two figures that differ,
    // in either direction. Even when this screen holds the larger 2 GB, the note still names the
    // plan's 1,3 GB, because that is what the sidebar shows.
    const std::vector<Case> cases{
        {"the plan holds more than this screen", true, 1'300'000'000, 572'000'000, note},
        // A recently used simulator is available here but in no tier of the plan.
        {"this screen holds more than the plan", true, 1'300'000'000, 2'000'000'000, note},
        {"both count the same bytes", true, 1'300'000'000, 1'300'000'000, std::nullopt},
        {"no badge below 1 byte", true, 0, 572'000'000, std::nullopt},
        {"before any analysis", false, 1'300'000'000, 572'000'000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sidebarFigureNote(c.analysed, c.planBytes, c.availableBytes), c.note) << c.name;
}

}  // namespace
}  // namespace tidvane::ui
