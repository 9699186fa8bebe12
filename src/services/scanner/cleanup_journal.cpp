#include "services/scanner/cleanup_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <system_error>

namespace tidvane {

namespace {

// A run of tens of thousands of items stays far below this.
constexpr std::size_t journalLimit = 64 * 1024 * 1024;

}  // namespace

CleanupJournal::CleanupJournal(std::string path, const CleanupActivity& activity)
    : path_(std::move(path)), id_(activity.id) {
    CleanupActivity header = activity;
    header.rows.clear();
    file_ = platform::UniqueFd(
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file_) return;
    if (!platform::writeAll(file_.get(), encodeRecords(std::vector{header}) + '\n') || ::fsync(file_.get()) != 0) {
        file_ = {};
        ::unlink(path_.c_str());
        return;
    }
    try {
        syncer_ = std::thread([this] { syncWhileRunning(); });
        syncerRunning_ = true;
    } catch (const std::system_error&) {
        // Without a thread of its own the item that finds no sync running makes them.
    }
}

CleanupJournal::~CleanupJournal() { stopSyncing(); }

void CleanupJournal::record(const CleanupResultRow& row, const std::vector<TrashReceipt>& receipts) {
    const std::string line = encodeRecords(std::vector{row}) + '\t' + encodeRecords(receipts) + '\n';
    std::unique_lock lock(mutex_);
    if (!file_) return;
    // One write per line: a line is whole or, when the app ends inside it,
    // the torn last one that reading leaves out.
    if (!platform::writeAll(file_.get(), line)) return;
    ++written_;
    // One sync covers every line written before it began. A sync for each
    // line, under the lock, made every item wait for the disk, one after
    // another; an item thread that made the syncs while lines kept arriving
    // was lost to the items for the whole run.
    if (syncerRunning_) {
        lock.unlock();
        linesWritten_.notify_one();
        return;
    }
    if (!syncing_) syncAll(lock);
}

void CleanupJournal::syncAll(std::unique_lock<std::mutex>& lock) {
    syncing_ = true;
    while (synced_ < written_ && file_) {
        const std::uint64_t upTo = written_;
        const int fd = file_.get();
        lock.unlock();
        ::fdatasync(fd);
        lock.lock();
        synced_ = upTo;
    }
    syncing_ = false;
    syncEnded_.notify_all();
}

void CleanupJournal::syncWhileRunning() {
    std::unique_lock lock(mutex_);
    for (;;) {
        linesWritten_.wait(lock, [this] { return stopping_ || (synced_ < written_ && file_); });
        syncAll(lock);
        if (stopping_) return;
    }
}

void CleanupJournal::stopSyncing() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        syncerRunning_ = false;
    }
    linesWritten_.notify_one();
    if (syncer_.joinable()) syncer_.join();
}

void CleanupJournal::finish() {
    stopSyncing();
    std::unique_lock lock(mutex_);
    syncEnded_.wait(lock, [this] { return !syncing_; });
    if (!file_) return;
    file_ = {};
    ::unlink(path_.c_str());
}

std::optional<CleanupJournal::Left> CleanupJournal::read(const std::string& path) {
    const auto text = platform::readRegularFile(path, journalLimit);
    if (!text) return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    if (!std::getline(lines, line)) return std::nullopt;
    auto header = decodeRecords<CleanupActivity>(line);
    if (header.records.size() != 1) return std::nullopt;
    Left left{.activity = std::move(header.records.front()), .receipts = {}};
    left.activity.rows.clear();
    while (std::getline(lines, line)) {
        // The last line may have been cut short by the ending: it is not whole JSON.
        if (lines.eof() && !text->ends_with('\n')) break;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        auto rows = decodeRecords<CleanupResultRow>(std::string_view(line).substr(0, tab));
        auto receipts = decodeRecords<TrashReceipt>(std::string_view(line).substr(tab + 1));
        if (rows.malformed || receipts.malformed || rows.records.size() != 1) continue;
        left.activity.rows.push_back(std::move(rows.records.front()));
        for (auto& receipt : receipts.records) left.receipts.push_back(std::move(receipt));
    }
    return left;
}

}  // namespace tidvane
