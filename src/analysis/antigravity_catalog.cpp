/*
 * Hands Antigravity leftovers under scanner.home to the scanner, each through
 * offerKeepingSqliteUnits so that a database file is not offered apart from its partners. For each
 * edition root it offers the log folder, then the direct children of the session folders that have
 * gone long enough without a change. The scratch folder follows once, after the loop. Session
 * entries are marked for review; log and scratch rows are not.
 */
#include "analysis/antigravity_catalog.h"

#include <cstdint>
#include <string_view>

#include "analysis/catalog_support.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane {
namespace {

// One root per edition; a root whose path ends with "cli" is the command-line one.
constexpr std::string_view kAntigravityRoots[] = {".gemini/antigravity-cli", ".gemini/antigravity-ide"};
constexpr std::string_view kAntigravitySessionFolders[] = {"conversations", "brain"};
constexpr std::string_view kLogFolder = "log";
constexpr std::string_view kScratchFolder = ".gemini/antigravity/scratch";  // shared by both editions

constexpr std::string_view kLogNote = "Logs de diagnóstico do Antigravity; recriados automaticamente.";
constexpr std::string_view kScratchTitle = "Antigravity · scratch temporário";
constexpr std::string_view kScratchNote = "Scripts e rascunhos temporários de sessões do Antigravity.";

constexpr std::int64_t kIdleEntryDays = 14;
constexpr std::size_t kShownNameLength = 8;

std::string editionName(std::string_view root) {
    return root.ends_with("cli") ? "Antigravity CLI (AGY)" : "Antigravity IDE";
}

CatalogRow aiRow(std::string title, std::string_view note, bool review = false) {
    return {.title = std::move(title),
            .category = JunkCategory::aiTools,
            .review = review,
            .note = std::string(note)};
}

// The first characters of an entry's name; a multi-byte character is never cut.
std::string shortName(const std::string& name) {
    std::size_t end = 0;
    // Each pass takes one lead byte and then the UTF-8 continuation bytes (10xxxxxx) after it, so
    // the limit counts characters, not bytes. With ç and ã as two bytes each, "ação-12345" is cut
    // to "ação-123", which is 10 bytes. A shorter name comes back whole.
    for (std::size_t characters = 0; end < name.size() && characters < kShownNameLength; ++characters) {
        ++end;
        while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    }
    return name.substr(0, end);
}

void offerIdleEntries(IntelligentStorageScanner& scanner, const std::string& root,
                      const std::string& edition) {
    for (const auto folder : kAntigravitySessionFolders) {
        for (const auto& entry : scanner.children(platform::appendPath(root, folder))) {
            // After a stop the remaining entries are passed over before their dates are read.
            if (scanner.control->stopped()) continue;
            // The entry's own date: a folder's changes when items come or go.
            const auto days = daysSince(platform::modificationDate(entry));
            // An entry whose date cannot be read has an unknown age and is not offered. The limit
            // is inclusive: 13 days is skipped, 14 is offered.
            if (!days || *days < kIdleEntryDays) continue;
            const std::string count = std::to_string(*days);
            offerKeepingSqliteUnits(
                scanner, entry,
                aiRow(edition + " · " + std::string(folder) + " (" + count + "d atrás · " +
                          shortName(platform::lastPathComponent(entry)) + ")",
                      "Sessão/artefatos sem alteração há " + count + " dias.", /*review=*/true));
        }
    }
}

}  // namespace

void scanAntigravityAndAI(IntelligentStorageScanner& scanner) {
    for (const auto relativeRoot : kAntigravityRoots) {
        const std::string root = platform::appendPath(scanner.home, relativeRoot);
        const std::string edition = editionName(relativeRoot);
        CatalogRow logs = aiRow(edition + " · logs", kLogNote);
        // Without this the row would take the wording of its aiTools category, which does not fit
        // diagnostic logs; logsLost borrows the text of userLogs instead.
        logs.sizedConsequence = consequenceOf({RowWords::logsLost});
        offerKeepingSqliteUnits(scanner, platform::appendPath(root, kLogFolder), logs);
        offerIdleEntries(scanner, root, edition);
    }
    // Kept outside the loop because both editions share this folder; inside, it would be offered
    // twice.
    offerKeepingSqliteUnits(scanner, platform::appendPath(scanner.home, kScratchFolder),
                            aiRow(std::string(kScratchTitle), kScratchNote));
}

}  // namespace tidvane
