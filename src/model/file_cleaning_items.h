#pragma once

// The rows of the file-oriented sections: system junk, the Disk Map tree,
// large and old files, the Trash and duplicate files. The scanner service
// fills them; the screens change only the fields marked mutable.
//
// Every member has an initializer, so callers may build the records with
// designated initializers and leave out what they do not know yet.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/storage_finding.h"
#include "platform/date.h"
#include "platform/uuid.h"

namespace tidvane {

// One row of the system-junk list.
struct JunkItem {
    // A row whose application is open can never be cleaned nor start
    // selected. Without a note, an open app's row says "App aberto" and a
    // dotCache row "Revisar". Without a selection, the category's default
    // applies; a row that cannot be cleaned is never selected.
    JunkItem(platform::Uuid id, std::string url, std::string name, JunkCategory category,
             std::int64_t sizeBytes, bool isRunningApp, std::optional<std::string> note,
             std::optional<bool> isSelected, bool canClean, bool sharedBlocks,
             std::optional<FileIdentity> identity);

    platform::Uuid id;
    std::string url;
    std::string name;
    JunkCategory category;
    std::int64_t sizeBytes;
    bool isRunningApp;
    bool canClean;
    bool sharedBlocks;  // the bytes may be shared with clones, so removal may free less
    std::optional<FileIdentity> identity;
    std::optional<std::string> note;
    bool isSelected;  // mutable

    bool operator==(const JunkItem&) const = default;
};

// One folder or file of the Disk Map; each node owns the nodes one level down.
struct DiskNode {
    platform::Uuid id{};
    std::string url{};
    std::string name{};
    std::int64_t sizeBytes = 0;
    bool isDirectory = false;
    std::int64_t itemCount = 0;
    std::vector<DiskNode> children{};   // mutable
    bool isSelectedForCleanup = false;  // mutable
    bool isComplete = false;            // mutable
    std::vector<std::string> issues{};  // mutable

    // Compares the whole tree below, children included.
    bool operator==(const DiskNode&) const = default;
};

// The type of a large file. `all` stands for every category in the filter;
// categorizeLargeFile never yields it.
enum class LargeFileCategory { all, video, diskImage, archive, audio, image, document, other };

std::string_view rawValue(LargeFileCategory category);  // the title shown; also its id
std::string_view symbol(LargeFileCategory category);    // SF Symbols name, mapped to a glyph by the UI
std::optional<LargeFileCategory> largeFileCategoryFromRawValue(std::string_view text);
std::span<const LargeFileCategory> allLargeFileCategories();

// By the lower-cased extension of the last path component only
// (archive.tar.gz is an archive, movie.mp4.part is other).
LargeFileCategory categorizeLargeFile(std::string_view path);

// The age filter of the large-and-old screen.
enum class FileAgeFilter { any, threeMonths, sixMonths, oneYear };

std::string_view rawValue(FileAgeFilter filter);
int minimumDays(FileAgeFilter filter);
std::optional<FileAgeFilter> fileAgeFilterFromRawValue(std::string_view text);
std::span<const FileAgeFilter> allFileAgeFilters();

// A moment as the local calendar shows it: its civil day and the wall-clock
// time within that day. None when the zone's rules cannot place the date.
struct LocalCalendarMoment {
    std::int64_t day = 0;  // days since 1970-01-01 in local time
    std::chrono::nanoseconds timeOfDay{};

    bool operator==(const LocalCalendarMoment&) const = default;
};
std::optional<LocalCalendarMoment> localCalendarMoment(platform::Date date);

// Whole days from `from` to `to` as the local calendar counts them: a day
// counts once its wall-clock time has been reached again, so 89 days and 23
// hours are 89. Negative when `to` lies before `from` (counted the same way
// backwards, so less than a day either way is 0).
std::int64_t wholeDaysBetween(const LocalCalendarMoment& from, const LocalCalendarMoment& to);

struct LargeFileItem {
    platform::Uuid id{};
    std::string url{};
    std::string name{};
    std::int64_t sizeBytes = 0;
    platform::Date lastAccessed{};
    LargeFileCategory category = LargeFileCategory::other;
    bool isInICloud = false;
    bool isSelected = false;  // mutable

    // Whole days from the last access to `now` as the local calendar counts
    // them; 0 for an access in the future.
    std::int64_t daysSinceAccess(platform::Date now = platform::now()) const;

    bool operator==(const LargeFileItem&) const = default;
};

// One item in the user's Trash.
struct TrashItem {
    platform::Uuid id{};
    std::string url{};
    std::string name{};
    std::int64_t sizeBytes = 0;
    std::optional<platform::Date> deletedDate{};
    bool isDirectory = false;
    // Its files with names outside it: emptying frees each one whose every
    // name lies in the emptied items, once.
    LinkedFiles linkedOutside{};
    // The other entries of the Trash that went there with it as one thing (a
    // model revision's files): named, measured and emptied with it.
    std::vector<std::string> parts{};

    bool operator==(const TrashItem&) const = default;
};

// One copy in a group of files with identical content.
struct DuplicateFileEntry {
    platform::Uuid id{};
    std::string url{};
    std::string name{};
    platform::Date modifiedDate{};
    bool isSelectedForRemoval = false;  // mutable

    bool operator==(const DuplicateFileEntry&) const = default;
};

struct DuplicateGroup {
    platform::Uuid id{};
    std::string hashHex{};  // SHA-256 of the content, lower-case hexadecimal
    std::int64_t eachFileSizeBytes = 0;
    std::vector<DuplicateFileEntry> files{};  // mutable

    // The copies marked for removal times the size of one copy.
    std::int64_t selectedReclaimableBytes() const;
    // What keeping exactly one copy frees.
    std::int64_t maxReclaimableBytes() const;
    // The position of the newest copy: the only one with the latest
    // modification time. None when two or more share it to the nanosecond
    // (a tie has no newest) or the group is empty.
    std::optional<std::size_t> newestCopy() const;

    bool operator==(const DuplicateGroup&) const = default;
};

}  // namespace tidvane
