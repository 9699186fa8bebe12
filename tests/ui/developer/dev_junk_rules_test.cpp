/*
 * Runs the rules behind the developer cleanup list on small made-up findings, with no window and
 * no real scan. Findings pass through developerFindings, which leaves out what is not developer
 * junk and gives the rest a group; evaluate then combines those items with a DevViewState and
 * returns lists of item indexes and totals per group. The tests turn the indexes back into titles
 * to compare them. Excluded paths and idle days come from CleanupPreferences, not from arguments,
 * so a test sets them before it evaluates. The later tests check the texts built from a single
 * finding: badges, ages, sizes, header counts and menus.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>

#include "model/cleanup_preferences.h"
#include "support/scoped_env.h"
#include "ui/developer/dev_junk_fixture.h"
#include "ui/developer/dev_junk_rules.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;
// Holds one evaluated report for the tests that need a realistic mix of findings. The members are
// built anew for each test, so a test may change preferences or copy a finding without affecting
// the next one.
class DevJunkRules : public ::testing::Test {
protected:
    using G = DeveloperJunkGroup;

    // Indexes from evaluate are positions in items, so this works only for rules made from this
    // fixture's own items. The order of the indexes is kept, which lets the expectations check
    // sorting as well as membership.
    QStringList titles(const std::vector<int>& indexes) const {
        QStringList result;
        for (int index : indexes) result << items[static_cast<std::size_t>(index)].title;
        return result;
    }
    // Throws when the title is missing, since a reference has no empty value to return; the test
    // then fails with the title in its message.
    const DevFinding& byTitle(const QString& title) const {
        for (const DevFinding& item : items)
            if (item.title == title) return item;
        throw std::runtime_error("no finding " + title.toStdString());
    }
    // Returns -1 for a missing title. Callers cast the result to size_t, where -1 becomes the
    // largest value, so their ASSERT_LT against items.size() catches it before the index is used.
    int indexOf(const QString& title) const {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].title == title) return static_cast<int>(i);
        return -1;
    }

    // DerivedData unchanged for 40 days, VS Code's cache written two hours
    // ago; no other date is known.
    static std::optional<platform::Date> modified(const std::string& path) {
        // The age is taken from the clock at the moment of the call, so by the time evaluate runs
        // the folder is slightly older than 40 days, never younger.
        if (path == test::kDerived.toStdString()) return platform::now() - 40 * 24h;
        if (path == "/home/al/.config/Code/Cache") return platform::now() - 2h;
        return std::nullopt;
    }

    // Members are initialised in the order they are declared: preferences exist before the
    // findings are built and outlive them, and report must stand before items, which reads
    // report.findings.
    test::DevPreferences preferences;
    StorageReport report = test::devReport();
    std::vector<DevFinding> items = developerFindings(report.findings, "/home/al", modified);
};

// Follows one selection through the rules. Of 13 items, five are blocked (Pixel, the Cargo
// registry, the excluded project, npm and Cursor), which leaves eight available; five of those
// fail the stricter recommended rule, which leaves three.
TEST_F(DevJunkRules, AvailableSafeAndChosenFollowSelectability) {
    DevViewState state;
    // The three keys cover the three outcomes: a selectable finding, a finding that exists but is
    // in use, and a path that matches no finding.
    state.selection = {QStringLiteral("/home/al/Library/Developer/Xcode/DerivedData"),
                       QStringLiteral("/home/al/.android/avd/Pixel.avd"), QStringLiteral("/home/al/gone")};
    const DevRules rules = evaluate(items, state);
    EXPECT_EQ(items.size(), 13u) << "the installer is no developer finding";
    EXPECT_EQ(titles(rules.available),
              QStringList({"DerivedData", "iPhone antigo", "node_modules de app", ".build de tool",
                           "Conversas antigas", "Sessões do Codex", "Cache do VS Code", "iPad recente"}));
    // Tier "choose", shared blocks, a simulator used lately and a cache
    // written today stay out.
    EXPECT_EQ(titles(rules.safeAvailable),
              QStringList({"DerivedData", "iPhone antigo", "node_modules de app"}));
    // Stale and unselectable keys are never chosen.
    EXPECT_EQ(titles(rules.chosen), QStringList({"DerivedData"}));
    // keepAvailable returns the selection without the keys that are no longer available, so a key
    // that went stale after a new report or a new exclusion does not linger in it.
    EXPECT_EQ(keepAvailable(state.selection, items, rules),
              QSet<QString>({QStringLiteral("/home/al/Library/Developer/Xcode/DerivedData")}));
}

// A finding is selectable only when every condition holds; each row takes
// one away from a selectable finding.
TEST(DevJunkSelectable, EachConditionRefusesOnItsOwn) {
    test::DevPreferences preferences;
    // isSelectable takes nothing but the finding, so the exclusion has to be in the preferences
    // before the loop below calls it.
    CleanupPreferences::setExcludedPaths({"/home/al/guardar"});
    const StorageFinding base =
        test::devFinding("/home/al/code/app/node_modules", "node_modules", JunkCategory::projectArtifacts, 1000);
    struct Case {
        const char* name;
        std::function<void(StorageFinding&)> change;
        bool selectable;
    };
    // The first row changes nothing and is the control: it shows that the base finding is
    // selectable, so a refusal in a later row comes from that row's change. A missing category
    // refuses here because the finding has no explicit removal consequence either; a simulator
    // that has one stays selectable without a category.
    const Case cases[] = {
        {"as found", [](StorageFinding&) {}, true},
        {"no identity to re-check before removal", [](StorageFinding& f) { f.identity.reset(); }, false},
        {"measured in part", [](StorageFinding& f) { f.measurement.complete = false; }, false},
        {"in use", [](StorageFinding& f) { f.disposition = StorageDisposition::inUse; }, false},
        {"no category and no consequence", [](StorageFinding& f) { f.category.reset(); }, false},
        {"inside a never-clean folder", [](StorageFinding& f) { f.url = "/home/al/guardar/node_modules"; }, false},
    };
    for (const Case& c : cases) {
        // Each row works on a fresh copy, since changes made to the shared base would add up and
        // hide which condition refused.
        StorageFinding finding = base;
        c.change(finding);
        EXPECT_EQ(isSelectable(finding), c.selectable) << c.name;
    }
}

// One combination of pill, blocked switch and search text, with the titles that must remain, in
// report order.
struct VisibleCase {
    const char* name;
    DevFilterPill pill;
    bool showBlocked;
    QString search;
    QStringList expected;
};

// A finding is listed when it passes three gates: it is selectable or blocked ones are shown, it
// contains the search text, and its group or tier fits the pill. The expected lists keep report
// order; sorting by size happens in the rows of each group.
TEST_F(DevJunkRules, VisibleAppliesBlockedSearchAndPillGates) {
    const QStringList available{"DerivedData",      "iPhone antigo",     "node_modules de app",
                                ".build de tool",   "Conversas antigas", "Sessões do Codex",
                                "Cache do VS Code", "iPad recente"};
    // The heavyweights pill filters nothing at this level; hiding the groups in favour of the
    // panel is left to the view model. The mobile pill joins the Xcode and Android groups, and the
    // packages pill joins packages and editors. The search is taken as typed: "DerivedData " with
    // its trailing space finds nothing, and two spaces would need two spaces in a row in a
    // finding's text.
    const std::vector<VisibleCase> cases{
        {"all", DevFilterPill::all, false, {}, available},
        {"heavyweights pass every finding", DevFilterPill::heavyweights, false, {}, available},
        {"blocked shown",
         DevFilterPill::all,
         true,
         {},
         {"DerivedData", "iPhone antigo", "node_modules de app", ".build de tool", "Conversas antigas",
          "Sessões do Codex", "Pixel", "Registro do Cargo", "node_modules de keep", "Cache do npm",
          "Cache do VS Code", "Cache do Cursor", "iPad recente"}},
        {"recommended leaves choose, no tier and what changed lately out",
         DevFilterPill::safe,
         false,
         {},
         {"DerivedData", "iPhone antigo", "node_modules de app"}},
        {"projects", DevFilterPill::projects, false, {}, {"node_modules de app", ".build de tool"}},
        {"projects with blocked",
         DevFilterPill::projects,
         true,
         {},
         {"node_modules de app", ".build de tool", "node_modules de keep"}},
        {"ai", DevFilterPill::ai, false, {}, {"Conversas antigas", "Sessões do Codex"}},
        {"mobile with blocked",
         DevFilterPill::mobile,
         true,
         {},
         {"DerivedData", "iPhone antigo", "Pixel", "iPad recente"}},
        {"packages and editors",
         DevFilterPill::packages,
         true,
         {},
         {"Registro do Cargo", "Cache do npm", "Cache do VS Code", "Cache do Cursor"}},
        {"search ignores case", DevFilterPill::all, false, QStringLiteral("CACHE"), {"Cache do VS Code"}},
        {"search folds accented capitals",
         DevFilterPill::all,
         false,
         QStringLiteral("SESSÕES"),
         {"Sessões do Codex"}},
        {"search reads the path",
         DevFilterPill::all,
         false,
         QStringLiteral("/code/tool"),
         {".build de tool"}},
        {"search reads the reason",
         DevFilterPill::all,
         false,
         QStringLiteral("motivo de conversas"),
         {"Conversas antigas"}},
        {"search is not trimmed", DevFilterPill::all, false, QStringLiteral("DerivedData "), {}},
        {"only spaces match only spaces", DevFilterPill::all, false, QStringLiteral("  "), {}},
        {"search then pill", DevFilterPill::projects, false, QStringLiteral("node"), {"node_modules de app"}},
    };
    for (const VisibleCase& c : cases) {
        // A new state for each row, so a search or pill from the row before cannot carry over.
        DevViewState state;
        state.activeFilter = c.pill;
        state.showBlocked = c.showBlocked;
        state.search = c.search;
        EXPECT_EQ(titles(evaluate(items, state).visible), c.expected) << c.name;
    }
}

TEST_F(DevJunkRules, GroupsGoBySelectableBytesWithDeclarationOrderOnTies) {
    // Selectable bytes are 7 GB for xcode (4 + 2 + 1) and 6 GB for projects (3 + 3). Claude and
    // editors tie at 1 GB, and claude comes first because it is declared first. The other five
    // weigh 0 and follow in declaration order.
    const std::array<G, 9> expected{G::xcode, G::projects, G::claude,   G::editors, G::android,
                                    G::codex, G::otherAI,  G::packages, G::models};
    DevViewState state;
    EXPECT_EQ(evaluate(items, state).groupsBySize, expected);
    // The blocked findings listed with "Protegidos e em uso" weigh nothing:
    // the 8 GB excluded project and the 6 GB device in use move no group.
    state.showBlocked = true;
    EXPECT_EQ(evaluate(items, state).groupsBySize, expected);

    const std::vector<DevFinding> none;
    const std::array<G, 9> declaration{G::xcode,    G::android,  G::claude,  G::codex, G::otherAI,
                                       G::projects, G::packages, G::editors, G::models};
    // With no findings every group weighs 0, so the whole order comes from the tie rule. The array
    // still holds all nine groups, so callers can index it without checking for an empty report.
    const DevRules empty = evaluate(none, DevViewState{});
    EXPECT_EQ(empty.groupsBySize, declaration);
    EXPECT_TRUE(empty.available.empty() && empty.visible.empty() && empty.chosen.empty());
}

// Separates what a group lists from what it counts: with blocked findings shown, rows include
// them, while the totals add up selectable bytes alone.
TEST_F(DevJunkRules, RowsAndGroupTotals) {
    DevViewState state;
    state.showBlocked = true;
    const DevRules rules = evaluate(items, state);
    // Rows and totals are arrays indexed by the group's enum value, so the order of the enum is
    // part of how these results are read.
    const auto rows = [&](G group) { return titles(rules.rows[static_cast<std::size_t>(group)]); };
    const auto total = [&](G group) { return rules.groupTotal[static_cast<std::size_t>(group)]; };
    // Largest first; the two 3 GB projects in report order; the excluded one listed but not counted.
    EXPECT_EQ(rows(G::projects),
              QStringList({"node_modules de keep", "node_modules de app", ".build de tool"}));
    // The excluded project's 8 GB lead the rows but are left out here: 3 + 3 = 6.
    EXPECT_EQ(total(G::projects), 6 * test::GB);
    EXPECT_EQ(rows(G::xcode), QStringList({"DerivedData", "iPhone antigo", "iPad recente"}));
    EXPECT_EQ(total(G::xcode), 7 * test::GB);
    // Shared blocks count nothing; a total of nothing is raised to 1 for the share bar.
    EXPECT_EQ(rows(G::codex), QStringList({"Sessões do Codex"}));
    EXPECT_EQ(total(G::codex), 1);
    // The raw sum stays 0 while groupTotal says 1, so code that needs real bytes has to read
    // selectableBytes and not the total meant for the bar.
    EXPECT_EQ(rules.selectableBytes[static_cast<std::size_t>(G::codex)], 0);
    // The android group's one finding is the virtual device in use, so nothing in it is selectable
    // and its total is the raised 1 as well.
    EXPECT_EQ(total(G::android), 1);
    EXPECT_TRUE(rows(G::otherAI).isEmpty());
}

// Gives the state that decides whether groups are open, the expected result for the xcode group,
// and whether the heavyweights panel is offered.
struct OpenCase {
    const char* name;
    std::set<DeveloperJunkGroup> expanded;
    QString search;
    DevFilterPill pill;
    bool xcodeOpen;
    bool heavyweights;
};

// The user's expanded set decides only under the "all" pill with no search; a search or another
// pill opens the groups, so that matches are not hidden in a closed one. The panel is offered
// separately: the recommended, projects and packages pills leave it out.
TEST_F(DevJunkRules, OpenGroupsAndHeavyweightsPanel) {
    const std::vector<OpenCase> cases{
        {"expanded", {G::xcode}, {}, DevFilterPill::all, true, true},
        {"collapsed", {G::android}, {}, DevFilterPill::all, false, true},
        {"a search opens every group", {}, QStringLiteral("x"), DevFilterPill::all, true, true},
        {"recommended opens every group", {}, {}, DevFilterPill::safe, true, false},
        {"projects", {}, {}, DevFilterPill::projects, true, false},
        {"ai", {}, {}, DevFilterPill::ai, true, true},
        {"mobile", {}, {}, DevFilterPill::mobile, true, true},
        {"packages", {}, {}, DevFilterPill::packages, true, false},
        {"heavyweights", {}, {}, DevFilterPill::heavyweights, true, true},
    };
    for (const OpenCase& c : cases) {
        DevViewState state;
        // Opening is kept per group: in the "collapsed" row android is expanded, and xcode must
        // still be closed.
        state.expanded = c.expanded;
        state.search = c.search;
        state.activeFilter = c.pill;
        const DevRules rules = evaluate(items, state);
        EXPECT_EQ(rules.open[static_cast<std::size_t>(G::xcode)], c.xcodeOpen) << c.name;
        EXPECT_EQ(rules.showsHeavyweights, c.heavyweights) << c.name;
    }
}

TEST_F(DevJunkRules, ProtectingAFolderDropsItAndWhatIsInsideFromTheSelection) {
    DevViewState state;
    state.selection = {
        QStringLiteral("/home/al/code/app/node_modules"), QStringLiteral("/home/al/code/tool/.build"),
        QStringLiteral("/home/al/Library/Developer/Xcode/DerivedData"), QStringLiteral("/home/al/gone")};
    // The items were built before this change and are not built again, so evaluate must look up
    // the exclusions when it runs. The new entry covers both projects below /home/al/code, which
    // leaves DerivedData as the one key that is still available.
    CleanupPreferences::setExcludedPaths({"/home/al/code/keep", "/home/al/code"});
    const DevRules rules = evaluate(items, state);
    EXPECT_EQ(keepAvailable(state.selection, items, rules),
              QSet<QString>({QStringLiteral("/home/al/Library/Developer/Xcode/DerivedData")}));
}

// "Recomendados" and the RECOMENDADO tile hold what their label says: safe,
// and unchanged for at least the idle days. Each row changes one thing of a
// safe cache unchanged for 40 days.
TEST(DevJunkRecommended, SafeAndUnchangedForTheIdleDays) {
    test::DevPreferences preferences;
    CleanupPreferences::setIdleDays(30);
    // One fixed moment serves both the dates and evaluate. With two clock readings, the row of
    // exactly 30 days would be slightly older than 30 days and would no longer test that the limit
    // itself counts as idle.
    const platform::Date now = platform::now();
    struct Case {
        const char* name;
        std::function<void(StorageFinding&)> change;
        std::optional<std::chrono::hours> changedAgo;  // the path's date; none: unknown
        bool recommended;
    };
    // Where the age comes from depends on the finding: a cache uses the date of its path, while a
    // project artifact or a simulator uses idleDays. A project idle for 45 days is therefore
    // recommended although its folder changed two hours ago, and one changed today is not,
    // although its folder is 40 days old. An unknown or future date never counts as idle.
    const Case cases[] = {
        {"a cache unchanged for 40 days", nullptr, 40 * 24h, true},
        {"a cache unchanged for exactly the idle days", nullptr, 30 * 24h, true},
        {"a cache changed a day short of them", nullptr, 29 * 24h + 23h, false},
        {"a cache its tool wrote today (Continue's index)", nullptr, 2h, false},
        {"a date in the future", nullptr, -5h, false},
        {"a cache whose date is unknown", nullptr, std::nullopt, false},
        {"a project idle 45 days, its folder touched today",
         [](StorageFinding& f) {
             f.category = JunkCategory::projectArtifacts;
             f.url = "/home/al/code/app/node_modules";
             f.disposition = StorageDisposition::review;
             f.idleDays = 45;
         },
         2h, true},
        {"a project changed today, its folder untouched for 40 days",
         [](StorageFinding& f) {
             f.category = JunkCategory::projectArtifacts;
             f.url = "/home/al/code/app/node_modules";
             f.idleDays = 0;
         },
         40 * 24h, false},
        {"a project whose idle age is unknown",
         [](StorageFinding& f) {
             f.category = JunkCategory::projectArtifacts;
             f.url = "/home/al/code/app/node_modules";
         },
         40 * 24h, false},
        {"a simulator unused for 40 days",
         [](StorageFinding& f) {
             // Without a category, the removal consequence is what keeps the simulator selectable.
             // Its path has no date in this row, so the recommendation rests on idleDays alone.
             f.category.reset();
             f.explicitRemovalConsequence = "Apaga o simulador e seus apps.";
             f.removal = RemovalMethod::simulator("A1");
             f.idleDays = 40;
         },
         std::nullopt, true},
        {"a cache the user chooses (tier choose), unchanged for 40 days",
         [](StorageFinding& f) { f.rebuildable = false; }, 40 * 24h, false},
    };
    for (const Case& c : cases) {
        StorageFinding finding =
            test::devFinding("/home/al/.continue/index", "Continue", JunkCategory::devCaches, 1000);
        // The cache rows pass nullptr, and calling an empty std::function throws, hence the test
        // before the call.
        if (c.change) c.change(finding);
        // The changed finding is stored first, because the date reader below compares paths with
        // findings[0].url, which some rows replace.
        const std::vector<StorageFinding> findings{finding};
        const auto items = developerFindings(findings, "/home/al", [&](const std::string& path) {
            // Answers for the finding's own path and for no other, so a lookup of a different path
            // would read as unknown and fail the rows that expect a recommendation.
            return c.changedAgo && path == findings[0].url ? std::optional(now - *c.changedAgo)
                                                           : std::nullopt;
        });
        // The checks below compare with index 0, which means something only if exactly one item
        // came through.
        ASSERT_EQ(items.size(), 1u) << c.name;
        DevViewState state;
        state.activeFilter = DevFilterPill::safe;
        const DevRules rules = evaluate(items, state, now);
        EXPECT_EQ(rules.safeAvailable, c.recommended ? std::vector<int>{0} : std::vector<int>{}) << c.name;
        EXPECT_EQ(rules.visible, rules.safeAvailable) << c.name << ": the pill lists what the tile marks";
        // Every row stays available, recommended or not: the idle rule narrows what is suggested,
        // not what the user may select.
        EXPECT_EQ(rules.available, std::vector<int>{0}) << c.name;
    }
    // The idle days are the user's: at 60, the cache of 40 days is no longer idle.
    CleanupPreferences::setIdleDays(60);
    // The same age gives the opposite result once the limit moves: 40 days pass a limit of 30 and
    // fail one of 60.
    const std::vector<StorageFinding> findings{
        test::devFinding("/home/al/.triton/cache", "Triton", JunkCategory::devCaches, 1000)};
    const auto items = developerFindings(findings, "/home/al",
                                         [&](const std::string&) { return std::optional(now - 40 * 24h); });
    EXPECT_TRUE(evaluate(items, DevViewState{}, now).safeAvailable.empty());
}

// The model stores are a group of their own, which "Agentes de IA" lists and
// "Pacotes e runtimes" no longer does.
TEST(DevJunkModelStores, TheirGroupIsUnderTheAiPillNotThePackagesOne) {
    test::DevPreferences preferences;
    test::ScopedEnv env;
    // These variables move the Hugging Face and Ollama stores. If the machine running the test had
    // one set, the default paths below might no longer be recognised as model stores.
    for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "HF_DATASETS_CACHE", "OLLAMA_MODELS"})
        env.unset(variable);
    using C = JunkCategory;
    // The group follows the path and not the category: the first two are aiTools and the third is
    // devCaches, yet all three land in models, while the other aiTools finding goes to claude and
    // the other devCaches finding to packages.
    const std::vector<StorageFinding> findings{
        test::devFinding("/home/al/.cache/huggingface/hub/models--a--b/snapshots/c", "Revisão", C::aiTools,
                         3000, StorageDisposition::review),
        test::devFinding("/home/al/.ollama/models/blobs/sha256-9", "Blob", C::aiTools, 2000,
                         StorageDisposition::review),
        test::devFinding("/home/al/.keras/datasets", "Keras", C::devCaches, 1000, StorageDisposition::review),
        test::devFinding("/home/al/.claude/projects/velho", "Conversas", C::aiTools, 500,
                         StorageDisposition::review),
        test::devFinding("/home/al/.npm/_cacache", "npm", C::devCaches, 400),
    };
    const auto items = developerFindings(findings, "/home/al");
    std::vector<DeveloperJunkGroup> groups;
    for (const DevFinding& item : items) groups.push_back(item.group);
    using G = DeveloperJunkGroup;
    EXPECT_EQ(groups, std::vector<G>({G::models, G::models, G::models, G::claude, G::packages}));
    struct Case {
        DevFilterPill pill;
        std::vector<int> visible;
    };
    // The expected values are indexes into items, in report order. The mobile row is empty because
    // none of these findings belongs to Xcode or Android.
    for (const Case& c : {Case{DevFilterPill::ai, {0, 1, 2, 3}}, Case{DevFilterPill::packages, {4}},
                          Case{DevFilterPill::mobile, {}}, Case{DevFilterPill::all, {0, 1, 2, 3, 4}}}) {
        DevViewState state;
        state.activeFilter = c.pill;
        EXPECT_EQ(evaluate(items, state).visible, c.visible) << label(c.pill).toStdString();
    }
    const DevRules rules = evaluate(items, DevViewState{});
    // The models add up to 3000 + 2000 + 1000 = 6000 bytes, against 500 for claude and 400 for
    // packages. As models is declared last, it can lead by size only, not by the tie rule.
    EXPECT_EQ(rules.groupsBySize.front(), G::models) << "6 KB of models, the largest group";
    EXPECT_EQ(rules.rows[slot(G::models)], std::vector<int>({0, 1, 2}));
    // The title is available from look and from title, and a group is found again by that text, so
    // the two must agree or the way back from a title breaks.
    EXPECT_EQ(std::string(look(G::models).title), title(G::models));
    EXPECT_EQ(developerJunkGroupFromTitle(look(G::models).title), G::models);
}

// The screen passes the chosen pill as its label, so each label must lead back to the same pill.
// The match is exact: "tudo" in lower case is no pill and gives an empty result.
TEST_F(DevJunkRules, PillLabelsRoundTrip) {
    QStringList labels;
    for (DevFilterPill pill : allDevFilterPills()) {
        labels << label(pill);
        EXPECT_EQ(devFilterPillFromLabel(label(pill)), pill);
    }
    EXPECT_EQ(labels, QStringList({"Tudo", "Recomendados", "Projetos", "Agentes de IA", "Android",
                                   "Pacotes e runtimes", "Pesos pesados"}));
    EXPECT_FALSE(devFilterPillFromLabel(QStringLiteral("tudo")));
}

struct DevBadgeCase {
    QString title;
    QString text;
    QString color;
};

// Several lines can fit one finding, so their order matters. The expected colours go with the kind
// of state: orange where the user decides, blue for use, and the neutral secondary where a finding
// is protected, preserved or only partly read.
TEST_F(DevJunkRules, BadgeFirstMatchingLineWins) {
    const std::vector<DevBadgeCase> cases{
        {"DerivedData", "Seguro", "green"},
        {"iPhone antigo", "Sem uso · apaga os dados dele", "teal"},
        {"node_modules de app", "Projeto parado", "teal"},
        {".build de tool", "Recriável · você escolhe", "orange"},
        {"Conversas antigas", "Você escolhe", "orange"},
        {"iPad recente", "Usado há pouco · você escolhe", "orange"},
        {"Sessões do Codex", "Sem uso detectado", "secondary"},
        {"Pixel", "Em uso · qemu-system", "blue"},
        {"Cache do npm", "Leitura parcial", "secondary"},
        {"Cache do Cursor", "Leitura parcial", "secondary"},
        {"node_modules de keep", "Protegido por você", "secondary"},
        {"Registro do Cargo", "Preservado", "secondary"},
    };
    // tiers and selectable run parallel to items, so one index serves all three.
    const DevRules rules = evaluate(items, DevViewState{});
    for (const DevBadgeCase& c : cases) {
        const auto index = static_cast<std::size_t>(indexOf(c.title));
        ASSERT_LT(index, items.size()) << c.title.toStdString();
        EXPECT_EQ(badge(*items[index].finding, rules.tiers[index], rules.selectable[index]),
                  (DevBadge{c.text, c.color}))
            << c.title.toStdString();
    }
}

// A folder its project gives no way to rebuild (a virtual environment with
// no package list) is the user's choice, never called recreatable.
TEST_F(DevJunkRules, AnArtifactNothingRebuildsIsNotCalledRecreatable) {
    // The change is made to a copy, and the tier is passed by hand, so rebuildable is the one
    // thing that differs from the .build row above. The text loses "Recriável" and the colour
    // stays orange.
    const auto index = static_cast<std::size_t>(indexOf(QStringLiteral(".build de tool")));
    ASSERT_LT(index, items.size());
    StorageFinding finding = *items[index].finding;
    finding.rebuildable = false;
    EXPECT_EQ(badge(finding, CleanupTier::choose, true), (DevBadge{"Você escolhe", "orange"}));
}

TEST_F(DevJunkRules, BadgeOfStatesWithoutTier) {
    struct Case {
        const char* name;
        std::function<void(StorageFinding&)> change;
        DevBadge expected;
    };
    // These rows start from the Codex sessions, whose shared blocks give them no tier. The last
    // row sets a blocking app and a partial measurement together: the app is named, because
    // blocking is checked first, and the colour is secondary, not the blue of a finding whose
    // disposition is inUse.
    const std::vector<Case> cases{
        {"review with shared blocks",
         [](StorageFinding& f) { f.disposition = StorageDisposition::review; },
         {"Exige sua revisão", "secondary"}},
        {"in use, nobody named",
         [](StorageFinding& f) { f.disposition = StorageDisposition::inUse; },
         {"Em uso · bloqueado", "blue"}},
        {"unverified",
         [](StorageFinding& f) { f.disposition = StorageDisposition::unverified; },
         {"Uso não verificado", "secondary"}},
        {"blocked before partial",
         [](StorageFinding& f) {
             f.blockedBy = "Docker";
             f.measurement.complete = false;
         },
         {"Em uso · Docker", "secondary"}},
    };
    for (const Case& c : cases) {
        StorageFinding finding = *byTitle(QStringLiteral("Sessões do Codex")).finding;
        c.change(finding);
        // Tier and selectability are worked out from the changed copy; those stored in the rules
        // describe the finding before the change.
        EXPECT_EQ(badge(finding, tier(finding), isSelectable(finding)), c.expected) << c.name;
    }
}

// Known idle days win over the path's date: the virtual device reads 40 days although its path
// changed an hour ago. The removal method picks the wording, "Projeto" for files and "Sem uso" for
// simulators and virtual devices.
TEST(DevJunkRow, InactivityBadge) {
    const platform::Date now = platform::fromReferenceSeconds(819622800.0);
    struct Case {
        const char* name;
        RemovalMethod removal;
        std::optional<std::int64_t> idleDays;
        std::optional<std::chrono::seconds> modifiedAgo;
        std::optional<QString> expected;
    };
    // Ages are rounded down: 30 hours give 1 day, 49 hours give 2, and 1598 days give 4 years
    // (1598 / 365 is about 4.4). Less than a day, or a date in the future, reads as changed today.
    // An unreadable date gives no badge at all, so it is not mistaken for a recent change.
    const std::vector<Case> cases{
        {"project changed today", RemovalMethod::file(), 0, {}, QStringLiteral("Projeto alterado hoje")},
        {"project one day", RemovalMethod::file(), 1, {}, QStringLiteral("Projeto parado há 1 dia")},
        {"project many days", RemovalMethod::file(), 45, {}, QStringLiteral("Projeto parado há 45 dias")},
        {"simulator zero days", RemovalMethod::simulator("A"), 0, {}, QStringLiteral("Sem uso há 0 dias")},
        {"simulator one day", RemovalMethod::simulator("A"), 1, {}, QStringLiteral("Sem uso há 1 dia")},
        {"virtual device", RemovalMethod::androidAVD(), 40, 1h, QStringLiteral("Sem uso há 40 dias")},
        {"modified 30 hours ago", RemovalMethod::file(), {}, 30h, QStringLiteral("Há 1 dia")},
        {"modified 49 hours ago", RemovalMethod::file(), {}, 49h, QStringLiteral("Há 2 dias")},
        {"modified 1598 days ago", RemovalMethod::file(), {}, 1598 * 24h, QStringLiteral("Há 4 anos")},
        {"project idle past a year", RemovalMethod::file(), 400, {}, QStringLiteral("Projeto parado há 1 ano")},
        {"modified 23 hours ago", RemovalMethod::file(), {}, 23h, QStringLiteral("Alterado hoje")},
        {"modified in the future", RemovalMethod::file(), {}, -50h, QStringLiteral("Alterado hoje")},
        {"date unreadable", RemovalMethod::file(), {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        StorageFinding finding;
        finding.url = "/home/al/x";
        finding.removal = c.removal;
        finding.idleDays = c.idleDays;
        const auto modifiedAgo = c.modifiedAgo;
        const FileDateReader reader = [&](const std::string& path) -> std::optional<platform::Date> {
            // This check runs only when the badge asks for a date, so it holds for the rows
            // without idle days and does not demand a read from the others.
            EXPECT_EQ(path, "/home/al/x");
            if (!modifiedAgo) return std::nullopt;
            return now - *modifiedAgo;
        };
        EXPECT_EQ(inactivityBadge(finding, reader, now), c.expected) << c.name;
    }
    // A project artifact whose files gave no idle age: its folder's own time,
    // which a cleanup and its undo change, is no second reading of it.
    StorageFinding artifact;
    artifact.url = "/home/al/x";
    artifact.category = JunkCategory::projectArtifacts;
    // The reader offers a usable date of 30 hours ago, which would read "Há 1 dia" for another
    // finding, so the empty result shows that an artifact does not fall back to it.
    EXPECT_EQ(inactivityBadge(artifact, [&](const std::string&) { return std::optional(now - 30h); }, now),
              std::nullopt);
}

TEST(DevJunkRow, SizeTextAndShare) {
    struct SizeCase {
        std::int64_t bytes;
        bool complete;
        QString expected;
        std::optional<std::int64_t> freed = std::nullopt;
    };
    // A complete 0 is a real "0 MB", while an incomplete 0 means that nothing is known. An
    // incomplete size above 0 is a lower bound, marked "≥". The freed amount is added only when
    // the measurement is complete and the amount differs from the size, so 1.5 GB freeing 1.5 GB
    // shows one number.
    for (const SizeCase& c :
         std::vector<SizeCase>{{1'500'000'000, true, "1,5 GB"},
                               {0, true, "0 MB"},
                               {0, false, "Desconhecido"},
                               {700'000'000, false, "≥ 700 MB"},
                               {1'500'000'000, true, "1,5 GB · libera 300 MB", 300'000'000},
                               {1'500'000'000, true, "1,5 GB · libera 0 MB", 0},
                               {1'500'000'000, true, "1,5 GB", 1'500'000'000},
                               {700'000'000, false, "≥ 700 MB", 100'000'000}}) {
        const StorageMeasurement measurement{
            .allocatedBytes = c.bytes, .complete = c.complete, .freedBytes = c.freed};
        EXPECT_EQ(sizeText(measurement), c.expected) << c.bytes;
    }
    struct ShareCase {
        std::int64_t bytes;
        std::int64_t total;
        double expected;
    };
    // The share is bytes / total held between 0.03 and 1.0, so a tiny finding still shows a
    // sliver: 1,000 of 10,000,000,000 is raised to 0.03, and 30 of 10 is cut to 1.0. A total of 0
    // with 4 bytes gives a full bar.
    for (const ShareCase& c : std::vector<ShareCase>{
             {1'000, 10'000'000'000, 0.03}, {5, 10, 0.5}, {30, 10, 1.0}, {0, 1, 0.03}, {4, 0, 1.0}}) {
        EXPECT_DOUBLE_EQ(share(c.bytes, c.total), c.expected) << c.bytes << " of " << c.total;
    }
}

TEST(DevJunkGroupHeader, CountTextAndCheckbox) {
    struct Case {
        int marked, selectable, items;
        QString text;
        bool highlighted;
    };
    // With nothing marked the text counts all items, selectable or not. Once something is marked
    // it counts against the selectable ones, so 2 marked of 5 selectable among 6 items reads "2 de
    // 5 marcados".
    for (const Case& c : std::vector<Case>{{0, 0, 3, "3 itens", false},
                                           {0, 1, 1, "1 item", false},
                                           {0, 0, 0, "0 itens", false},
                                           {2, 5, 6, "2 de 5 marcados", true},
                                           {1, 1, 1, "1 de 1 marcados", true}}) {
        const DevHeaderCount count = headerCount(c.marked, c.selectable, c.items);
        EXPECT_EQ(count.text, c.text);
        EXPECT_EQ(count.highlighted, c.highlighted) << c.text.toStdString();
    }
    // "/a" is chosen already and "/other" belongs to another group. Switching the header on adds
    // the missing keys, and switching it off takes out the group's three; "/other" must survive
    // both.
    const QSet<QString> start{"/a", "/other"};
    const QStringList group{"/a", "/b", "/c"};
    const QSet<QString> on = switchHeader(start, group, true);
    EXPECT_EQ(on, QSet<QString>({"/a", "/b", "/c", "/other"}));
    EXPECT_EQ(switchHeader(on, group, false), QSet<QString>({"/other"}));

    // A row's key joins the selection only when both flags are true. With either one false the key
    // is taken out, and the other keys, such as "/b", stay.
    EXPECT_EQ(switchRow({}, "/a", true, true), QSet<QString>({"/a"}));
    EXPECT_EQ(switchRow({"/a"}, "/a", false, true), QSet<QString>()) << "an unselectable row only leaves";
    EXPECT_EQ(switchRow({"/a", "/b"}, "/a", true, false), QSet<QString>({"/b"}));
}

TEST_F(DevJunkRules, ContextMenuOffersProtectionUnlessExcluded) {
    // Flattens each entry to kind, text and path joined by "|". A field the entry lacks becomes an
    // empty string, which is why a divider reads "divider||".
    const auto describe = [](const QVariantList& menu) {
        QStringList lines;
        for (const QVariant& entry : menu) {
            const QVariantMap map = entry.toMap();
            lines << map["kind"].toString() + "|" + map["text"].toString() + "|" + map["path"].toString();
        }
        return lines;
    };
    // The last entry protects the project, the folder that holds node_modules, and so covers more
    // than the entry before it. DerivedData belongs to no project and gets no such entry; an
    // excluded finding keeps only the reveal entry, with no divider left hanging.
    EXPECT_EQ(describe(contextMenu(*byTitle("node_modules de app").finding)),
              QStringList({"reveal|Mostrar na pasta|/home/al/code/app/node_modules", "divider||",
                           "protect|Nunca limpar esta pasta|/home/al/code/app/node_modules",
                           "protect|Nunca limpar nada em “app”|/home/al/code/app"}));
    EXPECT_EQ(
        describe(contextMenu(*byTitle("DerivedData").finding)),
        QStringList({"reveal|Mostrar na pasta|/home/al/Library/Developer/Xcode/DerivedData", "divider||",
                     "protect|Nunca limpar esta pasta|/home/al/Library/Developer/Xcode/DerivedData"}));
    EXPECT_EQ(describe(contextMenu(*byTitle("node_modules de keep").finding)),
              QStringList({"reveal|Mostrar na pasta|/home/al/code/keep/node_modules"}));

    // A menu takes a lone "&" for the mark of a mnemonic: a folder's name
    // reaches it with each "&" doubled, its path as it is.
    StorageFinding ampersand = *byTitle("node_modules de app").finding;
    ampersand.url = "/home/al/code/R&D/node_modules";
    EXPECT_EQ(describe(contextMenu(ampersand)).last(), "protect|Nunca limpar nada em “R&&D”|/home/al/code/R&D");
}

}  // namespace
}  // namespace tidvane::ui
