/*
 * Converts summary records and events to and from JSON, one event per line, and follows a stream
 * of such lines while it grows. Decoding is strict inside a line, where a wrong value throws
 * JsonDecodingError, and lenient around it: decodeSummaryEvent turns that error into nullopt and
 * the reader drops the line. SummaryReader keeps offset_ and buffer_ in step across updates:
 * update seeks to offset_, readNewBytes appends what is new, and applyCompleteLines decodes each
 * finished line, hands it to apply and leaves the unfinished tail for the next update.
 */
#include "readcore/summary_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/enum_table.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/json_fields.h"
#include "readcore/json_line.h"

namespace tidvane {

using nlohmann::json;

namespace {

struct SummaryKindRow {
    SummaryKind value;
    std::string_view rawValue;
};

constexpr std::array<SummaryKindRow, 6> kSummaryKinds{{
    {SummaryKind::directory, "directory"},
    {SummaryKind::file, "file"},
    {SummaryKind::link, "link"},
    {SummaryKind::other, "other"},
    {SummaryKind::missing, "missing"},
    {SummaryKind::unknown, "unknown"},
}};
static_assert(enum_table::inDeclarationOrder(kSummaryKinds));

struct SummaryEventKindRow {
    SummaryEventKind value;
    std::string_view rawValue;
};

constexpr std::array<SummaryEventKindRow, 4> kSummaryEventKinds{{
    {SummaryEventKind::record, "record"},
    {SummaryEventKind::progress, "progress"},
    {SummaryEventKind::done, "done"},
    {SummaryEventKind::unknown, "unknown"},
}};
static_assert(enum_table::inDeclarationOrder(kSummaryEventKinds));

struct ObstacleRow {
    platform::RemovalObstacle value;
    std::string_view rawValue;
};

// `none` is never written: a record without an obstacle has no such key.
constexpr std::array<ObstacleRow, 6> kObstacles{{
    {platform::RemovalObstacle::none, "none"},
    {platform::RemovalObstacle::othersFolder, "othersFolder"},
    {platform::RemovalObstacle::stickyFolder, "stickyFolder"},
    {platform::RemovalObstacle::immutable, "immutable"},
    {platform::RemovalObstacle::appendOnly, "appendOnly"},
    {platform::RemovalObstacle::mountPoint, "mountPoint"},
}};
static_assert(enum_table::inDeclarationOrder(kObstacles));

// An obstacle this build does not know still holds the place back: it is
// refused as a record that cannot be read, never read as none.
platform::UnremovableEntry unremovableFromJson(const json& object) {
    using namespace platform::json_fields;
    // Without the path there is no obstacle, and a stray "unremovableObstacle" is not looked at.
    // Once the path is there, the second key is required.
    const std::optional<std::string> path = optionalString(object, "unremovable");
    if (!path) return {};
    const auto obstacle = enum_table::parse(kObstacles, &ObstacleRow::rawValue,
                                            requireString(object, "unremovableObstacle"));
    // "none" is a row of the table and so parses; it needs its own test, because a path paired
    // with no obstacle contradicts itself.
    if (!obstacle || *obstacle == platform::RemovalObstacle::none)
        throw platform::JsonDecodingError("Valor inválido para a chave \"unremovableObstacle\".");
    return {.path = *path, .obstacle = *obstacle};
}

}  // namespace

std::string_view rawValue(SummaryKind kind) { return enum_table::rowOf(kSummaryKinds, kind).rawValue; }

// Never fails: the text "unknown" and any text outside the table both give `unknown`, so a new
// kind does not cost the whole record.
SummaryKind summaryKindFromRawValue(std::string_view text) {
    return enum_table::parse(kSummaryKinds, &SummaryKindRow::rawValue, text).value_or(SummaryKind::unknown);
}

std::string_view rawValue(SummaryEventKind kind) {
    return enum_table::rowOf(kSummaryEventKinds, kind).rawValue;
}

SummaryEventKind summaryEventKindFromRawValue(std::string_view text) {
    return enum_table::parse(kSummaryEventKinds, &SummaryEventKindRow::rawValue, text)
        .value_or(SummaryEventKind::unknown);
}

json toJson(const SummaryRecord& record) {
    json object{{"path", record.path},
                {"kind", rawValue(record.kind)},
                {"device", record.device},
                {"inode", record.inode},
                {"allocated", record.allocated},
                {"logical", record.logical},
                {"entries", record.entries},
                {"containsProtected", record.containsProtected},
                {"containsSecrets", record.containsSecrets},
                {"issues", record.issues}};
    // From here on a key is written only when it has something to say; the reader takes a missing
    // key as the field's empty value.
    if (record.freed) object["freed"] = *record.freed;
    // The two keys are written as a pair, since unremovableFromJson refuses a path without its
    // obstacle.
    if (record.unremovable.obstacle != platform::RemovalObstacle::none) {
        object["unremovable"] = record.unremovable.path;
        object["unremovableObstacle"] = enum_table::rowOf(kObstacles, record.unremovable.obstacle).rawValue;
    }
    if (!record.linkedOutside.empty()) {
        json files = json::array();
        for (const LinkedFile& file : record.linkedOutside) {
            // The position is the only label these numbers have: linkedOutsideOf reads them back
            // by index, so the order must change in both places at once.
            files.push_back(json::array({file.device, file.inode, file.allocated, file.linkCount, file.namesHere}));
        }
        object["linkedOutside"] = std::move(files);
    }
    json links = json::array();
    for (const std::string& link : record.notedLinks) {
        // Other links are left out, because replacement characters would turn them into the path
        // of something else.
        if (json_line::isValidUtf8(link)) links.push_back(link);
    }
    if (!links.empty()) object["notedLinks"] = std::move(links);
    // The text above is written with replacement characters; the bytes are
    // what the app matches with the target it asked for.
    if (!json_line::isValidUtf8(record.path)) object["pathBytes"] = platform::percentEncodePath(record.path);
    return object;
}

// The record's path byte for byte.
std::string recordPath(const json& object) {
    using namespace platform::json_fields;
    std::string path = requireString(object, "path");
    // "path" stays required, but "pathBytes" wins when present. A name ending in the byte FF
    // arrives with U+FFFD in "path" and %FF in "pathBytes", and only the second gives the real
    // name back.
    if (auto bytes = optionalString(object, "pathBytes")) {
        auto decoded = platform::percentDecode(*bytes);
        if (!decoded) throw platform::JsonDecodingError("Valor inválido para a chave \"pathBytes\".");
        path = std::move(*decoded);
    }
    return path;
}

namespace {

// A whole JSON number within the range of T.
template <class T>
std::optional<T> wholeNumber(const json& number) {
    // The unsigned test must come first: is_number_integer is also true for unsigned values, and
    // reading one above the int64 range as signed would change it. For a 32-bit T, 4294967295
    // passes and 4294967296 gives nullopt; -1 fails for every unsigned T, and 5.0 is a float and
    // fails too.
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        if (std::in_range<T>(value)) return static_cast<T>(value);
    } else if (number.is_number_integer()) {
        const auto value = number.get<std::int64_t>();
        if (std::in_range<T>(value)) return static_cast<T>(value);
    }
    return std::nullopt;
}

// Each file as [device, inode, allocated, linkCount, namesHere], whole numbers
// in the ranges of their fields.
std::vector<LinkedFile> linkedOutsideOf(const json& object) {
    const auto found = object.find("linkedOutside");
    if (found == object.end() || found->is_null()) return {};
    const auto invalid = [] {
        return platform::JsonDecodingError("Valor inválido para a chave \"linkedOutside\".");
    };
    if (!found->is_array()) throw invalid();
    std::vector<LinkedFile> files;
    files.reserve(found->size());
    for (const json& each : *found) {
        // One malformed entry refuses the whole record rather than shortening the list, which
        // would hide a file that stays on disk.
        if (!each.is_array() || each.size() != 5) throw invalid();
        const auto device = wholeNumber<std::int64_t>(each[0]);
        const auto inode = wholeNumber<std::uint64_t>(each[1]);
        const auto allocated = wholeNumber<std::int64_t>(each[2]);
        const auto linkCount = wholeNumber<std::uint32_t>(each[3]);
        const auto namesHere = wholeNumber<std::uint32_t>(each[4]);
        if (!device || !inode || !allocated || !linkCount || !namesHere) throw invalid();
        files.push_back(LinkedFile{.device = *device,
                                   .inode = *inode,
                                   .allocated = *allocated,
                                   .linkCount = *linkCount,
                                   .namesHere = *namesHere});
    }
    return files;
}

}  // namespace

// The braced initializers run from top to bottom, so the first bad key in field order is the one
// that throws, and no half-filled record gets out. Keys not named here are ignored.
SummaryRecord summaryRecordFromJson(const json& value) {
    using namespace platform::json_fields;
    const json& object = requireObject(value, "registro de resumo");
    return SummaryRecord{
        .path = recordPath(object),
        .kind = summaryKindFromRawValue(requireString(object, "kind")),
        .device = requireInt64(object, "device"),
        .inode = requireUInt64(object, "inode"),
        .allocated = requireInt64(object, "allocated"),
        .logical = requireInt64(object, "logical"),
        .entries = requireInt64(object, "entries"),
        .containsProtected = requireBool(object, "containsProtected"),
        .containsSecrets = requireBool(object, "containsSecrets"),
        .issues = requireStringList(object, "issues"),
        .freed = optionalInt64(object, "freed"),
        .unremovable = unremovableFromJson(object),
        .linkedOutside = linkedOutsideOf(object),
        .notedLinks = optionalStringList(object, "notedLinks").value_or(std::vector<std::string>{}),
    };
}

// Writes whichever optional fields are set without checking that they suit the kind.
json toJson(const SummaryEvent& event) {
    json object{{"kind", rawValue(event.kind)}};
    if (event.record) object["record"] = toJson(*event.record);
    if (event.entries) object["entries"] = *event.entries;
    if (event.path) object["path"] = *event.path;
    if (event.finishedRoots) object["finishedRoots"] = *event.finishedRoots;
    if (event.totalRoots) object["totalRoots"] = *event.totalRoots;
    return object;
}

SummaryEvent summaryEventFromJson(const json& value) {
    using namespace platform::json_fields;
    const json& object = requireObject(value, "evento de resumo");
    SummaryEvent event{.kind = summaryEventKindFromRawValue(requireString(object, "kind"))};
    // A missing or null record leaves the field empty, even for an event of kind `record`, which
    // apply then ignores. A record that is present but broken throws and takes the event with it.
    if (auto found = object.find("record"); found != object.end() && !found->is_null()) {
        event.record = summaryRecordFromJson(*found);
    }
    event.entries = optionalInt64(object, "entries");
    event.path = optionalString(object, "path");
    event.finishedRoots = optionalInt64(object, "finishedRoots");
    event.totalRoots = optionalInt64(object, "totalRoots");
    return event;
}

std::string encodeSummaryEvent(const SummaryEvent& event) {
    // Indent -1 keeps the text on one line, and JSON escapes line feeds inside strings, so a raw
    // line feed can only end an event. The `replace` handler matters because dump would otherwise
    // throw on bytes that are not UTF-8.
    return toJson(event).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<SummaryEvent> decodeSummaryEvent(std::string_view line) {
    json value = json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error comes back as a discarded value; an empty line ends here
    // too.
    if (value.is_discarded()) return std::nullopt;
    try {
        return summaryEventFromJson(value);
    } catch (const platform::JsonDecodingError&) {
        return std::nullopt;
    }
}

void SummaryReader::update(const std::string& streamPath) {
    // The file is opened anew for each update while offset_ carries over, so one reader must stay
    // with one stream.
    platform::UniqueFd fd(::open(streamPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return;
    update(fd.get());
}

void SummaryReader::update(int stream) {
    // Reading from the start again after a failed seek would apply old lines a
    // second time: a failed seek is a failed read.
    if (::lseek(stream, static_cast<off_t>(offset_), SEEK_SET) < 0) return;
    std::size_t unfinished = buffer_.size();  // holds no line feed
    if (readNewBytes(stream)) applyCompleteLines(unfinished);
}

bool SummaryReader::readNewBytes(int fd) {
    constexpr std::size_t chunk = 64 * 1024;
    std::size_t before = buffer_.size();
    for (;;) {
        std::size_t used = buffer_.size();
        // The buffer grows first so that read can write straight into it, then is cut back to the
        // bytes that arrived; an error counts as zero and leaves the earlier bytes untouched.
        buffer_.resize(used + chunk);
        ssize_t got = ::read(fd, buffer_.data() + used, chunk);
        buffer_.resize(used + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file for now, not the end of the stream; the next update tries
        // again from offset_.
        if (got <= 0) break;
    }
    // Bytes read before a failure are kept: offset_ always counts exactly the
    // bytes that reached buffer_.
    std::size_t added = buffer_.size() - before;
    offset_ += added;
    return added > 0;
}

// Searches only from scanFrom, so a long unfinished line is not scanned again at each update. With
// "ab" left over and "c", a line feed and "de" newly read, scanFrom is 2, the line feed is found
// at 3, "abc" is decoded and "de" stays.
void SummaryReader::applyCompleteLines(std::size_t scanFrom) {
    const char* data = buffer_.data();
    std::size_t lineStart = 0;
    std::size_t position = scanFrom;
    while (position < buffer_.size()) {
        const void* found = std::memchr(data + position, '\n', buffer_.size() - position);
        if (!found) break;
        std::size_t lineEnd = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        // A line that does not decode is consumed like any other, so it is not tried again and
        // does not block those after it. The view points into buffer_, which must not change
        // inside this loop.
        if (auto event = decodeSummaryEvent(std::string_view(data + lineStart, lineEnd - lineStart))) {
            apply(*event);
        }
        lineStart = position = lineEnd + 1;
    }
    // Erasing once after the loop moves the tail a single time and restores the rule that buffer_
    // holds no line feed between updates.
    buffer_.erase(0, lineStart);
}

void SummaryReader::apply(const SummaryEvent& event) {
    switch (event.kind) {
        case SummaryEventKind::record:
            // Keyed by path: a later record for the same target replaces the earlier one whole.
            if (event.record) records_.insert_or_assign(event.record->path, *event.record);
            return;
        case SummaryEventKind::progress:
            // Fields the event leaves out keep their last value, so a progress line may carry only
            // what changed.
            entries_ = event.entries.value_or(entries_);
            if (event.path) currentPath_ = *event.path;
            finishedRoots_ = event.finishedRoots.value_or(finishedRoots_);
            totalRoots_ = event.totalRoots.value_or(totalRoots_);
            return;
        case SummaryEventKind::done:
            // Nothing here sets this back, and lines after it are still applied.
            done_ = true;
            entries_ = event.entries.value_or(entries_);
            return;
        case SummaryEventKind::unknown: return;  // written by a later build, perhaps
    }
}

}  // namespace tidvane
