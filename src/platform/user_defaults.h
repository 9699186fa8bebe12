#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/date.h"

namespace tidvane::platform {

// A typed key/value store like the system's user defaults. Keys are kept
// exactly as callers write them ("Tidvane.Cleanup.idleDays"). Thread-safe.
class UserDefaults {
public:
    using Data = std::vector<std::uint8_t>;
    using Value = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, Data, Date>;

    virtual ~UserDefaults() = default;

    virtual std::optional<Value> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, Value value) = 0;
    virtual void remove(const std::string& key) = 0;

    // Typed reads: nothing when absent or stored with another type
    // (integers and doubles convert into each other).
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::int64_t> integerValue(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<Data> data(const std::string& key) const;
    std::optional<Date> dateValue(const std::string& key) const;

    // The process-wide store (the JSON file under configHome()/Tidvane), unless
    // replaced, e.g. by tests with an in-memory store.
    static std::shared_ptr<UserDefaults> standard();
    static void setStandard(std::shared_ptr<UserDefaults> store);

    // While a hold lives, changes are kept in memory and reach the file in one
    // write when the last hold ends: records that belong together (a
    // cleanup's activity, its receipts and the undo mark) land together, and
    // a large store is written once instead of once per key.
    class [[nodiscard]] WriteHold {
    public:
        explicit WriteHold(UserDefaults& store) : store_(&store) { store_->beginHold(); }
        WriteHold(WriteHold&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
        WriteHold(const WriteHold&) = delete;
        WriteHold& operator=(const WriteHold&) = delete;
        WriteHold& operator=(WriteHold&&) = delete;
        ~WriteHold() {
            if (store_ != nullptr) store_->endHold();
        }

    private:
        UserDefaults* store_;
    };
    WriteHold holdWrites() { return WriteHold(*this); }

protected:
    // A store that writes through on every change defers while held.
    virtual void beginHold() {}
    virtual void endHold() {}
};

class InMemoryUserDefaults final : public UserDefaults {
public:
    std::optional<Value> value(const std::string& key) const override;
    void set(const std::string& key, Value value) override;
    void remove(const std::string& key) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
};

// Values live in one JSON file, replaced atomically (write, fsync, rename) on
// every change. Each save re-reads the file under an advisory lock and
// changes only the keys this store changed, so another instance's changes
// saved meanwhile are kept (and read back). A file that cannot be parsed is
// renamed aside ("<file>.corrupt-<timestamp>") and reported by loadIssue(),
// never overwritten; values nested implausibly deep are dropped the same way.
// A file that cannot be read or written keeps this store's changes in memory
// until a later save succeeds.
class JsonFileUserDefaults final : public UserDefaults {
public:
    explicit JsonFileUserDefaults(std::string filePath);

    std::optional<Value> value(const std::string& key) const override;
    void set(const std::string& key, Value value) override;
    void remove(const std::string& key) override;

    const std::string& filePath() const { return filePath_; }
    // Portuguese text of a problem met while loading or saving, if any.
    std::optional<std::string> loadIssue() const;
    std::optional<std::string> saveIssue() const;

    static std::string defaultFilePath();  // configHome()/Tidvane/defaults.json

    // Told each problem of loading or saving once, in Portuguese, for the
    // status line: a problem met before the handler was set is told at once,
    // and one that persists over many saves is told again only after a save
    // succeeded. Called on the thread that changed the store, without the
    // store's lock held.
    void setIssueHandler(std::function<void(const std::string&)> handler);

protected:
    void beginHold() override;
    void endHold() override;

private:
    struct Disk;
    class FileLock;
    // With mutex_ held. The file's entries, values nested too deep left out;
    // on a failure the issue is set and the result is not readable.
    Disk readDisk(bool atLoad);
    // Makes `entries` the store's values.
    void adopt(const std::map<std::string, nlohmann::json>& entries);
    void markEverythingChanged();
    void load();
    void save();
    // With mutex_ held: writes now, or when the last hold ends.
    void saveOrDefer();
    std::optional<std::string> takeUnreportedIssue();
    // With mutex_ held: tells the handler a new issue, releasing the lock meanwhile.
    void reportIssue();

    std::string filePath_;
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
    // Entries this version does not understand (JSON text), written back as
    // they were so a newer version's settings survive.
    std::map<std::string, std::string> preservedEntries_;
    // Keys set or removed here since the last save that reached the file.
    std::set<std::string> changedKeys_;
    std::optional<std::string> loadIssue_;
    std::optional<std::string> saveIssue_;
    std::function<void(const std::string&)> issueHandler_;
    std::optional<std::string> reportedIssue_;
    int holds_ = 0;
    bool savePending_ = false;
};

}  // namespace tidvane::platform
