/*
 * Runs the AI tool catalogs against a home folder of the test's own and compares the rows they
 * plan, Portuguese texts included, with written expectations. A test lays out files and folders,
 * sets their modification dates, calls run with one catalog and then reads the scanner's planned
 * rows, location checks, issues or resources. A folder's date has to be set after its entries are
 * made, because adding an entry renews it, and a stop request has to come before run. The helpers
 * that find a session's working directory, judge a folder's presence and count idle days are also
 * tested directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "analysis/ai_agent_locations.h"
#include "analysis/analysis_test_home.h"
#include "analysis/antigravity_catalog.h"
#include "analysis/catalog_support.h"
#include "analysis/claude_catalog.h"
#include "analysis/codex_catalog.h"
#include "inspection/file_usage_snapshot.h"

namespace tidvane {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::seconds;
using test::setModifiedAgo;

// Compared word for word with the preserve reason of a SQLite row. The adjoining literals join
// into one text, so the spaces at their ends belong to the sentence.
constexpr const char* kSqliteUnit =
    "Banco SQLite com arquivos -wal/-shm ao lado: os três formam uma unidade e são preservados juntos para "
    "não "
    "perder nem corromper dados. Feche o aplicativo e analise novamente.";

// What a catalog planned for one location.
struct Offer {
    std::string title;
    bool review = false;
    // When set, the row is protected from removal and this is the reason shown. In the
    // expectations below a row has either this or a note, not both.
    std::optional<std::string> preserve;
    std::optional<std::string> note;
    // Compares all four fields, so a changed word in a title or note fails a test just as a
    // changed flag does.
    bool operator==(const Offer&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it in failure messages. An
    // absent text prints as "-".
    friend void PrintTo(const Offer& offer, std::ostream* out) {
        *out << "{" << offer.title << ", review " << offer.review << ", preserve " << offer.preserve.value_or("-")
             << ", note " << offer.note.value_or("-") << "}";
    }
};

// Holds one scanner at a time. run has to come first, because offers and check read through
// scanner_ without testing that it has a value.
class AiCatalogTest : public test::AnalysisHomeTest {
protected:
    // Runs `catalog` on a planning scanner, as the analysis does, and keeps it.
    IntelligentStorageScanner& run(const std::function<void(IntelligentStorageScanner&)>& catalog,
                                   FileUsageSnapshot usage = {}) {
        // emplace destroys the scanner of an earlier run, so tests that call run in a loop see
        // only the rows of the current case. control_ is handed over here, which is why a test
        // calls control_.stop() beforehand to get a scan that is stopped from its start.
        scanner_.emplace(home(), std::move(usage), control_);
        scanner_->planning = true;
        catalog(*scanner_);
        return *scanner_;
    }

    // The planned rows by path relative to the home folder; every row of
    // these catalogs is an AI-tool row unless `category` says otherwise.
    std::map<std::string, Offer> offers(std::optional<JunkCategory> category = JunkCategory::aiTools) const {
        std::map<std::string, Offer> all;
        for (const auto& [url, row] : scanner_->planned) {
            // The category is checked here because Offer does not carry it. A mismatch is reported
            // with the row's path, and the remaining rows are still collected.
            EXPECT_EQ(row.category, category) << url;
            EXPECT_FALSE(row.idleDays) << url;
            // Cuts the home folder and the slash after it: with a home of "/t/home",
            // "/t/home/.codex/log" becomes ".codex/log". Two rows for one path would collapse into
            // the later one.
            all[url.substr(home().size() + 1)] = {row.title, row.review, row.preserve, row.note};
        }
        return all;
    }

    // Tells two cases apart: LocationState::absent means the catalog looked there and recorded
    // that nothing exists, while nullopt means it recorded no check for that path at all.
    std::optional<LocationState> check(const std::string& relative) const {
        for (const auto& entry : scanner_->report.locationChecks) {
            if (entry.path == home(relative)) return entry.state;
        }
        return std::nullopt;
    }

    std::string file(const std::string& relative, const std::string& content = "x") const {
        return dir_.writeFile("home/" + relative, content);
    }
    // Returns the full path, as file does, so that a call can be nested directly in
    // setModifiedAgo.
    std::string folder(const std::string& relative) const { return dir_.makeDir("home/" + relative); }

    // A session file whose lines are `lines`, last changed `age` ago.
    void session(const std::string& relative, const std::vector<std::string>& lines, seconds age) const {
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        // The content is written before the date is set, since writing would move the date back to
        // the present.
        setModifiedAgo(file(relative, text), age);
    }

    // Empty until the first run. It outlives run so that the assertions can look at the plan and
    // the report.
    std::optional<IntelligentStorageScanner> scanner_;
};

// Built through the JSON library so that a path with quotes or backslashes is escaped properly.
// For "/a" it gives {"cwd":"/a","type":"user"}, as the keys come out sorted.
std::string cwdLine(const std::string& path) {
    return nlohmann::json{{"type", "user"}, {"cwd", path}}.dump();
}

// ---------------------------------------------------------------- Claude

TEST_F(AiCatalogTest, ClaudeOffersCachesOlderVersionsAndProjectsThatAreIdleOrGone) {
    folder(".claude/debug");
    folder(".claude/statsig");
    folder("Library/Application Support/Claude/GPUCache");
    folder("Library/Application Support/Claude/logs");
    // The versions have to be ordered by number: as text, "2.0.9" would come after "2.0.10" and
    // the wrong one would be kept. "current" is not a version and is expected to have no row,
    // neither as the newest nor as an old one.
    for (const auto* version : {"2.0.9", "2.0.10", "current", "1.9.2"}) {
        folder(std::string("Library/Application Support/Claude/claude-code/") + version);
    }
    // A single version is its own newest, so it is expected as preserved with no older row beside
    // it.
    folder("Library/Application Support/Claude/claude-code-vm/0.4.1");

    const std::string alive = folder("work/alpha");
    // The parent has to exist for gone/beta to count as removed. Without it the absence would be
    // uncertain, and a session only two hours old would then give no row.
    folder("gone");
    session(".claude/projects/-work-alpha/a.jsonl", {cwdLine(alive)}, days(40));
    // Changed today, but the folder it ran in is gone.
    session(".claude/projects/-gone-beta/b.jsonl", {cwdLine(home("gone/beta"))}, hours(2));
    // The newest session names nothing usable; an older one does.
    session(".claude/projects/-mixed/new.jsonl",
            {R"({"cwd":"relative/path"})", R"({"cwd":42})", "not json", R"(["cwd"])"}, days(31));
    // The row takes its parts from both files: the age from the newer one, 31 days rather than 35,
    // and the name from this one, with the trailing slash dropped to give "gamma".
    session(".claude/projects/-mixed/old.jsonl", {R"({"type":"summary"})", cwdLine(home("work/gamma/"))},
            days(35));
    // The folder has to exist, or the project would be reported as removed instead of idle,
    // because its parent "work" is there and can be read.
    folder("work/gamma");
    // No session names a folder: the project folder's own name is used.
    session(".claude/projects/-no-cwd/c.jsonl", {R"({"type":"summary"})"}, days(31));
    // Nothing but other extensions (capitals included): no row.
    session(".claude/projects/-other/d.JSONL", {cwdLine("/nowhere")}, days(90));
    // Both files are 90 days old and name a folder that does not exist, so a catalog that accepted
    // either extension would have reason enough to offer a row.
    session(".claude/projects/-other/e.txt", {cwdLine("/nowhere")}, days(90));
    // Recent and alive: no row.
    session(".claude/projects/-busy/f.jsonl", {cwdLine(alive)}, days(29));

    run(scanClaudeCode);
    const std::string resume = " Estas conversas deixam de aparecer no /resume.";
    const std::map<std::string, Offer> expected = {
        {".claude/debug",
         {"Claude Code · logs de diagnóstico",
          false,
          {},
          "Arquivos temporários do Claude Code; recriados quando necessário."}},
        {".claude/statsig",
         {"Claude Code · cache de configuração remota",
          false,
          {},
          "Arquivos temporários do Claude Code; recriados quando necessário."}},
        {"Library/Application Support/Claude/GPUCache",
         {"Claude Desktop · GPUCache",
          false,
          {},
          "Cache gráfico/logs do Claude Desktop; recriados automaticamente."}},
        {"Library/Application Support/Claude/logs",
         {"Claude Desktop · logs",
          false,
          {},
          "Cache gráfico/logs do Claude Desktop; recriados automaticamente."}},
        {"Library/Application Support/Claude/claude-code/2.0.10",
         {"Claude Desktop · claude-code v2.0.10 (atual)",
          false,
          "Versão mais recente instalada de claude-code; preservada.",
          {}}},
        {"Library/Application Support/Claude/claude-code/2.0.9",
         {"Claude Desktop · claude-code v2.0.9 (versão antiga)",
          false,
          {},
          "Versão anterior substituída pela v2.0.10."}},
        {"Library/Application Support/Claude/claude-code/1.9.2",
         {"Claude Desktop · claude-code v1.9.2 (versão antiga)",
          false,
          {},
          "Versão anterior substituída pela v2.0.10."}},
        {"Library/Application Support/Claude/claude-code-vm/0.4.1",
         {"Claude Desktop · claude-code-vm v0.4.1 (atual)",
          false,
          "Versão mais recente instalada de claude-code-vm; preservada.",
          {}}},
        {".claude/projects/-work-alpha",
         {"Claude Code · conversas de alpha (40d sem uso)",
          true,
          {},
          "Nenhuma sessão neste projeto há 40 dias." + resume}},
        {".claude/projects/-gone-beta",
         {"Claude Code · conversas de beta (pasta removida)",
          true,
          {},
          "A pasta do projeto não existe mais (" + home("gone/beta") + ")." + resume}},
        {".claude/projects/-mixed",
         {"Claude Code · conversas de gamma (31d sem uso)",
          true,
          {},
          "Nenhuma sessão neste projeto há 31 dias." + resume}},
        {".claude/projects/-no-cwd",
         {"Claude Code · conversas de -no-cwd (31d sem uso)",
          true,
          {},
          "Nenhuma sessão neste projeto há 31 dias." + resume}},
    };
    // Whole maps are compared, so an extra row fails as surely as a missing one. This is what
    // proves that "current", "-other" and "-busy" were left out.
    EXPECT_EQ(offers(), expected);
    EXPECT_EQ(check(".claude/paste-cache"), LocationState::absent);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(scanner_->report.issues.empty()) << scanner_->report.issues.front();
}

// A tool that is not installed is an ordinary result: its locations are recorded as absent and
// nothing is added to the issues.
TEST_F(AiCatalogTest, ClaudeWithNothingInstalledOffersNothingAndRaisesNoIssue) {
    run(scanClaudeCode);
    EXPECT_TRUE(scanner_->planned.empty());
    EXPECT_TRUE(scanner_->report.issues.empty());
    EXPECT_EQ(check(".claude/debug"), LocationState::absent);
    EXPECT_EQ(check(".claude/projects"), LocationState::absent);
    EXPECT_EQ(check("Library/Application Support/Claude/claude-code-vm"), LocationState::absent);
}

TEST_F(AiCatalogTest, AStoppedClaudeScanStillPlansItsFixedRowsButNoProject) {
    folder(".claude/debug");
    // At 60 days this project is well past the 30-day threshold, so only the stop can explain why
    // it has no row.
    session(".claude/projects/-old/a.jsonl", {R"({})"}, days(60));
    control_.stop();
    run(scanClaudeCode);
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(scanner_->planned.size(), 1u);
    EXPECT_EQ(scanner_->planned[0].url, home(".claude/debug"));
}

// Only the working directory of a session is read, from the first 64 KiB,
// and only a path that plainly names a folder is believed.
TEST_F(AiCatalogTest, TheSessionWorkingDirectoryIsTheFirstCwdThatNamesAFolder) {
    // 65,536 bytes is the whole 64 KiB limit, so the line around the padding is bound to cross it.
    // In "cut by the limit" the line is 17 + 65,536 + 2 = 65,555 bytes long: its cwd lies within
    // the limit, but the cut JSON no longer parses and gives nothing.
    const std::string padding(65'536, 'x');
    const struct {
        std::string name;
        std::string content;
        // Absent when no line can be believed. A rejected line does not end the search: after
        // "/../x" the next line's "/ok/" is still taken, and it comes back as "/ok" without the
        // trailing slash.
        std::optional<std::string> expected;
    } cases[] = {
        {"first usable line wins", "{\"cwd\":\"/a/b\"}\n{\"cwd\":\"/c\"}\n", "/a/b"},
        {"empty lines and noise skipped", "\n\nnot json\n[1,2]\n\"cwd\"\n{\"cwd\":\"/a\"}", "/a"},
        {"relative path", "{\"cwd\":\"a/b\"}\n", std::nullopt},
        {"number", "{\"cwd\":7}\n", std::nullopt},
        {"null", "{\"cwd\":null}\n", std::nullopt},
        {"climbs out", "{\"cwd\":\"/home/u/../../etc\"}\n", std::nullopt},
        {"climbs at the end", "{\"cwd\":\"/home/u/..\"}\n", std::nullopt},
        {"dots inside names are fine", "{\"cwd\":\"/home/u/..x/y..\"}\n", "/home/u/..x/y.."},
        {"NUL byte", "{\"cwd\":\"/tmp\\u0000/etc\"}\n", std::nullopt},
        {"bad line then good", "{\"cwd\":\"/../x\"}\n{\"cwd\":\"/ok/\"}\n", "/ok"},
        {"cut by the limit", "{\"cwd\":\"/a\",\"p\":\"" + padding + "\"}\n", std::nullopt},
        {"beyond the limit", "{\"p\":\"" + padding + "\"}\n{\"cwd\":\"/late\"}\n", std::nullopt},
        {"nested cwd is not the session's", "{\"message\":{\"cwd\":\"/inner\"}}\n", std::nullopt},
    };
    for (const auto& testCase : cases) {
        // The case name doubles as the file name, so it must be unique and hold no slash.
        const auto path = file("sessions/" + testCase.name + ".jsonl", testCase.content);
        EXPECT_EQ(sessionWorkingDirectory(path), testCase.expected) << testCase.name;
    }
    // The target is a good session that would give "/linked" if read, so an empty result for the
    // link shows that it was not followed.
    const auto target = file("sessions/target.jsonl", "{\"cwd\":\"/linked\"}\n");
    const auto link = home("sessions/link.jsonl");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(sessionWorkingDirectory(link), std::nullopt) << "a link in the session's place";
    const auto fifo = home("sessions/fifo.jsonl");
    // The FIFO has no writer, so an ordinary blocking open for reading would wait without end and
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(sessionWorkingDirectory(fifo), std::nullopt) << "a FIFO must not block the reader";
    EXPECT_EQ(sessionWorkingDirectory(home("sessions/missing.jsonl")), std::nullopt);
}

// "Removed" only when the absence is certain.
TEST_F(AiCatalogTest, AProjectFolderIsRemovedOnlyWhenItsAbsenceIsCertain) {
    folder("projects/alive");
    folder("media/Disk/work");  // a mount point left behind: the volume is not mounted
    file("projects/plain-file");
    // Kept in a named string because the view in testVolumes points into it. A view of a temporary
    // would dangle before the cases run.
    const std::string mediaFolder = home("media");
    const std::string_view testVolumes[] = {mediaFolder};
    const std::string_view systemVolumes[] = {"/"};  // /proc is a mount root on every Linux system
    // The cases differ in what a failed lookup proves. "removed" needs the direct parent to be a
    // readable folder and, below a volumes folder, the volume to be mounted. With a missing
    // parent, a plain file as parent or an unmounted disk the answer stays "unknown".
    const struct {
        std::string name;
        std::string path;
        std::span<const std::string_view> volumes;
        FolderPresence expected;
    } cases[] = {
        {"there", home("projects/alive"), testVolumes, FolderPresence::present},
        {"gone from a readable parent", home("projects/beta"), testVolumes, FolderPresence::removed},
        {"parent is gone too", home("projects/missing/beta"), testVolumes, FolderPresence::unknown},
        {"parent is a file", home("projects/plain-file/beta"), testVolumes, FolderPresence::unknown},
        {"on a volume that is not mounted", home("media/Disk/beta"), testVolumes, FolderPresence::unknown},
        {"deeper on a volume that is not mounted", home("media/Disk/work/beta"), testVolumes,
         FolderPresence::unknown},
        {"a volume itself not mounted", home("media/Other"), testVolumes, FolderPresence::unknown},
        {"on a mounted volume", "/proc/tidvane-no-such-project", systemVolumes, FolderPresence::removed},
        {"name too long to ask", home("projects/" + std::string(5000, 'n')), testVolumes,
         FolderPresence::unknown},
    };
    // The 5000-letter name exceeds the usual 255-byte limit for one path component, so its lookup
    // fails with an error that says nothing about whether the folder exists.
    for (const auto& testCase : cases) {
        EXPECT_EQ(folderPresence(testCase.path, testCase.volumes), testCase.expected) << testCase.name;
    }
}

TEST_F(AiCatalogTest, AProjectFolderBehindAnUnreadableParentIsNotTakenForRemoved) {
    // Root passes permission checks, so the locked folder would be readable and the case could not
    // be set up.
    if (::geteuid() == 0) GTEST_SKIP() << "needs an ordinary user";
    folder("projects/locked");
    // With search permission alone, looking up "beta" still answers plainly that it does not
    // exist, but the parent cannot be listed. The test demands "unknown" even then.
    ASSERT_EQ(::chmod(home("projects/locked").c_str(), 0100), 0);  // searchable, not readable
    EXPECT_EQ(folderPresence(home("projects/locked/beta")), FolderPresence::unknown);
}

// A live project behind an unreadable parent or on an unmounted volume is
// not offered as removed; it is judged by its idle days like any other.
TEST_F(AiCatalogTest, AProjectWhoseFolderMayStillExistIsJudgedByItsAge) {
    // Two hours old and expected to have no row. Were the missing disk taken for a removed
    // project, this session would be offered whatever its age.
    session(".claude/projects/-volume/a.jsonl", {cwdLine("/Volumes/Tidvane Test Disk/app")}, hours(2));
    // The same kind of path at 45 days does get a row, worded by idle time and not as a removed
    // folder.
    session(".claude/projects/-volume-old/a.jsonl", {cwdLine("/Volumes/Tidvane Test Disk/old")}, days(45));
    run(scanClaudeCode);
    const std::map<std::string, Offer> expected = {
        {".claude/projects/-volume-old",
         {"Claude Code · conversas de old (45d sem uso)",
          true,
          {},
          "Nenhuma sessão neste projeto há 45 dias. Estas conversas deixam de aparecer no /resume."}},
    };
    EXPECT_EQ(offers(), expected);
}

// ---------------------------------------------------------------- Codex

TEST_F(AiCatalogTest, CodexOffersTemporaryItemsHistoryArchivesAndIdleSessionMonths) {
    folder(".codex/log");
    // A plain file here, while .codex/log above is a folder: the fixed locations are offered in
    // either form.
    file(".codex/.tmp");
    file(".codex/logs_2.sqlite");
    file(".codex/thread_history_1.sqlite");
    folder(".codex/archived_sessions");
    // The youngest entry sets the age of the month: of 40 and 45 days, the row says 40.
    session(".codex/sessions/2025/03/rollout-a.jsonl", {"{}"}, days(40));
    session(".codex/sessions/2025/03/rollout-b.jsonl", {"{}"}, days(45));
    setModifiedAgo(home(".codex/sessions/2025/03"), hours(1));  // the entries decide, not the folder
    // The reverse of the month above: a five-day-old entry keeps the month off the list although
    // the folder itself looks 50 days old.
    session(".codex/sessions/2025/04/rollout-c.jsonl", {"{}"}, days(5));
    setModifiedAgo(home(".codex/sessions/2025/04"), days(50));
    setModifiedAgo(folder(".codex/sessions/2025/05"), days(30));   // empty: its own date decides
    setModifiedAgo(file(".codex/sessions/2025/stray"), days(22));  // a file is treated like a month
    // At 300 days these two would be offered if their parent counted as a year. "tmp" and "20x5"
    // are not made of digits only, so they are passed over.
    session(".codex/sessions/tmp/01/old.jsonl", {"{}"}, days(300));
    session(".codex/sessions/20x5/01/old.jsonl", {"{}"}, days(300));

    run(scanCodex);
    const std::string temporary = "Arquivos temporários e logs do Codex; recriados quando necessário.";
    const std::map<std::string, Offer> expected = {
        {".codex/log", {"Codex · logs de diagnóstico", false, {}, temporary}},
        {".codex/.tmp", {"Codex · arquivos temporários", false, {}, temporary}},
        {".codex/logs_2.sqlite", {"Codex · banco de logs (logs_2.sqlite)", false, {}, temporary}},
        {".codex/thread_history_1.sqlite",
         {"Codex · histórico local de threads (SQLite)",
          true,
          {},
          "Banco de histórico de threads do Codex. Apagar limpa o histórico antigo de conversas locais."}},
        {".codex/archived_sessions",
         {"Codex · sessões arquivadas",
          true,
          {},
          "Sessões que você arquivou. Elas deixam de aparecer no histórico do Codex."}},
        {".codex/sessions/2025/03",
         {"Codex · sessões de 03/2025 (40d atrás)",
          true,
          {},
          "Sessões sem atividade há 40 dias. Deixam de aparecer em codex resume."}},
        {".codex/sessions/2025/05",
         {"Codex · sessões de 05/2025 (30d atrás)",
          true,
          {},
          "Sessões sem atividade há 30 dias. Deixam de aparecer em codex resume."}},
        {".codex/sessions/2025/stray",
         {"Codex · sessões de stray/2025 (22d atrás)",
          true,
          {},
          "Sessões sem atividade há 22 dias. Deixam de aparecer em codex resume."}},
    };
    // 2025/04 has no entry in the expected map, so a row for it would fail here, as would one from
    // "tmp" or "20x5".
    EXPECT_EQ(offers(), expected);
    EXPECT_EQ(check(".codex/computer-use"), LocationState::absent);
    EXPECT_EQ(check(".codex/sessions/tmp"), std::nullopt) << "a folder that is no year is not even listed";
}

// The two rows are the log database and the archived sessions, which need no listing. The
// 90-day-old month would pass the threshold but is not reached once the scan is stopped.
TEST_F(AiCatalogTest, AStoppedCodexScanPlansItsFixedRowsButNoMonth) {
    file(".codex/logs_2.sqlite");
    folder(".codex/archived_sessions");
    session(".codex/sessions/2025/01/a.jsonl", {"{}"}, days(90));
    control_.stop();
    run(scanCodex);
    EXPECT_EQ(scanner_->planned.size(), 2u);
}

// ---------------------------------------------------------------- Antigravity

TEST_F(AiCatalogTest, AntigravityOffersLogsIdleEntriesAndScratchOfTheInstalledEdition) {
    folder(".gemini/antigravity-ide/log");
    // The title carries only the first eight characters of the name, here "3f2a9c1e". The other
    // folder below shares them, and the two must still remain separate rows, told apart by path.
    setModifiedAgo(folder(".gemini/antigravity-ide/conversations/3f2a9c1e-77b0"), days(20));
    // A name shorter than eight characters appears whole, extension included.
    setModifiedAgo(file(".gemini/antigravity-ide/conversations/ab.pb"), days(15));
    setModifiedAgo(folder(".gemini/antigravity-ide/conversations/3f2a9c1e-other"), days(16));
    // One day under the 14-day threshold, so no row is expected.
    setModifiedAgo(folder(".gemini/antigravity-ide/brain/recent"), days(13));
    // The name is cut by characters, not bytes: eight characters give "çãoçãoçã". Eight bytes
    // would end inside the second "ã", as "ç" and "ã" take two bytes each in UTF-8, and leave
    // broken text. Its age is exactly the 14 days at which a row begins.
    setModifiedAgo(folder(".gemini/antigravity-ide/brain/çãoçãoçãoç"), days(14));
    // Scratch lies in the folder without an edition suffix, so it is offered independently of the
    // edition found above.
    folder(".gemini/antigravity/scratch");

    run(scanAntigravityAndAI);
    const std::map<std::string, Offer> expected = {
        {".gemini/antigravity-ide/log",
         {"Antigravity IDE · logs",
          false,
          {},
          "Logs de diagnóstico do Antigravity; recriados automaticamente."}},
        {".gemini/antigravity-ide/conversations/3f2a9c1e-77b0",
         {"Antigravity IDE · conversations (20d atrás · 3f2a9c1e)",
          true,
          {},
          "Sessão/artefatos sem alteração há 20 dias."}},
        {".gemini/antigravity-ide/conversations/3f2a9c1e-other",
         {"Antigravity IDE · conversations (16d atrás · 3f2a9c1e)",
          true,
          {},
          "Sessão/artefatos sem alteração há 16 dias."}},
        {".gemini/antigravity-ide/conversations/ab.pb",
         {"Antigravity IDE · conversations (15d atrás · ab.pb)",
          true,
          {},
          "Sessão/artefatos sem alteração há 15 dias."}},
        {".gemini/antigravity-ide/brain/çãoçãoçãoç",
         {"Antigravity IDE · brain (14d atrás · çãoçãoçã)",
          true,
          {},
          "Sessão/artefatos sem alteração há 14 dias."}},
        {".gemini/antigravity/scratch",
         {"Antigravity · scratch temporário",
          false,
          {},
          "Scripts e rascunhos temporários de sessões do Antigravity."}},
    };
    EXPECT_EQ(offers(), expected);
    // The edition that is not installed is still looked for, and its locations are recorded as
    // absent without hiding the rows of the installed one.
    EXPECT_EQ(check(".gemini/antigravity-cli/log"), LocationState::absent);
    EXPECT_EQ(check(".gemini/antigravity-cli/conversations"), LocationState::absent);
}

TEST_F(AiCatalogTest, TheCommandLineEditionHasItsOwnName) {
    folder(".gemini/antigravity-cli/log");
    run(scanAntigravityAndAI);
    ASSERT_EQ(scanner_->planned.size(), 1u);
    EXPECT_EQ(scanner_->planned[0].row.title, "Antigravity CLI (AGY) · logs");
}

// ---------------------------------------------------------------- idle days

// Each catalog's threshold, just below and at it, and a date in the future.
TEST_F(AiCatalogTest, IdleDayBoundaries) {
    // Slack for the time between setting a date and scanning it. An age exactly at the threshold
    // can only grow and stays valid, but one just below it needs room so that a slow run does not
    // push it over.
    const seconds minute{60};
    const struct {
        std::string where;  // what is aged
        std::function<void(IntelligentStorageScanner&)> catalog;
        // Negative means a date in the future, which has to count as zero idle days and so give no
        // row.
        seconds age;
        std::optional<std::string> title;  // of the row offered, if any
    } cases[] = {
        {".claude/projects/p/s.jsonl", scanClaudeCode, days(30),
         "Claude Code · conversas de p (30d sem uso)"},
        {".claude/projects/p/s.jsonl", scanClaudeCode, days(30) - minute, std::nullopt},
        {".claude/projects/p/s.jsonl", scanClaudeCode, -hours(5), std::nullopt},
        {".codex/sessions/2025/07/s.jsonl", scanCodex, days(21), "Codex · sessões de 07/2025 (21d atrás)"},
        {".codex/sessions/2025/07/s.jsonl", scanCodex, days(21) - minute, std::nullopt},
        {".codex/sessions/2025/07/s.jsonl", scanCodex, -days(400), std::nullopt},
        {".gemini/antigravity-cli/brain/s", scanAntigravityAndAI, days(14),
         "Antigravity CLI (AGY) · brain (14d atrás · s)"},
        {".gemini/antigravity-cli/brain/s", scanAntigravityAndAI, days(14) - minute, std::nullopt},
        {".gemini/antigravity-cli/brain/s", scanAntigravityAndAI, -days(20), std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.where + " aged " + std::to_string(testCase.age.count()) + " s");
        // Clears the files of the previous case, whose rows would otherwise be planned again. The
        // file call then builds the folders anew.
        std::filesystem::remove_all(home());
        // "{}" names no working directory, so the Claude project takes its folder's name, "p", and
        // cannot be judged as removed.
        setModifiedAgo(file(testCase.where, "{}\n"), testCase.age);
        run(testCase.catalog);
        std::optional<std::string> offered;
        for (const auto& [url, row] : scanner_->planned) {
            // Idle rows are the ones marked for review, and each case creates a single aged item,
            // so at most one title is expected. Were there several, the last would win.
            if (row.review) offered = row.title;
        }
        EXPECT_EQ(offered, testCase.title);
    }
}

TEST(DaysSince, CountsWholeDaysAndNeverGoesBelowZero) {
    // Taken once, before the calls. daysSince reads the clock later, so a date of exactly one day
    // ago has reached its full day by then, while the case one minute short has that minute to
    // spare.
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(daysSince(std::nullopt), std::nullopt);
    EXPECT_EQ(daysSince(now - days(1) + seconds(60)), 0);
    EXPECT_EQ(daysSince(now - days(1)), 1);
    // Three days and 23 hours count as 3: the part of a day is dropped, not rounded.
    EXPECT_EQ(daysSince(now - days(3) - hours(23)), 3);
    EXPECT_EQ(daysSince(now + days(2)), 0);
}

// ---------------------------------------------------------------- SQLite units

// A database and its -wal and -shm files are one unit: none of them is offered
// while another lies beside it; alone, each is offered as its row says.
TEST_F(AiCatalogTest, ASqliteDatabaseIsNeverOfferedApartFromItsWalAndShm) {
    const struct {
        std::string name;
        std::vector<std::string> files;         // inside .codex
        // A file without an entry here must have no row at all. No -shm file gets one in these
        // cases, nor does the -wal of the thread history, yet their presence is enough to turn the
        // neighbouring rows into preserved ones.
        std::map<std::string, bool> preserved;  // row -> kept as a unit
    } cases[] = {
        {"database alone", {"logs_2.sqlite"}, {{"logs_2.sqlite", false}}},
        {"database with its WAL",
         {"logs_2.sqlite", "logs_2.sqlite-wal"},
         {{"logs_2.sqlite", true}, {"logs_2.sqlite-wal", true}}},
        {"database with its index only", {"logs_2.sqlite", "logs_2.sqlite-shm"}, {{"logs_2.sqlite", true}}},
        {"WAL with the index, database gone",
         {"logs_2.sqlite-wal", "logs_2.sqlite-shm"},
         {{"logs_2.sqlite-wal", true}}},
        {"WAL left alone", {"logs_2.sqlite-wal"}, {{"logs_2.sqlite-wal", false}}},
        {"thread history while open",
         {"thread_history_1.sqlite", "thread_history_1.sqlite-wal", "thread_history_1.sqlite-shm"},
         {{"thread_history_1.sqlite", true}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A -wal left over from the previous case would make a lone database look like part of a
        // unit.
        std::filesystem::remove_all(home());
        for (const auto& name : testCase.files) file(".codex/" + name);
        run(scanCodex);
        std::map<std::string, bool> preserved;
        for (const auto& [url, row] : scanner_->planned) {
            // The last path component is enough as a key because each case puts its files in the
            // single folder .codex.
            preserved[platform::lastPathComponent(url)] = row.preserve.has_value();
            if (row.preserve) {
                EXPECT_EQ(*row.preserve, kSqliteUnit);
            }
        }
        EXPECT_EQ(preserved, testCase.preserved);
    }
}

TEST_F(AiCatalogTest, ListedEntriesKeepTheirSqliteUnitsTogether) {
    // All three are past the 14-day threshold, so age would offer each one. "notes.db" stays free
    // although a unit lies in the same folder: files belong together by name, not by place.
    for (const auto* name : {"state.db", "state.db-wal", "notes.db"}) {
        setModifiedAgo(file(std::string(".gemini/antigravity-ide/conversations/") + name), days(30));
    }
    run(scanAntigravityAndAI);
    std::map<std::string, bool> preserved;
    for (const auto& [url, row] : scanner_->planned)
        preserved[platform::lastPathComponent(url)] = row.preserve.has_value();
    const std::map<std::string, bool> expected = {
        {"state.db", true}, {"state.db-wal", true}, {"notes.db", false}};
    EXPECT_EQ(preserved, expected);
}

// ---------------------------------------------------------------- agents

TEST_F(AiCatalogTest, AgentFoldersArePreservedResourcesAndProtectedRows) {
    folder(".claude");
    // Creates .codex on the way. The file lies two levels down, so the test also shows that an
    // open file deep inside marks the whole agent folder as in use.
    file(".codex/sessions/open.jsonl");
    folder(".maestro");
    folder(".gradle/daemon");
    folder("Library/Caches/Google/AndroidStudio2024.1");
    // This name and the next get no row. The match is on the beginning "AndroidStudio" with its
    // capitals, so other programs and the lower-case variant are passed over.
    folder("Library/Caches/Google/Chrome");
    folder("Library/Caches/Google/androidstudio-old");
    folder("Library/Logs/Google/AndroidStudio2023.3");

    FileUsageSnapshot usage;
    // One canonical path serves for both the open file and its owner, so the two entries in the
    // snapshot refer to the same file.
    const auto open = canonicalPath(home(".codex/sessions/open.jsonl"));
    usage.openPaths.insert(open);
    usage.openOwners[open] = "codex";
    // The expected reason is asked of the snapshot itself, so the test checks that the catalog
    // passes it on and does not depend on its wording. The assertion below guards the later
    // dereference.
    const auto codexBlocker = usage.blockerDetail(home(".codex"));
    ASSERT_TRUE(codexBlocker);

    run(scanAgentLocations, usage);
    const std::string noBlocker =
        "Sem arquivo aberto detectado neste caminho; isso não prova que o conteúdo seja descartável.";
    const std::string content =
        "Inclui sessões, configurações, extensões e possíveis projetos. Não lemos o conteúdo das conversas "
        "para "
        "decidir a limpeza.";
    const auto& resources = scanner_->report.developmentResources;
    // Has to stop the test on a mismatch, since the loop uses the same index for the three
    // expected entries.
    ASSERT_EQ(resources.size(), 3u);
    const struct {
        std::string title;
        std::string folder;
        DevelopmentResource::State state;
        std::string evidence;
    } expectedResources[] = {
        {"Codex", ".codex", DevelopmentResource::State::inUse, codexBlocker->reason},
        {"Claude Code", ".claude", DevelopmentResource::State::preserved, noBlocker},
        {"Maestro", ".maestro", DevelopmentResource::State::preserved, noBlocker},
    };
    // Compared by position, so the order Codex, Claude Code, Maestro is part of the expectation,
    // unlike the planned rows below, which are compared as a map.
    for (std::size_t i = 0; i < resources.size(); ++i) {
        EXPECT_EQ(resources[i].kind, DevelopmentResource::Kind::agent);
        EXPECT_EQ(resources[i].title, expectedResources[i].title);
        EXPECT_EQ(resources[i].url, home(expectedResources[i].folder));
        EXPECT_EQ(resources[i].state, expectedResources[i].state) << resources[i].title;
        EXPECT_EQ(resources[i].evidence, (std::vector<std::string>{expectedResources[i].evidence, content}));
        EXPECT_EQ(
            resources[i].guidance,
            "A pasta completa é preservada. Caches reconhecidos são listados separadamente para revisão.");
    }

    // Collected here and not through offers, which expects one category for all rows: protected
    // rows have none, and the others are developer caches.
    std::map<std::string, std::pair<std::string, bool>> rows;  // path -> title, preserved
    for (const auto& [url, row] : scanner_->planned) {
        rows[url.substr(home().size() + 1)] = {row.title, row.preserve.has_value()};
        if (row.preserve) {
            EXPECT_EQ(row.category, std::nullopt);
            EXPECT_EQ(*row.preserve,
                      "Sessões, configurações e projetos preservados. Ausência de uso não autoriza "
                      "apagar o histórico do agente.");
        } else {
            EXPECT_EQ(row.category, JunkCategory::devCaches);
            EXPECT_TRUE(row.review);
        }
    }
    const std::map<std::string, std::pair<std::string, bool>> expectedRows = {
        {".codex", {"Codex · dados locais", true}},
        {".claude", {"Claude Code · dados locais", true}},
        {".maestro", {"Maestro · dados locais", true}},
        {".gradle/daemon", {"Logs e registros do Gradle", false}},
        {"Library/Caches/Google/AndroidStudio2024.1", {"Android Studio · AndroidStudio2024.1", false}},
        {"Library/Logs/Google/AndroidStudio2023.3", {"Android Studio · AndroidStudio2023.3", false}},
    };
    EXPECT_EQ(rows, expectedRows);
    EXPECT_EQ(check(".cursor"), std::nullopt) << "a missing agent folder leaves no trace";
    EXPECT_EQ(check(".android/cache"), LocationState::absent);
}

// The snapshot lists no open file, but it also records that looking for them failed. The lack is
// then no evidence, so the folders must be reported as unknown and not as merely preserved.
TEST_F(AiCatalogTest, AnUncertainUsageSnapshotLeavesEveryAgentUnknown) {
    folder(".claude");
    folder(".gemini");
    FileUsageSnapshot usage;
    usage.issues = {std::string(FileUsageSnapshot::openFilesIssue)};
    run(scanAgentLocations, usage);
    ASSERT_EQ(scanner_->report.developmentResources.size(), 2u);
    for (const auto& resource : scanner_->report.developmentResources) {
        EXPECT_EQ(resource.state, DevelopmentResource::State::unknown) << resource.title;
    }
}

TEST_F(AiCatalogTest, AStoppedScanMakesNoAgentResourceButStillPlansTheGradleAndAndroidRows) {
    folder(".claude");
    folder(".gradle/daemon");
    folder(".android/cache");
    // Exists but is expected to have no row: finding it takes a listing of the cache folder, which
    // a stopped scan skips, while the Gradle and Android locations are fixed paths.
    folder("Library/Caches/Google/AndroidStudio2024.1");
    control_.stop();
    run(scanAgentLocations);
    EXPECT_TRUE(scanner_->report.developmentResources.empty());
    std::vector<std::string> planned;
    for (const auto& entry : scanner_->planned) planned.push_back(entry.url);
    // Compared as a list, so the Gradle row has to come before the Android one and the protected
    // row for .claude must be missing too.
    EXPECT_EQ(planned, (std::vector<std::string>{home(".gradle/daemon"), home(".android/cache")}));
}

}  // namespace
}  // namespace tidvane
