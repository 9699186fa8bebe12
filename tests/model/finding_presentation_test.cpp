/*
 * Checks how a storage finding becomes what the user sees and may select: its cleanup tier, the
 * text on what removal costs, its display title, its developer group and its environment.
 * finding() builds a candidate that earns the safe tier and changed() applies a row's edit to a
 * copy, so a table row states just what differs. Fixture tests run with in-memory preferences in
 * which /home/u/Keep is excluded. The group tests instead control the environment variables that
 * can move a tool's folder. Path nesting and the parsing of titles are checked at the end.
 */
#include "model/finding_presentation.h"
#include "model/path_carriers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "platform/file_url.h"
#include "platform/user_defaults.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

constexpr std::string_view kHome = "/home/u";
// "é" precomposed, and as "e" followed by a combining acute accent.
const std::string kJoseComposed = "Jos\xC3\xA9";
// Both strings read the same but differ in bytes, C3 A9 against 65 CC 81, so a plain byte
// comparison would treat them as two folders.
const std::string kJoseDecomposed = "Jose\xCC\x81";

// A complete candidate cache with an identity, removed as files: the finding
// every rule recommends, changed by each case where it matters.
StorageFinding finding(std::string path, std::optional<JunkCategory> category = JunkCategory::userCaches) {
    StorageFinding f;
    f.title = platform::lastPathComponent(path);
    f.url = std::move(path);
    f.category = category;
    f.measurement.allocatedBytes = 4096;
    f.measurement.complete = true;
    // The tier tests start from this disposition, which gives the safe tier; a row that needs
    // review, inUse or another one has to set it itself.
    f.disposition = StorageDisposition::candidate;
    // Any identity will do for these tests, but one has to be there: without it a finding gets no
    // tier and is not reviewable.
    f.identity = FileIdentity{1, 42};
    return f;
}

using Change = std::function<void(StorageFinding&)>;

StorageFinding changed(StorageFinding f, const Change& change) {
    // A row passes nullptr when it needs no change. That makes an empty std::function, and calling
    // one would throw std::bad_function_call.
    if (change) change(f);
    return f;
}

// Gives each test a new preference store with one never-clean folder. Tests about tiers,
// consequences and reviewability rely on /home/u/Keep being that folder, and their paths are
// chosen around it: inside it, beside it with the same prefix, or above it.
class FindingPresentation : public ::testing::Test {
protected:
    void SetUp() override {
        // The in-memory store goes in before any preference is set, so that the excluded path and
        // the idle days are not written to the real user's settings.
        platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
        CleanupPreferences::setExcludedPaths({"/home/u/Keep"});
    }
};

// A tier is the strength of the recommendation, and nullopt means that the finding is not offered
// for cleaning. The table first covers what rules a finding out, then the removals of devices,
// then project artifacts, and last the never-clean folder.
TEST_F(FindingPresentation, Tier) {
    auto review = [](StorageFinding& f) { f.disposition = StorageDisposition::review; };
    auto artifact = [review](std::optional<std::int64_t> idleDays) {
        // Copies idleDays and review into the returned function, which is stored in the table and
        // runs long after artifact() has returned.
        return [=](StorageFinding& f) {
            review(f);
            f.category = JunkCategory::projectArtifacts;
            f.idleDays = idleDays;
        };
    };
    auto simulator = [](std::optional<std::int64_t> idleDays) {
        return [=](StorageFinding& f) {
            f.removal = RemovalMethod::simulator("UDID-1");
            // A simulator carries no category, so the consequence text set below is what explains
            // its removal. Its disposition stays candidate unless the row changes it.
            f.category.reset();
            f.explicitRemovalConsequence = "O simulador será apagado.";
            f.idleDays = idleDays;
        };
    };
    struct Case {
        std::string name;
        std::string path;
        Change change;
        std::optional<CleanupTier> expected;
        // Rows that leave this out use 30 days. The boundary counts as idle: a simulator idle 30
        // days is unused and one idle 29 days gets no tier. An artifact idle 45 days is idle at
        // 30, but only choose in the row that raises the threshold to 60.
        int threshold = 30;
    };
    const std::vector<Case> cases{
        {"a recommendable candidate", "/home/u/.cache/x", nullptr, CleanupTier::safe},
        {"shared blocks", "/home/u/.cache/x", [](StorageFinding& f) { f.sharedBlocks = true; }, std::nullopt},
        {"no identity", "/home/u/.cache/x", [](StorageFinding& f) { f.identity.reset(); }, std::nullopt},
        {"incomplete", "/home/u/.cache/x", [](StorageFinding& f) { f.measurement.complete = false; },
         std::nullopt},
        {"in use", "/home/u/.cache/x", [](StorageFinding& f) { f.disposition = StorageDisposition::inUse; },
         std::nullopt},
        {"protected", "/home/u/.cache/x",
         [](StorageFinding& f) { f.disposition = StorageDisposition::protected_; }, std::nullopt},
        {"unverified", "/home/u/.cache/x",
         [](StorageFinding& f) { f.disposition = StorageDisposition::unverified; }, std::nullopt},
        {"review without category but with a consequence", "/home/u/x",
         [&](StorageFinding& f) {
             review(f);
             f.category.reset();
             // A finding under review needs either a category or a consequence text to be offered.
             // The next row removes both and gets no tier.
             f.explicitRemovalConsequence = "Texto.";
         },
         CleanupTier::choose},
        {"review without category nor consequence", "/home/u/x",
         [&](StorageFinding& f) {
             review(f);
             f.category.reset();
         },
         std::nullopt},
        {"candidate without category but with a consequence", "/home/u/x",
         [](StorageFinding& f) {
             f.category.reset();
             f.explicitRemovalConsequence = "Texto.";
         },
         CleanupTier::safe},
        {"review cache, long idle", "/home/u/.cache/x",
         [&](StorageFinding& f) {
             review(f);
             // 90 days is well past the threshold, yet an ordinary cache under review stays at
             // choose: idleness lifts project artifacts and devices, not this category.
             f.idleDays = 90;
         },
         CleanupTier::choose},
        {"unused Flatpak runtimes, left to the user", "/home/u/.local/share/flatpak/runtime",
         [](StorageFinding& f) {
             f.category.reset();
             f.explicitRemovalConsequence = "Texto.";
             f.disposition = StorageDisposition::review;
             f.rebuildable = false;
             // No idle time is set here. A simulator of unknown age gets no tier, but unused
             // runtimes are still offered as a choice.
             f.removal = RemovalMethod::flatpakUnusedRuntimes("/home/u/.local/share/flatpak", {"runtime/a/x/1"});
         },
         CleanupTier::choose},
        {"simulator of unknown age", "/sim/A", simulator(std::nullopt), std::nullopt},
        {"simulator idle exactly the threshold", "/sim/A", simulator(30), CleanupTier::unused},
        {"simulator idle one day less", "/sim/A", simulator(29), std::nullopt},
        {"reviewed simulator idle long", "/sim/A",
         [&](StorageFinding& f) {
             simulator(45)(f);
             // Review does not hold a simulator back: at 45 idle days it is unused, just as a
             // candidate would be.
             review(f);
         },
         CleanupTier::unused},
        {"shared simulator", "/sim/A",
         [&](StorageFinding& f) {
             simulator(90)(f);
             // Shared blocks rule out even a simulator idle for 90 days, so this check comes ahead
             // of the idle rule.
             f.sharedBlocks = true;
         },
         std::nullopt},
        {"android device idle long", "/home/u/.android/avd/P.avd",
         [](StorageFinding& f) {
             // The category stays userCaches, which would make this candidate safe; the removal
             // method takes precedence and the idle days then decide.
             f.removal = RemovalMethod::androidAVD();
             f.idleDays = 90;
         },
         CleanupTier::unused},
        {"idle project artifact", "/p/app/node_modules", artifact(45), CleanupTier::idle},
        {"idle project artifact, higher threshold", "/p/app/node_modules", artifact(45), CleanupTier::choose,
         60},
        {"recent project artifact", "/p/app/node_modules", artifact(29), CleanupTier::choose},
        {"project artifact of unknown age", "/p/app/node_modules", artifact(std::nullopt),
         CleanupTier::choose},
        {"idle project .local", "/p/app/.local", artifact(45), CleanupTier::choose},
        {"idle project .local written as a folder", "/p/app/.local/", artifact(45), CleanupTier::choose},
        // A notebook's checkpoints are the user's backups: offered, never recommended.
        {"idle notebook checkpoints", "/p/nb/.ipynb_checkpoints", artifact(45), CleanupTier::choose},
        {"candidate notebook checkpoints", "/p/nb/.ipynb_checkpoints",
         [&](StorageFinding& f) {
             artifact(90)(f);
             // Has to follow artifact(), which sets the disposition to review. The row shows that
             // neither the candidate disposition nor 90 idle days lifts checkpoints above choose.
             f.disposition = StorageDisposition::candidate;
         },
         CleanupTier::choose},
        {"candidate artifact is safe whatever its age", "/p/app/node_modules",
         [&](StorageFinding& f) {
             artifact(1)(f);
             // Overrides the review set by artifact(1). A candidate artifact used a day ago is
             // still safe, because idle days matter for an artifact only while it is under review.
             f.disposition = StorageDisposition::candidate;
         },
         CleanupTier::safe},
        {"idle virtual environment its project can rebuild", "/p/app/.venv", artifact(45), CleanupTier::idle},
        {"idle virtual environment of a project that lists no packages", "/p/app/.venv",
         [&](StorageFinding& f) {
             artifact(45)(f);
             // With 45 idle days the same folder is idle in the row above; losing rebuildable
             // alone lowers it to choose.
             f.rebuildable = false;
         },
         CleanupTier::choose},
        {"a candidate nothing rebuilds is never preselected", "/home/u/.cache/x",
         [](StorageFinding& f) { f.rebuildable = false; }, CleanupTier::choose},
        {"inside a never-clean folder", "/home/u/Keep/cache", nullptr, std::nullopt},
        {"the never-clean folder itself", "/home/u/Keep", nullptr, std::nullopt},
        {"never-clean folder reached through ..", "/home/u/x/../Keep/cache", nullptr, std::nullopt},
        {"beside a never-clean folder", "/home/u/KeepOld/cache", nullptr, CleanupTier::safe},
        {"holding a never-clean folder", "/home/u", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The threshold lives in the shared preferences, so it is set again for every row;
        // otherwise the row with 60 days would change the results of those after it.
        CleanupPreferences::setIdleDays(c.threshold);
        EXPECT_EQ(tier(changed(finding(c.path), c.change)), c.expected) << c.name;
    }
}

// One text is chosen from several that could apply, so the order of the checks is what the first
// rows pin down. An incomplete measurement speaks before protection, being in use speaks before a
// never-clean folder, and an explicit text speaks before the category's own.
TEST_F(FindingPresentation, Consequence) {
    const test::TempDir project;
    // The advice to run npm, yarn or pnpm depends on a package.json beside node_modules, so this
    // test needs real folders. "app" has the file and "loose" does not, which leaves the second
    // folder with the general text about the next install or build.
    project.writeFile("app/package.json", "{}");
    const std::string nodeModules = project.makeDir("app/node_modules");
    const std::string strayModules = project.makeDir("loose/node_modules");

    // Returns a change that sets just the disposition, for rows where nothing else differs.
    auto disposition = [](StorageDisposition d) { return [d](StorageFinding& f) { f.disposition = d; }; };
    struct Case {
        std::string name;
        std::string path;
        std::optional<JunkCategory> category;
        Change change;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"incomplete and protected", "/home/u/x", JunkCategory::userCaches,
         [](StorageFinding& f) {
             f.measurement.complete = false;
             // Protection alone gives "Estes dados não serão removidos pelo Tidvane."; with the
             // incomplete measurement as well, the text about finishing the check wins.
             f.disposition = StorageDisposition::protected_;
         },
         "A remoção fica bloqueada até concluir a verificação."},
        {"protected", "/home/u/x", JunkCategory::userCaches, disposition(StorageDisposition::protected_),
         "Estes dados não serão removidos pelo Tidvane."},
        {"unverified", "/home/u/x", JunkCategory::userCaches, disposition(StorageDisposition::unverified),
         "A remoção fica bloqueada até concluir a verificação."},
        {"never-clean candidate", "/home/u/Keep/x", JunkCategory::userCaches, nullptr,
         "Fica em uma pasta que você pediu para nunca limpar. Mude isso em Ajustes › Limpeza."},
        {"holding a never-clean folder", "/home/u/", JunkCategory::userCaches, nullptr,
         "Contém /home/u/Keep, uma pasta que você pediu para nunca limpar. Mude isso em Ajustes › Limpeza."},
        {"never-clean and in use", "/home/u/Keep/x", JunkCategory::userCaches,
         disposition(StorageDisposition::inUse),
         "Feche o aplicativo responsável e analise novamente. Nada será encerrado automaticamente."},
        {"explicit consequence", "/home/u/x", JunkCategory::userCaches,
         [](StorageFinding& f) { f.explicitRemovalConsequence = "O simulador será apagado."; },
         "O simulador será apagado."},
        {"user caches", "/home/u/x", JunkCategory::userCaches, nullptr,
         "O aplicativo pode recriar estes arquivos. O próximo uso ou build pode demorar mais."},
        {"editor caches", "/home/u/x", JunkCategory::editorCaches, nullptr,
         "O aplicativo pode recriar estes arquivos. O próximo uso ou build pode demorar mais."},
        {"user logs", "/home/u/x", JunkCategory::userLogs, nullptr,
         "Você perderá estes registros antigos de diagnóstico."},
        {"incomplete downloads", "/home/u/x", JunkCategory::incompleteDownloads, nullptr,
         "O download incompleto precisará ser reiniciado."},
        {"browser clones", "/home/u/x", JunkCategory::browserClones, nullptr,
         "São cópias temporárias do aplicativo. Seu perfil, senhas e favoritos ficam preservados."},
        {"installers", "/home/u/x", JunkCategory::installers, nullptr,
         "Para reinstalar, talvez seja necessário baixar o instalador novamente."},
        {"AI tools", "/home/u/x", JunkCategory::aiTools, nullptr,
         "Temporários são recriados. Sessões antigas deixam de aparecer no histórico de retomada da "
         "ferramenta."},
        {"recognised project artifact", nodeModules, JunkCategory::projectArtifacts, nullptr,
         "Rode npm/yarn/pnpm install para baixar as dependências novamente."},
        {"unrecognised project artifact", strayModules, JunkCategory::projectArtifacts, nullptr,
         "O próximo install ou build recria esta pasta."},
        {"no category", "/home/u/x", std::nullopt, nullptr,
         "Revise a finalidade destes dados antes de decidir."},
    };
    for (const auto& c : cases) {
        // The texts are compared in full, so a change of wording in the presentation code has to
        // be repeated in this table.
        EXPECT_EQ(consequence(changed(finding(c.path, c.category), c.change)), c.expected) << c.name;
    }
}

// The exclusion is reported just where it is the reason that a finding cannot be chosen.
TEST_F(FindingPresentation, OnlySelectableFindingsAreExcludedByTheUser) {
    StorageFinding kept = finding("/home/u/Keep/x");
    EXPECT_TRUE(isExcludedByUser(kept));
    kept.disposition = StorageDisposition::review;
    EXPECT_TRUE(isExcludedByUser(kept));
    kept.disposition = StorageDisposition::inUse;
    // The path is still inside the never-clean folder, but being in use already blocks the
    // finding, so the user's exclusion is not given as the reason.
    EXPECT_FALSE(isExcludedByUser(kept));
    EXPECT_FALSE(isExcludedByUser(finding("/home/u/x")));
    // A folder that holds the never-clean one is excluded too, since removing /home/u would take
    // /home/u/Keep with it.
    EXPECT_TRUE(isExcludedByUser(finding("/home/u")));
}

// Being reviewable is a wider test than having a tier. Shared blocks leave a finding reviewable
// although they deny it a tier; the missing identity, the incomplete measurement, the blocked
// dispositions and the never-clean folder rule it out in both.
TEST_F(FindingPresentation, ReviewableFinding) {
    struct Case {
        const char* name;
        std::string path;
        Change change;
        bool expected;
    };
    // The path rows check whole components after ".." is resolved: "/home/u/Keeper" merely shares
    // the prefix and passes, while "/home/u/x/.." is /home/u, which holds the never-clean folder,
    // and fails.
    const std::vector<Case> cases = {
        {"complete candidate cache", "/home/u/x", nullptr, true},
        {"review finding", "/home/u/x", [](StorageFinding& f) { f.disposition = StorageDisposition::review; }, true},
        {"shared blocks still count", "/home/u/x", [](StorageFinding& f) { f.sharedBlocks = true; }, true},
        {"consequence text instead of a category", "/home/u/x",
         [](StorageFinding& f) {
             f.category.reset();
             f.explicitRemovalConsequence = "Arquivo pessoal.";
         },
         true},
        {"neither category nor consequence", "/home/u/x", [](StorageFinding& f) { f.category.reset(); }, false},
        {"incomplete measurement", "/home/u/x", [](StorageFinding& f) { f.measurement.complete = false; }, false},
        {"in use", "/home/u/x", [](StorageFinding& f) { f.disposition = StorageDisposition::inUse; }, false},
        {"protected", "/home/u/x", [](StorageFinding& f) { f.disposition = StorageDisposition::protected_; }, false},
        {"unverified", "/home/u/x", [](StorageFinding& f) { f.disposition = StorageDisposition::unverified; }, false},
        {"no identity", "/home/u/x", [](StorageFinding& f) { f.identity.reset(); }, false},
        {"the never-clean folder itself", "/home/u/Keep", nullptr, false},
        {"inside a never-clean folder", "/home/u/Keep/a/b", nullptr, false},
        {"a sibling sharing the prefix", "/home/u/Keeper", nullptr, true},
        {"holding a never-clean folder", "/home/u", nullptr, false},
        {"holding a never-clean folder, written with ..", "/home/u/x/..", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isReviewable(changed(finding(c.path), c.change)), c.expected) << c.name;
    }
}

// A path listed twice speaks through the finding that blocks it, whatever
// the order; paths listed once speak for themselves.
TEST_F(FindingPresentation, APathListedTwiceIsCarriedByItsBlockedFinding) {
    StorageFinding inUse = finding("/home/u/a");
    inUse.disposition = StorageDisposition::inUse;
    StorageFinding noIdentity = finding("/home/u/a");
    // A second way of being blocked: the disposition is still candidate, but without an identity
    // the finding cannot be selected.
    noIdentity.identity.reset();
    struct Case {
        const char* name;
        std::vector<StorageFinding> findings;
        // Entry i is the index of the finding that speaks for the path of finding i, so a path
        // listed once points at itself.
        std::vector<std::size_t> expected;
    };
    // In the third row the path /home/u/a is at positions 0 and 2. The finding at 2 is in use, so
    // both positions point to it, and /home/u/b at position 1 keeps its own: {2, 1, 2}. When no
    // twin is blocked, or several are, the earliest of them is taken.
    const std::vector<Case> cases{
        {"each path once", {finding("/home/u/a"), finding("/home/u/b")}, {0, 1}},
        {"selectable twice: the first", {finding("/home/u/a"), finding("/home/u/b"), finding("/home/u/a")}, {0, 1, 0}},
        {"in use after a selectable twin", {finding("/home/u/a"), finding("/home/u/b"), inUse}, {2, 1, 2}},
        {"in use before a selectable twin", {inUse, finding("/home/u/a")}, {0, 0}},
        {"two blocked: the first of them", {finding("/home/u/a"), inUse, noIdentity}, {1, 1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(pathCarriers(c.findings), c.expected) << c.name;
}

TEST(FindingDisplayTitle, KnownCacheFoldersGetALabel) {
    // Labels are found by the exact folder name, case included: "Firefox" gets one and "firefox"
    // is shown as it is. A name without a label, such as "com.example.app", is also left
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Firefox", "Cache do Firefox"},
        {"firefox", "firefox"},
        {"com.openai.codex", "Cache do Codex"},
        {std::string(kTidvaneBundleIdentifier), "Cache do Tidvane"},
        {std::string(kCodexBarBundleIdentifier), "Cache do CodexBar"},
        {"org.swift.swiftpm", "Cache do Swift"},
        {"com.example.app", "com.example.app"},
    };
    for (const auto& [folderTitle, shown] : cases) {
        StorageFinding f = finding("/home/u/Library/Caches/" + folderTitle);
        f.title = folderTitle;
        EXPECT_EQ(displayTitle(f), shown) << folderTitle;
    }
}

// The group comes from the removal method first, then from the model stores, and then from the
// category and path together. A finding with neither a special removal method nor a category has
// no group, even inside a known tool's folder.
TEST(DeveloperJunkGroup, Classify) {
    // The model tools' variables are asked: a store they move is read below.
    test::ScopedEnv env;
    for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "HF_DATASETS_CACHE", "OLLAMA_MODELS"})
        env.unset(variable);
    auto removal = [](RemovalMethod method) {
        return [method](StorageFinding& f) {
            // The category is cleared below so that the removal method alone has to lead to the
            // group.
            f.removal = method;
            f.category.reset();
        };
    };
    struct Case {
        std::string path;
        std::optional<JunkCategory> category;
        Change change;
        std::optional<DeveloperJunkGroup> expected;
        // The last rows replace this to show how the home is matched: a trailing slash is
        // accepted, and a home written with a composed accent matches a path with a decomposed
        // one. Letter case still counts, so /home/U is not /home/u.
        std::string home = std::string(kHome);
    };
    // Folder names match as whole components, so .claudette is not .claude and .ollamax is not a
    // model store. The category can outrank the path: .claude/x is editors as editorCaches and
    // projects come from projectArtifacts even under .codex. The same Yarn folder is packages as
    // userCaches but has no group as userLogs.
    const std::vector<Case> cases{
        {"/sim/A", std::nullopt, removal(RemovalMethod::simulator("U")), DeveloperJunkGroup::xcode},
        {"/home/u/.android/avd/P.avd", JunkCategory::userCaches,
         [](StorageFinding& f) { f.removal = RemovalMethod::androidAVD(); }, DeveloperJunkGroup::android},
        {"/home/u/.local/share/flatpak/runtime", std::nullopt,
         removal(RemovalMethod::flatpakUnusedRuntimes("/home/u/.local/share/flatpak", {"runtime/a/x/1"})),
         DeveloperJunkGroup::packages},
        {"/home/u/.claude/x", std::nullopt, nullptr, std::nullopt},
        {"/home/u/.claude/x", JunkCategory::editorCaches, nullptr, DeveloperJunkGroup::editors},
        {"/home/u/.codex/x", JunkCategory::projectArtifacts, nullptr, DeveloperJunkGroup::projects},
        {"/home/u/.claude/x", JunkCategory::aiTools, nullptr, DeveloperJunkGroup::claude},
        {"/home/u/.local/share/claude", JunkCategory::userCaches, nullptr, DeveloperJunkGroup::claude},
        {"/home/u/Library/Application Support/Claude/logs", JunkCategory::userLogs, nullptr,
         DeveloperJunkGroup::claude},
        {"/home/u/.codex/packages/x", JunkCategory::aiTools, nullptr, DeveloperJunkGroup::codex},
        {"/home/u/.cache/codex-runtimes", JunkCategory::dotCache, nullptr, DeveloperJunkGroup::codex},
        {"/home/u/Library/Caches/com.openai.codex", JunkCategory::userCaches, nullptr,
         DeveloperJunkGroup::codex},
        {"/home/u/Library/Caches/CodexBar", JunkCategory::userCaches, nullptr, DeveloperJunkGroup::codex},
        {"/home/u/.cursor/extensions", JunkCategory::aiTools, nullptr, DeveloperJunkGroup::otherAI},
        {"/home/u/.gemini", JunkCategory::aiTools, nullptr, DeveloperJunkGroup::otherAI},
        {"/home/u/.claudette", JunkCategory::userCaches, nullptr, std::nullopt},
        {"/elsewhere/DerivedData", JunkCategory::xcode, nullptr, DeveloperJunkGroup::xcode},
        {"/home/u/Library/Developer/Xcode/iOS DeviceSupport", JunkCategory::userCaches, nullptr,
         DeveloperJunkGroup::xcode},
        {"/var/folders/c/clang/ModuleCache", JunkCategory::dotCache, nullptr, DeveloperJunkGroup::xcode},
        {"/home/u/.gradle/caches", JunkCategory::userCaches, nullptr, DeveloperJunkGroup::android},
        {"/home/u/Library/Caches/Google/AndroidStudio", JunkCategory::userCaches, nullptr,
         DeveloperJunkGroup::android},
        {"/home/u/.gem/ruby", JunkCategory::userCaches, nullptr, DeveloperJunkGroup::packages},
        {"/home/u/Library/Caches/npm", JunkCategory::devCaches, nullptr, DeveloperJunkGroup::packages},
        {"/home/u/Library/Agent/tmp", JunkCategory::aiTools, nullptr, DeveloperJunkGroup::packages},
        {"/home/u/Library/Caches/Yarn", JunkCategory::userCaches, nullptr, DeveloperJunkGroup::packages},
        {"/home/u/Library/Caches/com.microsoft.typescript", JunkCategory::userCaches, nullptr,
         DeveloperJunkGroup::packages},
        {"/home/u/Library/Caches/foo", JunkCategory::userCaches, nullptr, std::nullopt},
        {"/home/u/Library/Caches/Yarn", JunkCategory::userLogs, nullptr, std::nullopt},
        // The model stores have a group of their own, whatever the category
        // of the piece: it comes back only by a download.
        {"/home/u/.cache/huggingface", JunkCategory::dotCache, nullptr, DeveloperJunkGroup::models},
        {"/home/u/.cache/huggingface/hub/models--a--b/snapshots/c", JunkCategory::aiTools, nullptr,
         DeveloperJunkGroup::models},
        {"/home/u/.cache/huggingface/datasets", JunkCategory::aiTools, nullptr, DeveloperJunkGroup::models},
        {"/home/u/.ollama/models/blobs/sha256-9", JunkCategory::aiTools, nullptr, DeveloperJunkGroup::models},
        {"/home/u/.lmstudio/server-logs", JunkCategory::userLogs, nullptr, DeveloperJunkGroup::models},
        {"/home/u/.cache/lm-studio", JunkCategory::dotCache, nullptr, DeveloperJunkGroup::models},
        {"/home/u/.keras/datasets", JunkCategory::devCaches, nullptr, DeveloperJunkGroup::models},
        {"/home/u/.cache/huggingfacex", JunkCategory::dotCache, nullptr, DeveloperJunkGroup::packages},
        {"/home/u/.ollamax/tmp", JunkCategory::aiTools, nullptr, DeveloperJunkGroup::packages},
        {"/home/u/.cache/ollama", JunkCategory::dotCache, nullptr, DeveloperJunkGroup::packages},
        {"/home/u/.ollama/models", std::nullopt, nullptr, std::nullopt},
        {"/home/u/Downloads/x.part", JunkCategory::incompleteDownloads, nullptr, std::nullopt},
        {"/home/u/.claude/x", JunkCategory::userCaches, nullptr, DeveloperJunkGroup::claude, "/home/u/"},
        {"/home/" + kJoseDecomposed + "/.claude/x", JunkCategory::userCaches, nullptr,
         DeveloperJunkGroup::claude, "/home/" + kJoseComposed},
        {"/home/U/.claude/x", JunkCategory::userCaches, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The home is passed in rather than looked up, so the expected groups do not depend on the
        // account that runs the tests.
        EXPECT_EQ(classifyDeveloperJunk(changed(finding(c.path, c.category), c.change), c.home), c.expected)
            << c.path;
    }
}

// A store moved by its tool's variable is a model store wherever it lies; a
// variable that names the home, or a folder holding it, moves nothing.
TEST(DeveloperJunkGroup, ModelStoresMovedByTheirVariables) {
    struct Case {
        const char* variable;
        std::string value;
        std::string path;
        JunkCategory category;
        // A row whose variable moves nothing expects the group that its path and category would
        // give without it, or nullopt if there is none.
        std::optional<DeveloperJunkGroup> expected;
    };
    using C = JunkCategory;
    using G = DeveloperJunkGroup;
    // The moved folder is matched by whole components, so /srv/ollama-old is not inside
    // /srv/ollama. A relative value is not resolved against the home: "relative/models" leaves
    // /home/u/relative/models without a group. If "/" or /home were accepted as HF_HOME, every
    // cache of the user would turn into a model store.
    const std::vector<Case> cases{
        {"HF_HOME", "/data/hf", "/data/hf/hub/models--a--b/snapshots/c", C::aiTools, G::models},
        {"HF_HUB_CACHE", "/data/hub", "/data/hub/models--a--b/snapshots/c", C::aiTools, G::models},
        {"HF_DATASETS_CACHE", "/data/ds", "/data/ds", C::aiTools, G::models},
        {"OLLAMA_MODELS", "/srv/ollama", "/srv/ollama/blobs/sha256-9", C::aiTools, G::models},
        {"OLLAMA_MODELS", "/srv/ollama", "/srv/ollama-old/x", C::userCaches, std::nullopt},
        {"OLLAMA_MODELS", "relative/models", "/home/u/relative/models/blobs/x", C::userCaches, std::nullopt},
        {"HF_HOME", "/home/u", "/home/u/.cache/pip", C::dotCache, G::packages},
        {"HF_HOME", "/", "/home/u/.gradle/caches", C::userCaches, G::android},
        {"HF_HOME", "/home", "/home/u/Library/Caches/npm", C::devCaches, G::packages},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a variable set for one does not reach the next.
        test::ScopedEnv env;
        // All four are cleared before one is set, since a value from the shell that runs the tests
        // could move another store and change the result.
        for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "HF_DATASETS_CACHE", "OLLAMA_MODELS"})
            env.unset(variable);
        env.set(c.variable, c.value);
        EXPECT_EQ(classifyDeveloperJunk(finding(c.path, c.category), kHome), c.expected)
            << c.variable << "=" << c.value << " " << c.path;
    }
}

// Continue's code index is an AI agent's, and Jupyter's runtime files are a
// notebook server's, wherever its variables put them: neither is a package
// manager's cache.
TEST(DeveloperJunkGroup, AnAgentsIndexAndANotebookServersFilesGoWithTheirKind) {
    struct Case {
        const char* variable;  // set to `value` for this case, or nothing
        std::string value;
        std::string path;
        std::optional<DeveloperJunkGroup> expected;
    };
    using G = DeveloperJunkGroup;
    // XDG_DATA_HOME moves Jupyter's files indirectly: with /home/u/data the runtime folder is
    // /home/u/data/jupyter/runtime, and its neighbour /home/u/data/other stays with packages. A
    // JUPYTER_RUNTIME_DIR of /home holds the whole home and is ignored, so the cargo cache remains
    // packages.
    const std::vector<Case> cases{
        {nullptr, "", "/home/u/.continue/index", G::otherAI},
        {nullptr, "", "/home/u/.local/share/jupyter/runtime/kernel-1.json", G::editors},
        {"JUPYTER_RUNTIME_DIR", "/home/u/run/jupyter", "/home/u/run/jupyter/kernel-2.json", G::editors},
        {"XDG_DATA_HOME", "/home/u/data", "/home/u/data/jupyter/runtime/jpserver-3.json", G::editors},
        {"XDG_DATA_HOME", "/home/u/data", "/home/u/data/other/x", G::packages},
        {"JUPYTER_RUNTIME_DIR", "/home", "/home/u/.cargo/registry/cache", G::packages},
        {nullptr, "", "/home/u/.local/share/mise/installs/node/20", G::packages},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env;
        // XDG_RUNTIME_DIR is cleared as well, although no row sets it, so that a value from the
        // running session cannot take part.
        for (const char* variable : {"JUPYTER_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            env.unset(variable);
        // Rows with a null variable test the default places, with all three variables unset.
        if (c.variable) env.set(c.variable, c.value);
        // Each row uses devCaches, which on its own leads to packages, so the other groups in this
        // table must come from the path.
        EXPECT_EQ(classifyDeveloperJunk(finding(c.path, JunkCategory::devCaches), kHome), c.expected)
            << c.path;
    }
}

// The environment is read mainly from the path, and a finding without a category can still have
// one. Some categories fall back to other when no path matches, whereas a plain userCaches folder
// gets nullopt.
TEST(StorageEnvironment, Classify) {
    struct Case {
        std::string path;
        std::optional<JunkCategory> category;
        std::optional<StorageEnvironment> expected;
    };
    // An Xcode app counts when it lies directly in /Applications, under a name like Xcode-beta.app
    // too. One level deeper it has no environment, or other when the category is devCaches. The
    // xcode category does not decide by itself: CoreSimulator/Devices is xcode, but
    // Library/Developer/Other has none.
    const std::vector<Case> cases{
        {"/Applications/Xcode-beta.app", std::nullopt, StorageEnvironment::xcode},
        {"/Applications/Xcode.app/", std::nullopt, StorageEnvironment::xcode},
        {"/Applications/Utilities/Xcode.app", std::nullopt, std::nullopt},
        {"/Applications/Utilities/Xcode.app", JunkCategory::devCaches, StorageEnvironment::other},
        {"/tmp/Chrome Clone.app", JunkCategory::browserClones, StorageEnvironment::chrome},
        {"/home/u/Library/Caches/Google/Chrome/Default", JunkCategory::userCaches,
         StorageEnvironment::chrome},
        // Chrome's folders on Linux, each channel's, and the Flathub build's.
        {"/home/u/.config/google-chrome/Default/Code Cache", JunkCategory::userCaches, StorageEnvironment::chrome},
        {"/home/u/.config/google-chrome-beta/Profile 1/Cache", JunkCategory::userCaches,
         StorageEnvironment::chrome},
        {"/home/u/.cache/google-chrome", JunkCategory::userCaches, StorageEnvironment::chrome},
        {"/home/u/.cache/google-chrome-unstable", JunkCategory::userCaches, StorageEnvironment::chrome},
        {"/home/u/.var/app/com.google.Chrome/cache", JunkCategory::userCaches, StorageEnvironment::chrome},
        // Another browser's rows do not name Chrome, nor does a look-alike folder.
        {"/home/u/.config/chromium/Default/Cache", JunkCategory::userCaches, std::nullopt},
        {"/home/u/.cache/google-chrome-old", JunkCategory::userCaches, std::nullopt},
        {"/home/u/Library/Group Containers/group.com.docker", std::nullopt, StorageEnvironment::docker},
        {"/home/u/Library/Developer/CoreSimulator/Devices", JunkCategory::xcode, StorageEnvironment::xcode},
        {"/home/u/Library/Developer/Other", JunkCategory::xcode, std::nullopt},
        {"/home/u/.android/avd", std::nullopt, StorageEnvironment::android},
        // Android Studio's SDK on Linux, beside the one under Library.
        {"/home/u/Android/Sdk", std::nullopt, StorageEnvironment::android},
        {"/home/u/Android/Sdk/system-images/android-35/google_apis/x86_64", std::nullopt,
         StorageEnvironment::android},
        {"/home/u/Android/Projects", std::nullopt, std::nullopt},
        {"/opt/homebrew/share/android-commandlinetools", std::nullopt, StorageEnvironment::android},
        {"/opt/homebrew/share/android-commandlinetools/platforms", std::nullopt, StorageEnvironment::android},
        {"/opt/homebrew/share/android-commandlinetools-old", std::nullopt, std::nullopt},
        {"/home/u/.cache/x", JunkCategory::dotCache, StorageEnvironment::other},
        {"/home/u/Library/pnpm/store/v3", JunkCategory::userCaches, StorageEnvironment::other},
        {"/home/u/Library/Application Support/Claude/vm_bundles", std::nullopt, StorageEnvironment::other},
        {"/home/u/Library/Caches/x", JunkCategory::userCaches, std::nullopt},
    };
    for (const auto& c : cases) {
        // The cases run without touching the disk's contents on purpose of the path's text, so the
        // folders named in the table need not exist on the machine.
        EXPECT_EQ(classifyEnvironment(finding(c.path, c.category), kHome), c.expected) << c.path;
    }
}

TEST(PathNesting, IsAtOrInsideComparesByCanonicalEquivalence) {
    struct Case {
        std::string path;
        std::string folder;
        bool inside;
    };
    // The folder itself counts as inside, and "/" holds every absolute path tried here. A match
    // has to end at a component: "/ab" is not in "/a", and an "x" right after the accented name
    // makes another folder. Case counts, and "." is not resolved, so "/a/./b" is not in "/a/b"; a
    // caller with such paths has to normalise them first.
    const std::vector<Case> cases{
        {"/a/b", "/a", true},
        {"/a", "/a", true},
        {"/ab", "/a", false},
        {"/a", "/a/b", false},
        {"/A/b", "/a", false},
        {"/anything", "/", true},
        {"/", "/", true},
        {"/u/" + kJoseDecomposed + "/x", "/u/" + kJoseComposed, true},
        {"/u/" + kJoseComposed, "/u/" + kJoseDecomposed, true},
        {"/u/" + kJoseComposed + "x", "/u/" + kJoseDecomposed, false},
        {"/a/./b", "/a/b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_nesting::isAtOrInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

TEST(FindingEnumerations, TitlesParseBackToTheirCases) {
    // Each loop takes every value through its title and back. Two values of one enumeration
    // sharing a title would fail here, as the parser could return just one of them.
    for (auto value : allCleanupTiers()) EXPECT_EQ(cleanupTierFromTitle(title(value)), value);
    for (auto value : allDeveloperJunkGroups()) EXPECT_EQ(developerJunkGroupFromTitle(title(value)), value);
    for (auto value : allStorageEnvironments()) EXPECT_EQ(storageEnvironmentFromTitle(title(value)), value);
    for (auto value : allReviewGroups()) EXPECT_EQ(reviewGroupFromTitle(title(value)), value);
    for (auto value : allLocationStates()) EXPECT_EQ(locationStateFromTitle(title(value)), value);

    // The loops above cannot notice a value left out of its list, so the sizes are fixed here.
    // Adding a tier or a group means changing these numbers too.
    EXPECT_EQ(allCleanupTiers().size(), 4u);
    EXPECT_EQ(allDeveloperJunkGroups().size(), 9u);
    EXPECT_EQ(title(CleanupTier::choose), "Você escolhe");
    EXPECT_EQ(title(LocationState::listed), "Locais internos identificados");
    // Titles parse by exact text, so a lower-case spelling is rejected rather than matched
    // loosely.
    EXPECT_EQ(cleanupTierFromTitle("seguro"), std::nullopt);
}

}  // namespace
}  // namespace tidvane
