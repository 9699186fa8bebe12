/*
 * Offers the leftovers found under ~/.codex to the scanner, in three passes that share one row
 * builder, aiRow. The fixed temporary items go first, each with removal words of its own; then
 * come the thread database and the archived sessions, for review only. Last, the sessions folder
 * is walked by year and month, and a month joins the review rows once it has been idle long
 * enough. Each row is handed over through offerKeepingSqliteUnits.
 */
#include "analysis/codex_catalog.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "analysis/catalog_support.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane {
namespace {

// A file or a folder inside ~/.codex and what its removal means: none of
// them holds a session.
struct TemporaryItem {
    std::string_view item;
    std::string_view title;
    // Turned into the row's sizedConsequence by consequenceOf; RowWords::own comes with a sentence
    // of its own.
    RemovalWords words;
};

constexpr std::string_view kCodexFolder = ".codex";

constexpr TemporaryItem kCodexTemporaryItems[] = {
    {"log", "Codex · logs de diagnóstico", {RowWords::logsLost}},
    {".tmp", "Codex · arquivos temporários", {RowWords::refilled}},
    {"cache", "Codex · cache", {RowWords::refilled}},
    {"shell_snapshots",
     "Codex · snapshots de terminal",
     {RowWords::own, "Nada se perde: o Codex grava um novo snapshot do terminal a cada sessão que inicia."}},
    {"logs_2.sqlite", "Codex · banco de logs (logs_2.sqlite)", {RowWords::logsLost}},
    {"logs_2.sqlite-wal", "Codex · WAL de logs", {RowWords::logsLost}},
    {"computer-use",
     "Codex · capturas Computer Use",
     {RowWords::own, "As capturas de tela antigas do Computer Use se perdem."}},
};
constexpr std::string_view kTemporaryNote =
    "Arquivos temporários e logs do Codex; recriados quando necessário.";

// Unlike a temporary item, carries its own note and no removal words, so its row leaves
// sizedConsequence unset.
struct ReviewItem {
    std::string_view item;
    std::string_view title;
    std::string_view note;
};
constexpr ReviewItem kThreadHistory = {
    "thread_history_1.sqlite", "Codex · histórico local de threads (SQLite)",
    "Banco de histórico de threads do Codex. Apagar limpa o histórico antigo de conversas locais."};
constexpr ReviewItem kArchivedSessions = {
    "archived_sessions", "Codex · sessões arquivadas",
    "Sessões que você arquivou. Elas deixam de aparecer no histórico do Codex."};

constexpr std::string_view kSessionsFolder = "sessions";  // one folder per year, one per month inside
constexpr std::int64_t kIdleMonthDays = 21;

// A year folder is named by a whole decimal number, with an optional sign.
bool isYear(std::string_view name) {
    // from_chars takes a minus but no plus, so a plus is dropped first. "+-5" keeps its plus and
    // fails, where stripping it would let "-5" through.
    if (name.starts_with('+') && !name.starts_with("+-")) name.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    // The whole name must be consumed: "2025" passes, "2025-old" stops at the dash and fails, as
    // do an empty name, a lone "+" and a number too large for 64 bits.
    return !name.empty() && error == std::errc() && end == name.data() + name.size();
}

CatalogRow aiRow(std::string_view title, std::string note, bool review = false) {
    return {.title = std::string(title),
            .category = JunkCategory::aiTools,
            .review = review,
            .note = std::move(note)};
}

// Only the year is checked by name; each child of a year folder is taken as a month, its age read
// from the last change inside it.
void offerSessionMonths(IntelligentStorageScanner& scanner, const std::string& sessions) {
    for (const auto& year : scanner.children(sessions)) {
        const std::string yearName = platform::lastPathComponent(year);
        if (!isYear(yearName)) continue;
        for (const auto& month : scanner.children(year)) {
            const auto days = daysSince(lastChangeInside(month));
            // A month whose age is unknown is skipped, never taken as old. At 20 days it stays
            // out, at 21 it is offered.
            if (!days || *days < kIdleMonthDays) continue;
            const std::string count = std::to_string(*days);
            // Folder 2025/03 idle for 40 days is titled "Codex · sessões de 03/2025 (40d atrás)".
            offerKeepingSqliteUnits(
                scanner, month,
                aiRow("Codex · sessões de " + platform::lastPathComponent(month) + "/" + yearName + " (" +
                          count + "d atrás)",
                      "Sessões sem atividade há " + count + " dias. Deixam de aparecer em codex resume.",
                      /*review=*/true));
        }
    }
}

}  // namespace

void scanCodex(IntelligentStorageScanner& scanner) {
    const std::string codex = platform::appendPath(scanner.home, kCodexFolder);
    for (const auto& [item, title, words] : kCodexTemporaryItems) {
        CatalogRow row = aiRow(title, std::string(kTemporaryNote));
        row.sizedConsequence = consequenceOf(words);
        offerKeepingSqliteUnits(scanner, platform::appendPath(codex, item), row);
    }
    for (const auto& [item, title, note] : {kThreadHistory, kArchivedSessions}) {
        offerKeepingSqliteUnits(scanner, platform::appendPath(codex, item),
                                aiRow(title, std::string(note), /*review=*/true));
    }
    offerSessionMonths(scanner, platform::appendPath(codex, kSessionsFolder));
}

}  // namespace tidvane
