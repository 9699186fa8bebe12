#pragma once

// What a cleanup did, in a form that survives a restart: result rows, finished
// cleanups, Trash receipts and the lifetime history of freed space. Lists of
// them are stored as one JSON array each.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"
#include "platform/file_ops.h"
#include "platform/uuid.h"

namespace tidvane {

// What a permanent removal that stopped partway had deleted: its entries
// (folders included) and the bytes on disk that freed.
struct PartialRemoval {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;

    bool operator==(const PartialRemoval&) const = default;
};

struct CleanupResultRow {
    // The path of a file item, a Docker image's identifier, or a word for a
    // whole operation: "build-cache", "busy", "simctl-unavailable"; one
    // pruned build-cache record is "build-cache:" and the record's id.
    std::string id{};
    std::string title{};
    bool success = false;
    std::string message{};
    // Set when the item was removed only in part: `success` is true, as
    // something left the disk for good, yet the item is still there with
    // the rest, and nothing of it can be restored.
    std::optional<PartialRemoval> partial{};
    // What the row's removal was measured to free: the bytes of the files
    // whose last name it deleted, or what a tool's storage lost. Moving to
    // the Trash frees nothing yet.
    std::int64_t freedBytes = 0;

    bool operator==(const CleanupResultRow&) const = default;
};

// What a cleanup freed: its rows' measured figures added. The outcome's
// headline, the history and the status line all read this one sum.
std::int64_t freedBytesOf(const std::vector<CleanupResultRow>& rows);

struct CleanupActivity {
    platform::Uuid id{};  // a new random UUID unless given
    platform::Date date = platform::now();
    std::string title{};
    std::string destination{};
    std::vector<CleanupResultRow> rows{};
    std::int64_t freeBefore = 0;
    std::int64_t freeAfter = 0;
    std::string note{};
    std::optional<platform::Date> restoredAt{};  // set when its items were put back from the Trash

    bool operator==(const CleanupActivity&) const = default;
};

// What one cleanup run answers its caller: every item's row in request
// order, and the free space around the run (0 when it could not be read).
struct CleanupOutcome {
    std::vector<CleanupResultRow> rows{};
    std::int64_t freeBefore = 0;
    std::int64_t freeAfter = 0;
    std::string note{};

    bool operator==(const CleanupOutcome&) const = default;
};

struct TrashReceipt {
    platform::Uuid id{};
    std::string originalURL{};  // absolute path before the cleanup
    std::string trashURL{};     // absolute path inside the Trash (it may have been renamed)
    platform::Date date{};
    std::int64_t sizeBytes = 0;
    std::string channelTitle{};
    // What was moved, read in the Trash right after the move: the undo puts
    // back only that object. Receipts stored before it was kept have none.
    std::optional<platform::FileIdentity> identity{};

    bool operator==(const TrashReceipt&) const = default;
};

struct CleanupHistoryRecord {
    platform::Uuid id{};
    platform::Date date{};
    std::string channelTitle{};
    std::int64_t freedBytes = 0;
    std::int64_t itemsCount = 0;

    bool operator==(const CleanupHistoryRecord&) const = default;
};

// JSON forms: one object per record, keys are the field names in field order,
// dates are seconds since 2001-01-01 00:00:00 UTC, UUIDs upper-case text,
// locations file URLs; an absent restoredAt is left out. A list is one array.
// A row id that is not UTF-8 (a file name in another encoding) is also kept
// byte for byte under "idBytes", percent-encoded. A row removed only in part
// has an object "partial" with "entries" and "bytes", left out otherwise; a
// row's "freedBytes" is left out when 0 (rows stored before it read as 0). A receipt's identity is an
// object "identity" with "device", "inode" and "stamp", left out when absent.

// A stored list as compact JSON text, with every "/" escaped as "\/".
template <class Record>
std::string encodeRecords(const std::vector<Record>& records);

template <class Record>
struct DecodedRecords {
    std::vector<Record> records{};  // the readable elements, in stored order
    std::size_t unreadable = 0;     // elements left out because they could not be decoded
    bool malformed = false;         // the text is not a JSON array at all
};

// Decodes element by element, so one bad record never costs the others.
// Unknown keys are ignored; a missing or null restoredAt reads as absent.
template <class Record>
DecodedRecords<Record> decodeRecords(std::string_view json);

extern template std::string encodeRecords(const std::vector<CleanupResultRow>&);
extern template std::string encodeRecords(const std::vector<CleanupActivity>&);
extern template std::string encodeRecords(const std::vector<TrashReceipt>&);
extern template std::string encodeRecords(const std::vector<CleanupHistoryRecord>&);
extern template DecodedRecords<CleanupResultRow> decodeRecords(std::string_view);
extern template DecodedRecords<CleanupActivity> decodeRecords(std::string_view);
extern template DecodedRecords<TrashReceipt> decodeRecords(std::string_view);
extern template DecodedRecords<CleanupHistoryRecord> decodeRecords(std::string_view);

}  // namespace tidvane

template <>
struct std::hash<tidvane::CleanupHistoryRecord> {
    std::size_t operator()(const tidvane::CleanupHistoryRecord& record) const noexcept;
};
