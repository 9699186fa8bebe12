/*
 * Settles the derived facts of the file-cleaning rows: whether a junk row may be cleaned and
 * starts selected, which category a large file falls in, how many days ago it was opened, and what
 * a duplicate group can free. Category and age-filter texts come from constant tables read both by
 * index and by text. Ages pass through localCalendarMoment and then wholeDaysBetween, so they
 * follow the local calendar rather than elapsed hours. Apart from the time zone that localtime_r
 * consults, the functions work only on their arguments and the record itself.
 */
#include "model/file_cleaning_items.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "model/enum_table.h"
#include "platform/file_url.h"
#include "platform/unicode.h"

namespace tidvane {
namespace {

struct LargeFileCategoryRow {
    LargeFileCategory value;
    std::string_view rawValue;
    std::string_view symbol;
};

constexpr std::array<LargeFileCategoryRow, 8> kLargeFileCategories{{
    {LargeFileCategory::all, "Todos", "tray.full.fill"},
    {LargeFileCategory::video, "Vídeos", "film.fill"},
    {LargeFileCategory::diskImage, "Imagens de disco", "opticaldiscdrive.fill"},
    {LargeFileCategory::archive, "Compactados", "doc.zipper"},
    {LargeFileCategory::audio, "Áudio", "waveform"},
    {LargeFileCategory::image, "Imagens", "photo.fill"},
    {LargeFileCategory::document, "Documentos", "doc.richtext.fill"},
    {LargeFileCategory::other, "Outros", "doc.fill"},
}};
static_assert(enum_table::inDeclarationOrder(kLargeFileCategories));
constexpr auto kAllLargeFileCategories = enum_table::casesOf(kLargeFileCategories);

struct ExtensionGroup {
    LargeFileCategory category;
    std::array<std::string_view, 10> extensions;  // unused slots stay empty
};

// Tried in this order; the first group holding the extension decides.
constexpr std::array<ExtensionGroup, 6> kExtensionGroups{{
    {LargeFileCategory::video, {"mp4", "mov", "mkv", "avi", "webm", "m4v"}},
    {LargeFileCategory::diskImage, {"dmg", "iso", "img", "pkg", "sparseimage", "ipsw"}},
    {LargeFileCategory::archive, {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "zst"}},
    {LargeFileCategory::audio, {"mp3", "wav", "flac", "m4a", "aac", "aiff", "ogg"}},
    {LargeFileCategory::image, {"png", "jpg", "jpeg", "heic", "tiff", "bmp", "gif", "webp", "psd", "raw"}},
    {LargeFileCategory::document, {"pdf", "epub", "pages", "key", "numbers", "docx", "xlsx", "pptx"}},
}};

struct FileAgeFilterRow {
    FileAgeFilter value;
    std::string_view rawValue;
    int minimumDays;
};

constexpr std::array<FileAgeFilterRow, 4> kFileAgeFilters{{
    {FileAgeFilter::any, "Tanto faz", 0},
    {FileAgeFilter::threeMonths, "90 dias", 90},
    {FileAgeFilter::sixMonths, "6 meses", 180},
    {FileAgeFilter::oneYear, "1 ano", 365},
}};
static_assert(enum_table::inDeclarationOrder(kFileAgeFilters));
constexpr auto kAllFileAgeFilters = enum_table::casesOf(kFileAgeFilters);

// Days since 1970-01-01 of a proleptic Gregorian civil date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    using namespace std::chrono;
    // Converting the civil date to sys_days does the calendar arithmetic, leap years included:
    // 1970-01-02 gives 1 and 1969-12-31 gives -1.
    return sys_days{std::chrono::year{static_cast<int>(year)} / std::chrono::month{month} /
                    std::chrono::day{day}}
        .time_since_epoch()
        .count();
}

}  // namespace

// Members are initialized in the order the class declares them, so canClean must stay declared
// before isSelected, which reads it. The parameters share the members' names: this->canClean is
// the value already lowered for an open app, while plain canClean is what the caller passed. An
// open app passed with canClean and isSelected both true therefore ends with both false.
JunkItem::JunkItem(platform::Uuid id, std::string url, std::string name, JunkCategory category,
                   std::int64_t sizeBytes, bool isRunningApp, std::optional<std::string> note,
                   std::optional<bool> isSelected, bool canClean, bool sharedBlocks,
                   std::optional<FileIdentity> identity)
    : id(id),
      url(std::move(url)),
      name(std::move(name)),
      category(category),
      sizeBytes(sizeBytes),
      isRunningApp(isRunningApp),
      canClean(canClean && !isRunningApp),
      sharedBlocks(sharedBlocks),
      identity(identity),
      note(std::move(note)),
      isSelected(isSelected.value_or(selectedByDefault(category)) && this->canClean) {
    // Reads the member because the parameter has been moved from. A note from the caller is kept,
    // even an empty one, and an open app's note takes precedence over the dotCache one.
    if (!this->note) {
        if (isRunningApp) {
            this->note = "App aberto";
        } else if (category == JunkCategory::dotCache) {
            this->note = "Revisar";
        }
    }
}

std::string_view rawValue(LargeFileCategory category) {
    return enum_table::rowOf(kLargeFileCategories, category).rawValue;
}

std::string_view symbol(LargeFileCategory category) {
    return enum_table::rowOf(kLargeFileCategories, category).symbol;
}

std::optional<LargeFileCategory> largeFileCategoryFromRawValue(std::string_view text) {
    return enum_table::parse(kLargeFileCategories, &LargeFileCategoryRow::rawValue, text);
}

std::span<const LargeFileCategory> allLargeFileCategories() { return kAllLargeFileCategories; }

LargeFileCategory categorizeLargeFile(std::string_view path) {
    const std::string extension = platform::toLower(platform::pathExtension(path));
    // Has to come before the search: the unused slots of a group are empty strings, so a file
    // without an extension would match the video group, which fills only 6 of its 10 slots.
    if (extension.empty()) return LargeFileCategory::other;
    for (const auto& group : kExtensionGroups) {
        if (std::find(group.extensions.begin(), group.extensions.end(), extension) !=
            group.extensions.end()) {
            return group.category;
        }
    }
    return LargeFileCategory::other;
}

std::string_view rawValue(FileAgeFilter filter) {
    return enum_table::rowOf(kFileAgeFilters, filter).rawValue;
}

int minimumDays(FileAgeFilter filter) { return enum_table::rowOf(kFileAgeFilters, filter).minimumDays; }

std::optional<FileAgeFilter> fileAgeFilterFromRawValue(std::string_view text) {
    return enum_table::parse(kFileAgeFilters, &FileAgeFilterRow::rawValue, text);
}

std::span<const FileAgeFilter> allFileAgeFilters() { return kAllFileAgeFilters; }

std::optional<LocalCalendarMoment> localCalendarMoment(platform::Date date) {
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970, so the fraction added back below is never
    // negative: -0.25 s becomes second -1 plus 0.75 s.
    auto seconds = floor<std::chrono::seconds>(date);
    time_t whole = static_cast<time_t>(seconds.time_since_epoch().count());
    struct tm local {};
    if (localtime_r(&whole, &local) == nullptr) return std::nullopt;
    // Built from the clock fields, not from the time elapsed since midnight, so on a day when the
    // clocks change 10:00 is still ten hours.
    auto wallClock = hours{local.tm_hour} + minutes{local.tm_min} + std::chrono::seconds{local.tm_sec};
    return LocalCalendarMoment{daysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                             static_cast<unsigned>(local.tm_mday)),
                               duration_cast<nanoseconds>(wallClock + (date - seconds))};
}

// Takes the difference in calendar days, then drops the last day if its clock time was not
// reached. From day 100 at 10:00 to day 103 at 09:00 is 3 days less one, so 2; the reverse is -3
// plus one, so -2. A difference of 0 days is never adjusted, so the sign cannot flip.
std::int64_t wholeDaysBetween(const LocalCalendarMoment& from, const LocalCalendarMoment& to) {
    std::int64_t days = to.day - from.day;
    // The last day counts only once its wall-clock time has been reached.
    if (days > 0 && to.timeOfDay < from.timeOfDay) --days;
    if (days < 0 && to.timeOfDay > from.timeOfDay) ++days;
    return days;
}

std::int64_t LargeFileItem::daysSinceAccess(platform::Date now) const {
    if (lastAccessed >= now) return 0;
    auto from = localCalendarMoment(lastAccessed);
    auto to = localCalendarMoment(now);
    // A date the local calendar cannot place counts as 0 days, the same as a file opened just now.
    if (!from || !to) return 0;
    // The clamp covers a local clock set back between the two moments, which can put the later one
    // on an earlier local day.
    return std::max<std::int64_t>(wholeDaysBetween(*from, *to), 0);
}

std::int64_t DuplicateGroup::selectedReclaimableBytes() const {
    auto selected = std::count_if(files.begin(), files.end(),
                                  [](const DuplicateFileEntry& file) { return file.isSelectedForRemoval; });
    // Counts every marked copy without holding one back: with three 10-byte copies all marked this
    // gives 30, while maxReclaimableBytes gives 20.
    return static_cast<std::int64_t>(selected) * eachFileSizeBytes;
}

std::int64_t DuplicateGroup::maxReclaimableBytes() const {
    // The size is unsigned, so an empty group needs its own case; 0 - 1 would wrap to a huge
    // count.
    auto removable = files.empty() ? 0 : files.size() - 1;
    return static_cast<std::int64_t>(removable) * eachFileSizeBytes;
}

// One pass keeps the first copy with the latest time so far and whether another shares that time.
// Times 5, 5, 7 give position 2, while 5, 7, 7 give none.
std::optional<std::size_t> DuplicateGroup::newestCopy() const {
    std::optional<std::size_t> newest;
    bool tied = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!newest || files[i].modifiedDate > files[*newest].modifiedDate) {
            newest = i;
            // A strictly newer copy clears the tie, since a tie between older copies no longer
            // matters.
            tied = false;
        } else if (files[i].modifiedDate == files[*newest].modifiedDate) {
            tied = true;
        }
    }
    return tied ? std::nullopt : newest;
}

}  // namespace tidvane
