/*
 * Gives the catalogs their shared date, SQLite and row-building helpers. Doubt is resolved toward
 * keeping data: an unreadable date or listing yields no value instead of a guess, and a partner
 * file that cannot be ruled out counts as present. The offer functions end in scanner.append, and
 * offerKeepingSqliteUnits first asks hasSqlitePartners whether the row must be preserved.
 */
#include "analysis/catalog_support.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "model/finding_presentation.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::array<std::string_view, 2> kPartnerSuffixes = {"-wal", "-shm"};

// Absent only when the system says so; any other failure may hide a file.
bool mayExist(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

}  // namespace

std::optional<std::int64_t> daysSince(std::optional<platform::Date> date) {
    if (!date) return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(platform::now() - *date).count();
    // 86,399 seconds gives 0 and 129,600, a day and a half, gives 1.
    return seconds <= 0 ? 0 : seconds / kSecondsPerDay;
}

std::optional<platform::Date> lastChangeInside(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISDIR(info.st_mode)) return platform::modificationDate(folder);
    // A folder's own date would say nothing of what was written inside it.
    const auto names = platform::directoryNames(folder);
    // Falling back to the folder's own date here could make a folder in active use look idle.
    if (!names) return std::nullopt;
    std::optional<platform::Date> newest;
    for (const auto& name : *names) {
        const auto modified = platform::modificationDate(platform::appendPath(folder, name));
        // Only direct entries are compared, so a write deeper down shows only if it also moved a
        // direct entry's date. Entries without a readable date are ignored.
        if (modified && (!newest || *modified > *newest)) newest = modified;
    }
    return newest ? newest : platform::modificationDate(folder);
}

bool hasSqlitePartners(const std::string& path) {
    struct stat info {};
    // Folders are ruled out first, since a directory is not one of the three database files,
    // whatever its name.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
    std::string database = path;
    for (const auto suffix : kPartnerSuffixes) {
        // Reduces any of the three names to the database's: "a.db-shm" becomes "a.db", and "a.db"
        // stays as it is.
        if (database.ends_with(suffix)) {
            database.resize(database.size() - suffix.size());
            break;
        }
    }
    if (database != path && mayExist(database)) return true;
    for (const auto suffix : kPartnerSuffixes) {
        const std::string partner = database + std::string(suffix);
        // Skipping path itself keeps a lone "-wal" file from counting as its own partner. For
        // "a.db-wal" the checks are "a.db" above and "a.db-shm" here.
        if (partner != path && mayExist(partner)) return true;
    }
    return false;
}

void offerKeepingSqliteUnits(IntelligentStorageScanner& scanner, const std::string& path, CatalogRow row) {
    // Replaces any preserve reason the caller had already set; row is a copy, so the caller's own
    // stays unchanged.
    if (hasSqlitePartners(path)) row.preserve = kSqlitePartnersPreserve;
    scanner.append(path, row);
}

std::function<std::string(const StorageMeasurement&)> consequenceOf(RemovalWords words) {
    std::string text;
    switch (words.kind) {
        case RowWords::refilled:
            text = categoryConsequence(JunkCategory::userCaches);
            break;
        case RowWords::logsLost:
            text = categoryConsequence(JunkCategory::userLogs);
            break;
        case RowWords::own:
            // Copies the view into a string that the returned function owns, so the function can
            // outlive the text behind words.own.
            text = words.own;
            break;
    }
    return [text = std::move(text)](const StorageMeasurement&) { return text; };
}

void offerCache(IntelligentStorageScanner& scanner, const std::string& base, const CacheLocation& cache) {
    scanner.append(platform::appendPath(base, cache.path),
                   {.title = std::string(cache.title),
                    .category = cache.category,
                    .review = cache.review,
                    .note = cache.note ? std::optional<std::string>(*cache.note) : std::nullopt});
}

}  // namespace tidvane
