#pragma once

// Small rules shared by the catalogs: the age of an entry in whole days, when
// a folder last changed, the files of a SQLite database that must stay
// together, and the one way a fixed cache folder becomes a row.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/intelligent_storage_scanner.h"
#include "platform/date.h"

namespace tidvane {

// Whole days from `date` to now, cut toward zero; 0 for a date in the future.
std::optional<std::int64_t> daysSince(std::optional<platform::Date> date);

// The newest change among a folder's direct entries, else (when it holds
// none) the folder's own date: a folder's own date moves only when entries
// come or go, not when a program writes to what it holds. Links are not
// followed; what is no folder answers by its own date. Nothing when a folder
// cannot be listed: its last change is then unknown.
std::optional<platform::Date> lastChangeInside(const std::string& folder);

// A SQLite database keeps transactions not yet copied into it in its "-wal"
// file and a shared index in its "-shm" file. Removing one of the three
// without the others loses committed data or corrupts the database, so a
// file that has such partners beside it (or whose partners cannot be ruled
// out) is never offered on its own.
bool hasSqlitePartners(const std::string& path);

inline constexpr const char* kSqlitePartnersPreserve =
    "Banco SQLite com arquivos -wal/-shm ao lado: os três formam uma unidade e são preservados juntos para "
    "não "
    "perder nem corromper dados. Feche o aplicativo e analise novamente.";

// Hands a catalog row to the gate, preserved when it would split a SQLite
// database from its partners.
void offerKeepingSqliteUnits(IntelligentStorageScanner& scanner, const std::string& path, CatalogRow row);

// What removing a row means, the same whatever its size, where the words of
// its category would say something else (an agent's logs are no sessions):
// as a cache its program fills again, as logs lost, or in words of its own.
// Each is a row's sizedConsequence that reads no size.
enum class RowWords { refilled, logsLost, own };
struct RemovalWords {
    RowWords kind;
    std::string_view own = {};  // for RowWords::own
};
std::function<std::string(const StorageMeasurement&)> consequenceOf(RemovalWords words);

// A cache folder a catalog names by its place under a base folder (the home,
// a tool's own home, an install) and how its row reads: a developer cache
// unless it says otherwise.
struct CacheLocation {
    std::string_view path;
    std::string_view title;
    bool review;
    std::optional<std::string_view> note;
    JunkCategory category = JunkCategory::devCaches;
};

// Hands `cache`, at its place under `base`, to the gate.
void offerCache(IntelligentStorageScanner& scanner, const std::string& base, const CacheLocation& cache);

}  // namespace tidvane
