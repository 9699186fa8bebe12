// Duplicate files: the read worker hashes the files of a few folders that may
// be copies of each other; here the hashes become groups, the user marks the
// copies to remove (one copy of each group always stays), and the marked
// copies go to a review whose findings carry the proof the cleanup checks
// right before it removes a copy.

#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/file_url.h"
#include "safety/safety_guard.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/large_file_walk.h"

namespace tidvane {

namespace {

constexpr std::string_view keepOneCopyText = "Mantenha pelo menos uma cópia de cada grupo.";
constexpr std::string_view keepOneCopyBeforeReviewText =
    "Mantenha pelo menos uma cópia de cada grupo antes de revisar.";
constexpr std::string_view partialComparisonText =
    "Comparação parcial. Grupos já verificados foram preservados; continue de onde parou.";
constexpr std::string_view reviewTitle = "Cópias selecionadas";
constexpr std::string_view reviewConsequence =
    "Uma cópia escolhida será removida. O conteúdo e a existência de uma cópia preservada serão conferidos "
    "novamente antes da remoção.";

constexpr std::int64_t searchEntryLimit = 500'000;
constexpr double deepSearchSeconds = 300;
constexpr double quickSearchSeconds = 90;
constexpr std::size_t smallGroupCopies = 32;

std::int64_t reclaimable(const DuplicateGroup& group) {
    return static_cast<std::int64_t>(group.files.size() - 1) * group.eachFileSizeBytes;
}

bool everyCopySelected(const DuplicateGroup& group) {
    return !group.files.empty() && std::all_of(group.files.begin(), group.files.end(),
                                               [](const DuplicateFileEntry& file) { return file.isSelectedForRemoval; });
}

}  // namespace

std::vector<std::string> DiskScannerService::defaultDuplicateRoots(const std::string& home) {
    std::vector<std::string> roots;
    for (auto& folder : LargeFileWalk::userFolders(home)) roots.push_back(std::move(folder.path));
    return roots;
}

std::vector<std::string> DiskScannerService::defaultDuplicateFolderNames() const {
    try {
        return LargeFileWalk::namesOf(LargeFileWalk::presentFolders(LargeFileWalk::userFolders(homeFolder())));
    } catch (const std::exception&) {
        return {};  // no home folder: no folder of its own to name
    }
}

std::vector<DuplicateGroup> DiskScannerService::duplicateGroups(const ReadJournal& journal) {
    // One flat list sorted once by the grouping key (logical size, then
    // hash), newest first within a key, journal order among equal dates:
    // each group is then a run of the list, already in its final order. The
    // hash views point into the journal, so half a million files group with
    // one allocation for the list and none per key.
    struct Copy {
        std::int64_t size;
        std::string_view hash;
        std::int64_t modified;
        std::size_t order;  // position in the journal's hashes
        const ReadEntry* entry;
    };
    std::vector<Copy> copies;
    copies.reserve(journal.hashes.size());
    for (const auto& [path, hash] : journal.hashes) {
        const auto entry = journal.entries.find(path);
        if (entry == journal.entries.end() || journal.errors.contains(path)) continue;
        copies.push_back({entry->second.logical, hash, entry->second.modified, copies.size(), &entry->second});
    }
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        if (a.size != b.size) return a.size < b.size;
        if (a.hash != b.hash) return a.hash < b.hash;
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.order < b.order;
    });

    std::vector<DuplicateGroup> groups;
    std::vector<FileIdentity> identities;
    std::unordered_set<FileIdentity> seenInLargeGroup;
    for (auto first = copies.begin(); first != copies.end();) {
        const auto last = std::find_if(first, copies.end(), [&](const Copy& copy) {
            return copy.size != first->size || copy.hash != first->hash;
        });
        const auto count = static_cast<std::size_t>(last - first);
        if (count >= 2) {
            // Hard links are one file under several names: the newest name
            // stands for it. Most groups are small, where a linear look-up is
            // the quick one; a large group gets a hash set.
            const bool large = count > smallGroupCopies;
            identities.clear();
            seenInLargeGroup.clear();
            std::vector<DuplicateFileEntry> files;
            files.reserve(count);
            for (auto copy = first; copy != last; ++copy) {
                const FileIdentity identity{copy->entry->device, copy->entry->inode};
                const bool seen = large ? !seenInLargeGroup.insert(identity).second
                                        : std::find(identities.begin(), identities.end(), identity) != identities.end();
                if (seen) continue;
                if (!large) identities.push_back(identity);
                files.push_back({
                    .url = copy->entry->path,
                    .name = platform::lastPathComponent(copy->entry->path),
                    .modifiedDate = copy->entry->date(),
                    .isSelectedForRemoval = false,
                });
            }
            if (files.size() >= 2) {
                groups.push_back({.hashHex = std::string(first->hash),
                                  .eachFileSizeBytes = first->size,
                                  .files = std::move(files)});
            }
        }
        first = last;
    }
    // Groups that free the same amount stay in key order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DuplicateGroup& a, const DuplicateGroup& b) { return reclaimable(a) > reclaimable(b); });
    return groups;
}

QCoro::Task<> DiskScannerService::analyzeDuplicates(bool resume) {
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::analyzeDuplicates);
    if (!busy) co_return;

    setDuplicateProgress(std::nullopt);
    if (!resume || !duplicateInventory_) setDuplicateInventory(ReadInventory::create());
    // The running search keeps its own hold on the session: changing the
    // folders drops the service's one while the search still reads.
    const std::shared_ptr<ReadInventory> inventory = duplicateInventory_;
    const ScanControlRef control = std::make_shared<ScanControl>();
    setScanControl(ScanArea::duplicates, control);
    const std::vector<std::string> rootsAtStart = duplicateRoots_;

    const QPointer<DiskScannerService> self(this);
    QFuture<DuplicateSearchOutcome> running = startDuplicateSearch(inventory, control);
    DuplicateSearchOutcome outcome = co_await running;
    if (!self) co_return;

    // Groups of folders the user has since replaced must never show up.
    if (duplicateRoots_ == rootsAtStart) {
        setDuplicateGroups(std::move(outcome.groups));
        setDuplicateScanIssues(std::move(outcome.issues));
        setCanContinueDuplicates(outcome.canResume || control->stopped());
        setHasScannedDuplicates(true);
    }
    busy.release();
    setScanControl(ScanArea::duplicates, nullptr);
}

// Kept out of the coroutine: g++ 12 destroys a closure built inside a
// co_await expression twice.
QFuture<DiskScannerService::DuplicateSearchOutcome> DiskScannerService::startDuplicateSearch(
    std::shared_ptr<ReadInventory> inventory, ScanControlRef control) {
    std::vector<std::string> roots = duplicateRoots_;
    if (roots.empty()) {
        try {
            // A default folder this home does not have (Linux homes often
            // lack Public) is not a read that failed: searching it would
            // report every search as partial.
            for (auto& folder : LargeFileWalk::presentFolders(LargeFileWalk::userFolders(context_.homeFolder())))
                roots.push_back(std::move(folder.path));
        } catch (const std::exception&) {
            // No home folder: nothing to search by default.
        }
    }
    const double seconds = scanDepth_ == ScanDepth::deep ? deepSearchSeconds : quickSearchSeconds;
    ProgressCallback progress = progressPublisher(&DiskScannerService::setDuplicateProgress);
    return runInBackground([inventory = std::move(inventory), control = std::move(control),
                            roots = std::move(roots), seconds, progress = std::move(progress)]() {
        const ReadJournal journal = inventory->collect(roots, ReadMode::duplicates, seconds, seconds,
                                                       searchEntryLimit, *control, progress);
        DuplicateSearchOutcome outcome;
        outcome.canResume = inventory->canResume();
        std::set<std::string> issues;
        for (const auto& [path, message] : journal.errors) issues.insert(message);
        if (outcome.canResume) issues.insert(std::string(partialComparisonText));
        outcome.issues.assign(issues.begin(), issues.end());
        outcome.groups = DiskScannerService::duplicateGroups(journal);
        return outcome;
    });
}

void DiskScannerService::setDuplicateSelection(const platform::Uuid& groupID, const platform::Uuid& fileID,
                                               bool selected) {
    const auto group = std::find_if(duplicateGroups_.begin(), duplicateGroups_.end(),
                                    [&](const DuplicateGroup& candidate) { return candidate.id == groupID; });
    if (group == duplicateGroups_.end()) return;
    const auto file = std::find_if(group->files.begin(), group->files.end(),
                                   [&](const DuplicateFileEntry& candidate) { return candidate.id == fileID; });
    if (file == group->files.end() || file->isSelectedForRemoval == selected) return;
    if (selected) {
        const auto kept = std::count_if(group->files.begin(), group->files.end(),
                                        [](const DuplicateFileEntry& copy) { return !copy.isSelectedForRemoval; });
        if (kept < 2) {
            setLastStatusMessage(std::string(keepOneCopyText));
            return;
        }
    }
    file->isSelectedForRemoval = selected;
    Q_EMIT duplicateFileChanged(static_cast<int>(group - duplicateGroups_.begin()),
                                static_cast<int>(file - group->files.begin()));
}

void DiskScannerService::autoSelectDuplicatesKeepingNewest() {
    // Every group may change: one signal for the whole list, no copy of it.
    bool changed = false;
    for (auto& group : duplicateGroups_) {
        // Copies equally new have no newest to keep: which one stays is the
        // user's choice, and the group says so. Its marks stay as they are.
        const auto newest = group.newestCopy();
        if (!newest) continue;
        for (std::size_t i = 0; i < group.files.size(); ++i) {
            auto& file = group.files[i];
            changed = changed || file.isSelectedForRemoval != (i != *newest);
            file.isSelectedForRemoval = i != *newest;
        }
    }
    if (changed) Q_EMIT duplicateGroupsChanged();
}

std::int64_t DiskScannerService::selectedDuplicatesReclaimableBytes() const {
    std::int64_t total = 0;
    for (const auto& group : duplicateGroups_) total += group.selectedReclaimableBytes();
    return total;
}

QCoro::Task<std::int64_t> DiskScannerService::cleanSelectedDuplicates() {
    if (std::any_of(duplicateGroups_.begin(), duplicateGroups_.end(), everyCopySelected)) {
        setLastStatusMessage(std::string(keepOneCopyBeforeReviewText));
        co_return 0;
    }
    // The proofs come from the groups as they are now: the examination takes
    // a while, and a new search or a changed selection meanwhile must not
    // name as kept a copy that is no longer kept.
    const std::vector<DuplicateGroup> groups = duplicateGroups_;
    std::vector<std::string> urls;
    for (const auto& group : groups) {
        for (const auto& file : group.files) {
            if (file.isSelectedForRemoval) urls.push_back(file.url);
        }
    }

    const QPointer<DiskScannerService> self(this);
    QCoro::Task<std::optional<CleanupRequest>> building =
        buildFileReview(std::move(urls), std::string(reviewTitle), std::string(reviewConsequence));
    std::optional<CleanupRequest> request = co_await std::move(building);
    // A refused preparation leaves whatever request is open alone.
    if (!self || !request) co_return 0;
    attachDuplicateProofs(*request, groups);
    setCleanupRequest(std::move(*request));
    setLastStatusMessage(std::nullopt);
    co_return 0;
}

void DiskScannerService::attachDuplicateProofs(CleanupRequest& request, const std::vector<DuplicateGroup>& groups) {
    auto* files = std::get_if<CleanupRequest::Files>(&request.target);
    if (!files) return;
    std::unordered_map<std::string_view, const DuplicateGroup*> groupOfCopy;
    for (const auto& group : groups) {
        for (const auto& file : group.files) groupOfCopy.try_emplace(file.url, &group);  // first match wins
    }
    for (auto& finding : files->findings) {
        finding.duplicateProof.reset();
        if (const auto found = groupOfCopy.find(finding.url); found != groupOfCopy.end()) {
            DuplicateProof proof{.expectedHash = found->second->hashHex};
            for (const auto& file : found->second->files) {
                if (!file.isSelectedForRemoval && file.url != finding.url) proof.retainedCopies.push_back(file.url);
            }
            if (!proof.retainedCopies.empty()) finding.duplicateProof = std::move(proof);
        }
        if (!finding.duplicateProof) request.initialSelection.erase(finding.url);
    }
}

}  // namespace tidvane
