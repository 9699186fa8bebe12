/*
 * Keeps typed settings by key, in memory or in a JSON file that several instances may share. Each
 * setting is written as an object with a type tag and a value; entries that cannot be decoded are
 * kept as text and written back, unless they nest too deep. A change to the file-backed store
 * updates its maps under the mutex, notes the key, and saves at once or when the last hold ends. A
 * save locks the folder, reads the file again, lays the noted keys over it and replaces the file.
 * Failures become issue texts, handed to a handler while the mutex is released.
 */
#include "platform/user_defaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"

namespace tidvane::platform {
namespace {

using Json = nlohmann::json;

// Read and write for the owner alone.
constexpr mode_t kFileMode = 0600;
constexpr int kMaxAsideAttempts = 100;

// ---- typed conversions -----------------------------------------------------

std::optional<std::int64_t> integerFromDouble(double value) {
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // NaN fails every comparison, so it needs the finite test, and casting an out-of-range double
    // would be undefined. -2^63 itself fits, hence the strict lower bound. The cast cuts toward
    // zero: 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// ---- base64 for data values ------------------------------------------------

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const UserDefaults::Data& data) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // Up to three bytes are packed into 24 bits and read out six at a time; missing bytes
        // count as zero and become "=". The single byte 0x4D gives 0x4D0000, hence indexes 19 and
        // 16, and so "TQ==".
        std::uint32_t chunk = static_cast<std::uint32_t>(data[i]) << 16;
        if (i + 1 < data.size()) chunk |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (i + 2 < data.size()) chunk |= data[i + 2];
        out.push_back(kBase64Alphabet[(chunk >> 18) & 63]);
        out.push_back(kBase64Alphabet[(chunk >> 12) & 63]);
        out.push_back(i + 1 < data.size() ? kBase64Alphabet[(chunk >> 6) & 63] : '=');
        out.push_back(i + 2 < data.size() ? kBase64Alphabet[chunk & 63] : '=');
    }
    return out;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<UserDefaults::Data> base64Decode(const std::string& text) {
    // Unpadded text is refused here; empty text passes and gives empty data.
    if (text.size() % 4 != 0) return std::nullopt;
    UserDefaults::Data out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t chunk = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            // Padding counts only as the third or fourth character of the last group. Anywhere
            // else "=" goes on to base64Value, which refuses it. The shift keeps the earlier bits
            // in place.
            if (c == '=' && last && j >= 2) {
                ++padding;
                chunk <<= 6;
                continue;
            }
            int value = base64Value(c);
            // The padding test refuses a digit after "=", as in "TQ=A".
            if (value < 0 || padding > 0) return std::nullopt;
            chunk = chunk << 6 | static_cast<std::uint32_t>(value);
        }
        // "TQ==" gives 19 << 18 | 16 << 12 = 0x4D0000, so the first byte is 0x4D, and the two
        // paddings suppress the other two.
        out.push_back(static_cast<std::uint8_t>(chunk >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(chunk >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(chunk));
    }
    return out;
}

// ---- tagged JSON entries ---------------------------------------------------

Json encodeEntry(const UserDefaults::Value& value) {
    // The tag keeps apart what JSON alone would merge: dates and doubles are both numbers, data
    // and strings are both strings. Each tag written here needs its branch in decodeEntry; without
    // one, the entry would turn into preserved text at the next adopt and its value could no
    // longer be read.
    struct Encoder {
        Json operator()(bool v) const { return {{"type", "bool"}, {"value", v}}; }
        Json operator()(std::int64_t v) const { return {{"type", "integer"}, {"value", v}}; }
        Json operator()(double v) const { return {{"type", "double"}, {"value", v}}; }
        Json operator()(const std::string& v) const { return {{"type", "string"}, {"value", v}}; }
        Json operator()(const std::vector<std::string>& v) const {
            return {{"type", "strings"}, {"value", v}};
        }
        Json operator()(const UserDefaults::Data& v) const {
            return {{"type", "data"}, {"value", base64Encode(v)}};
        }
        Json operator()(const Date& v) const { return {{"type", "date"}, {"value", toReferenceSeconds(v)}}; }
    };
    return std::visit(Encoder{}, value);
}

std::optional<UserDefaults::Value> decodeStrings(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (const auto& element : value) {
        // One element of another type refuses the whole list instead of shortening it.
        if (!element.is_string()) return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

// The value of a tagged entry, or nothing when its type is unknown or its
// value does not match the type.
std::optional<UserDefaults::Value> decodeEntry(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto type = entry.find("type");
    auto value = entry.find("value");
    if (type == entry.end() || value == entry.end() || !type->is_string()) return std::nullopt;
    // The string test above has to come first, because get_ref throws on any other type.
    const std::string& tag = type->get_ref<const std::string&>();
    if (tag == "bool" && value->is_boolean()) return value->get<bool>();
    if (tag == "integer" && value->is_number_integer()) {
        // The parser stores non-negative integers as unsigned. One above 2^63 - 1 is refused,
        // since the conversion to a signed integer would change its value.
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        return value->get<std::int64_t>();
    }
    // is_number also accepts integers, so a double that stands in the file as 2 still decodes.
    if (tag == "double" && value->is_number()) return value->get<double>();
    if (tag == "string" && value->is_string()) return value->get<std::string>();
    if (tag == "strings") return decodeStrings(*value);
    if (tag == "data" && value->is_string()) {
        if (auto data = base64Decode(value->get<std::string>())) return *data;
        return std::nullopt;
    }
    if (tag == "date" && value->is_number()) return fromReferenceSeconds(value->get<double>());
    return std::nullopt;
}

// Settings entries are a tag and a value a few levels deep; a newer
// version's entries may nest more, but nothing near this. Deeper values are
// refused: writing them back (and comparing or copying them) recurses once
// per level, and a crafted file could exhaust the stack.
constexpr std::size_t kMaxValueDepth = 64;

// Whether `value` nests more than kMaxValueDepth containers, found without
// recursion (the parser and the destructor of the JSON library need none).
bool nestsTooDeep(const Json& value) {
    // The stack holds the nodes still to visit with their depth, and the entry itself counts as 1.
    // A container at depth 65 is therefore refused, while a plain value at that depth passes.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth > kMaxValueDepth) return true;
        for (const Json& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

// ---- files -----------------------------------------------------------------

enum class ReadOutcome { ok, missing, failed };

// Far above any settings file: a larger one is refused like an unreadable one.
constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

ReadOutcome readSettingsFile(const std::string& path, std::string& content, int& error) {
    FileRead file = readRegularFilePrefix(path, kMaxFileBytes);
    // A cut-off read becomes an error, so an oversized file is never parsed in part.
    if (file.truncated) file.error = EFBIG;
    error = file.error;
    // A missing file is told apart from a failed read, because only the first may be treated as an
    // empty store.
    if (error == ENOENT) return ReadOutcome::missing;
    if (error != 0) return ReadOutcome::failed;
    content = std::move(file.content);
    return ReadOutcome::ok;
}

std::string localTimestamp() {
    std::time_t seconds = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Eight date digits, "T" and six time digits make 15 characters, so the buffer has room to
    // spare.
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%S", &local);
    return buffer;
}

// Renames `path` to "<path>.corrupt-<timestamp>" (with "-2", "-3"... when
// that name is taken) without replacing anything; returns the new path.
std::optional<std::string> moveAside(const std::string& path) {
    const std::string base = path + ".corrupt-" + localTimestamp();
    // The first try has no number and the second ends in "-2", so "-100" is the last name tried.
    for (int attempt = 1; attempt <= kMaxAsideAttempts; ++attempt) {
        std::string candidate = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST) continue;
        if (errno != EINVAL) return std::nullopt;
        // A file system without RENAME_NOREPLACE: check, then rename.
        struct stat info {};
        // lstat does not follow links, so even a dangling link counts as a taken name.
        if (::lstat(candidate.c_str(), &info) == 0) continue;
        if (::rename(path.c_str(), candidate.c_str()) == 0) return candidate;
        return std::nullopt;
    }
    return std::nullopt;
}

// The process-wide store, with the mutex that guards both its creation and its replacement.
struct StandardStore {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> store;
};

// A function-local static is built on first use, so calls made during static initialization
// elsewhere also find it ready.
StandardStore& standardStore() {
    static StandardStore instance;
    return instance;
}

}  // namespace

// What one reading of the file gave. A missing file counts as readable with no entries; when
// readable is false, a save must stop before it replaces the file.
struct JsonFileUserDefaults::Disk {
    std::map<std::string, Json> entries;
    bool readable = false;
    // Something was dropped: the file is written again without it.
    bool rewrite = false;
};

// ---- UserDefaults ------------------------------------------------------------

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    // A missing key and a value of another type both give nothing; no conversion is tried. The
    // test on stored guards the dereference.
    auto stored = value(key);
    if (auto* v = stored ? std::get_if<bool>(&*stored) : nullptr) return *v;
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integerValue(const std::string& key) const {
    auto stored = value(key);
    if (!stored) return std::nullopt;
    if (auto* v = std::get_if<std::int64_t>(&*stored)) return *v;
    // A stored double is accepted with its fraction cut off, so 2.5 reads as 2; one outside the
    // integer range gives nothing.
    if (auto* v = std::get_if<double>(&*stored)) return integerFromDouble(*v);
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    auto stored = value(key);
    if (!stored) return std::nullopt;
    if (auto* v = std::get_if<double>(&*stored)) return *v;
    // Beyond 2^53 in magnitude the integer may be rounded to the nearest double.
    if (auto* v = std::get_if<std::int64_t>(&*stored)) return static_cast<double>(*v);
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    auto stored = value(key);
    // stored is a local copy, so moving out of it leaves the store untouched.
    if (auto* v = stored ? std::get_if<std::string>(&*stored) : nullptr) return std::move(*v);
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto stored = value(key);
    if (auto* v = stored ? std::get_if<std::vector<std::string>>(&*stored) : nullptr) return std::move(*v);
    return std::nullopt;
}

std::optional<UserDefaults::Data> UserDefaults::data(const std::string& key) const {
    auto stored = value(key);
    if (auto* v = stored ? std::get_if<Data>(&*stored) : nullptr) return std::move(*v);
    return std::nullopt;
}

std::optional<Date> UserDefaults::dateValue(const std::string& key) const {
    auto stored = value(key);
    if (auto* v = stored ? std::get_if<Date>(&*stored) : nullptr) return *v;
    return std::nullopt;
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    auto& standard = standardStore();
    // The lock covers both the test and the creation, so two first callers get the same store.
    std::lock_guard lock(standard.mutex);
    if (!standard.store) {
        standard.store = std::make_shared<JsonFileUserDefaults>(JsonFileUserDefaults::defaultFilePath());
    }
    return standard.store;
}

// Whoever already holds the earlier store keeps using it. After a null store, the next standard()
// builds the default file store again.
void UserDefaults::setStandard(std::shared_ptr<UserDefaults> store) {
    auto& standard = standardStore();
    std::lock_guard lock(standard.mutex);
    standard.store = std::move(store);
}

// ---- InMemoryUserDefaults -----------------------------------------------------

std::optional<UserDefaults::Value> InMemoryUserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // The copy is made under the lock, so later changes do not reach the caller's value.
    return found->second;
}

void InMemoryUserDefaults::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(key, std::move(value));
}

void InMemoryUserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

// ---- JsonFileUserDefaults -----------------------------------------------------

JsonFileUserDefaults::JsonFileUserDefaults(std::string filePath) : filePath_(std::move(filePath)) { load(); }

std::string JsonFileUserDefaults::defaultFilePath() {
    return appendPath(appendPath(configHome(), "Tidvane"), "defaults.json");
}

std::optional<UserDefaults::Value> JsonFileUserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void JsonFileUserDefaults::set(const std::string& key, Value value) {
    std::unique_lock lock(mutex_);
    // A key lives in at most one of the two maps, so a new value pushes out an undecoded entry of
    // the same name.
    preservedEntries_.erase(key);
    values_.insert_or_assign(key, std::move(value));
    // Only noted keys are laid over the file. A change that was not noted would vanish at the next
    // save, when adopt replaces both maps with the merged result.
    changedKeys_.insert(key);
    saveOrDefer();
}

void JsonFileUserDefaults::remove(const std::string& key) {
    std::unique_lock lock(mutex_);
    // The sum makes both erasures run, where || could skip the second. Removing an absent key
    // writes nothing.
    bool removed = values_.erase(key) + preservedEntries_.erase(key) > 0;
    if (removed) {
        // The key is now in neither map, which save takes as the order to delete it from the file.
        changedKeys_.insert(key);
        saveOrDefer();
    }
}

// Holds nest, and each needs its own endHold. Ten changes inside one hold cost a single write at
// its end.
void JsonFileUserDefaults::beginHold() {
    std::lock_guard lock(mutex_);
    ++holds_;
}

void JsonFileUserDefaults::endHold() {
    std::unique_lock lock(mutex_);
    // Nothing is written while an outer hold remains or when no change came during the hold.
    if (--holds_ > 0 || !savePending_) return;
    savePending_ = false;
    save();
}

// Called with mutex_ held, since it reads and sets the hold state.
void JsonFileUserDefaults::saveOrDefer() {
    if (holds_ > 0) {
        savePending_ = true;
    } else {
        save();
    }
}

std::optional<std::string> JsonFileUserDefaults::loadIssue() const {
    std::lock_guard lock(mutex_);
    return loadIssue_;
}

std::optional<std::string> JsonFileUserDefaults::saveIssue() const {
    std::lock_guard lock(mutex_);
    return saveIssue_;
}

void JsonFileUserDefaults::setIssueHandler(std::function<void(const std::string&)> handler) {
    // An issue raised before any handler was set, such as one from loading in the constructor, is
    // picked up here and handed over once the lock is released.
    std::optional<std::string> pending;
    {
        std::lock_guard lock(mutex_);
        issueHandler_ = std::move(handler);
        pending = takeUnreportedIssue();
    }
    if (pending && issueHandler_) issueHandler_(*pending);
}

std::optional<std::string> JsonFileUserDefaults::takeUnreportedIssue() {
    // A save issue goes before a load issue. The text last handed out is remembered, so saves that
    // keep failing the same way notify once. Without a handler nothing is marked as reported, and
    // the issue waits.
    const std::optional<std::string>& current = saveIssue_ ? saveIssue_ : loadIssue_;
    if (!issueHandler_ || !current || current == reportedIssue_) return std::nullopt;
    reportedIssue_ = current;
    return current;
}

// When there is an issue to hand out, mutex_ must be held on entry; it is held again on return.
// Other threads may change the store in between, so save returns right after each call.
void JsonFileUserDefaults::reportIssue() {
    std::optional<std::string> pending = takeUnreportedIssue();
    if (!pending) return;
    // Called without the store's lock, so the handler may read the store.
    auto handler = issueHandler_;
    mutex_.unlock();
    // Whatever the handler throws is dropped, so mutex_ is always locked again before the caller's
    // lock object unlocks it.
    try {
        handler(*pending);
    } catch (...) {
    }
    mutex_.lock();
}

// Reads the file into tagged entries and may move it aside on the way. atLoad chooses the issue
// field: a file that can be neither read nor moved is a load issue at start and a save issue
// later.
JsonFileUserDefaults::Disk JsonFileUserDefaults::readDisk(bool atLoad) {
    Disk disk;
    std::string content;
    int error = 0;
    switch (readSettingsFile(filePath_, content, error)) {
        // No file means no entries yet, so the first save is free to create it.
        case ReadOutcome::missing:
            disk.readable = true;
            return disk;
        case ReadOutcome::failed:
            // The file is there but unreadable (permissions, I/O): it may hold
            // good settings, so it is neither moved nor overwritten. Changes
            // stay in memory until it can be read again.
            (atLoad ? loadIssue_ : saveIssue_) = "As preferências não puderam ser lidas em " + filePath_ +
                                                 ": " + errnoDescription(error) + "." +
                                                 (atLoad ? "" : " As mudanças não foram gravadas.");
            return disk;
        case ReadOutcome::ok:
            break;
    }

    // With exceptions turned off, a syntax error gives a discarded value. An empty file ends there
    // too.
    Json document = Json::parse(content, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        // Once the file is renamed the path is free, so the next write destroys nothing. If the
        // rename fails, readable stays false and a save leaves the file alone.
        if (auto aside = moveAside(filePath_)) {
            loadIssue_ = "As preferências não puderam ser lidas e foram guardadas à parte em " + *aside + ".";
            disk.readable = true;
            // While saving: what this store holds is all there is left.
            disk.rewrite = !atLoad;
        } else {
            (atLoad ? loadIssue_ : saveIssue_) =
                "As preferências não puderam ser lidas nem guardadas à parte: " + filePath_ + ".";
        }
        return disk;
    }
    bool droppedDeepValues = false;
    for (auto& [key, entry] : document.items()) {
        if (nestsTooDeep(entry)) {
            droppedDeepValues = true;
        } else {
            disk.entries.insert_or_assign(key, std::move(entry));
        }
    }
    if (droppedDeepValues) {
        // The rest of the settings stay in use; the file as it was is kept
        // aside, and the store is written again without what it dropped.
        if (auto aside = moveAside(filePath_)) {
            loadIssue_ =
                "Parte das preferências não pôde ser lida e o arquivo original foi guardado à parte em " +
                *aside + ".";
            // Set while loading too: the path is empty now, and only a save puts the remaining
            // settings back.
            disk.rewrite = true;
        } else {
            (atLoad ? loadIssue_ : saveIssue_) =
                "As preferências não puderam ser lidas nem guardadas à parte: " + filePath_ + ".";
            // load does not look at readable, so the entries gathered so far are still used in
            // memory; a save stops and leaves the file in place.
            return disk;
        }
    }
    disk.readable = true;
    return disk;
}

// Replaces both maps with the given entries. What decodeEntry refuses is kept as JSON text, so a
// save does not lose a type this code does not know.
void JsonFileUserDefaults::adopt(const std::map<std::string, Json>& entries) {
    values_.clear();
    preservedEntries_.clear();
    for (const auto& [key, entry] : entries) {
        if (auto value = decodeEntry(entry)) {
            values_.insert_or_assign(key, std::move(*value));
        } else {
            preservedEntries_.insert_or_assign(key, entry.dump());
        }
    }
}

// Makes the next save write every key held here, for when the file at the path no longer has them.
void JsonFileUserDefaults::markEverythingChanged() {
    for (const auto& [key, value] : values_) changedKeys_.insert(key);
    for (const auto& [key, text] : preservedEntries_) changedKeys_.insert(key);
}

// Runs from the constructor, before the store can be shared, and so takes no lock. After a failed
// read the store starts empty.
void JsonFileUserDefaults::load() {
    Disk disk = readDisk(true);
    adopt(disk.entries);
    // While loading, this is set only after deep values were dropped. The file has been moved by
    // then, so save finds none, and each kept key must count as changed to be written.
    if (disk.rewrite) {
        markEverythingChanged();
        save();
    }
}

// An advisory lock held on the file's folder while the file is read, merged
// and replaced: two instances saving at once take turns instead of each
// writing over the other's changes. (The file itself is replaced by a rename,
// so it cannot carry the lock; the folder leaves no lock file behind.)
// Without the folder the save goes on unlocked; its write fails anyway.
class JsonFileUserDefaults::FileLock {
public:
    explicit FileLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
        if (fd_) {
            // The call waits until the other holder lets go. A signal can break the wait with
            // EINTR, so it is repeated; any other error ends the loop without the lock.
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

private:
    UniqueFd fd_;  // closing it releases the lock
};

// Needs mutex_ held, except from the constructor. Each early return leaves changedKeys_ as it is,
// so the next save tries the same changes again.
void JsonFileUserDefaults::save() {
    try {
        // The folder comes first because FileLock has to open it.
        createFolderTree(parentPath(filePath_));
    } catch (const PlatformError& error) {
        saveIssue_ = "As preferências não puderam ser gravadas em " + filePath_ + ": " + error.what();
        reportIssue();
        return;
    }
    {
        FileLock lock(parentPath(filePath_));
        // What is on disk now, another instance's changes included; this
        // instance's own changes go over it, key by key.
        Disk disk = readDisk(false);
        if (!disk.readable) {
            reportIssue();
            return;
        }
        // The old file was moved aside, so laying only the changed keys over an empty result would
        // lose the unchanged settings held here.
        if (disk.rewrite) markEverythingChanged();
        std::map<std::string, Json> merged = std::move(disk.entries);
        // If another instance wrote "a" and this one changed "b", the result has both; if both
        // changed "a", this instance's value wins.
        for (const std::string& key : changedKeys_) {
            if (auto value = values_.find(key); value != values_.end()) {
                merged.insert_or_assign(key, encodeEntry(value->second));
            } else if (auto kept = preservedEntries_.find(key); kept != preservedEntries_.end()) {
                // Preserved entries get here only through markEverythingChanged, since set and
                // remove take them out of their map. The text came from dump, so it parses again.
                merged.insert_or_assign(key, Json::parse(kept->second));
            } else {
                merged.erase(key);
            }
        }
        // Starting from an object makes an empty store write {} and not null, which the next read
        // would move aside as damaged.
        Json document = Json::object();
        for (const auto& [key, entry] : merged) document[key] = entry;
        // Texts that are not valid UTF-8 cannot be written as JSON; they are
        // written with replacement characters rather than failing the save.
        const std::string content = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        // Zero means the file was replaced; any other value is the error number put into the
        // message.
        if (int error = replaceFileAtomically(filePath_, content, kFileMode)) {
            saveIssue_ = "As preferências não puderam ser gravadas em " + filePath_ + ": " +
                         errnoDescription(error) + ". As mudanças não foram gravadas.";
            reportIssue();
            return;
        }
        // The maps take in what other instances wrote, so reads now match the merged file. The
        // noted keys are cleared only here, after the write succeeded.
        adopt(merged);
        changedKeys_.clear();
    }
    // Forgetting the reported text lets the same failure be reported again if it returns after a
    // good save. loadIssue_ stays, as it tells of an earlier reading.
    saveIssue_.reset();
    reportedIssue_.reset();
}

}  // namespace tidvane::platform
