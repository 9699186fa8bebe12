#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
// every change. A file that cannot be parsed is renamed aside
// ("<file>.corrupt-<timestamp>") and reported by loadIssue(), never overwritten.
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

protected:
    void beginHold() override;
    void endHold() override;

private:
    void load();
    void save();
    // With mutex_ held: writes now, or when the last hold ends.
    void saveOrDefer();

    std::string filePath_;
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
    // Entries this version does not understand (JSON text), written back as
    // they were so a newer version's settings survive.
    std::map<std::string, std::string> preservedEntries_;
    // Set when the file exists but could not be read: saving would destroy it.
    bool saveRefused_ = false;
    std::optional<std::string> loadIssue_;
    std::optional<std::string> saveIssue_;
    int holds_ = 0;
    bool savePending_ = false;
};

}  // namespace tidvane::platform
