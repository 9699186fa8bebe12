/*
 * Builds one level of a folder's size picture. scan() checks the folder, lists its children, has
 * the caller's inventory measure the folder and the children in a single call, and joins the sizes
 * back to the nodes by standardized path. Problems end up as issue texts on the node they concern,
 * and the time spent listing is taken off what the measuring may use.
 */
#include "readclient/disk_map_scanner.h"

#include <algorithm>
#include <chrono>

#include "platform/file_url.h"
#include "readclient/read_texts.h"
#include "readclient/size_meter.h"
#include "readcore/read_entry.h"

namespace tidvane::DiskMapScanner {

namespace {

constexpr std::int64_t summaryEntryLimit = 4'000'000;
constexpr double minimumSummarySeconds = 0.1;

DiskNode makeNode(const std::string& path) {
    DiskNode node;
    node.url = path;
    // The whole disk's folder is named as a path shows it.
    node.name = path == "/" ? path : platform::lastPathComponent(path);
    return node;
}

Result early(const std::string& folder, std::string issue) {
    DiskNode node = makeNode(folder);
    node.isDirectory = true;
    node.itemCount = 1;
    node.issues.push_back(std::move(issue));
    return {std::move(node), 0};
}

// The map is keyed by standardized path, so the lookup converts first. The pointer refers into
// `sizes` and is good only as long as that map.
const StorageMeasurement* find(const std::map<std::string, StorageMeasurement>& sizes, const std::string& path) {
    const auto found = sizes.find(platform::standardizePath(path));
    return found == sizes.end() ? nullptr : &found->second;
}

// A folder or file takes its measurement; anything else (a link, a special
// file, a child gone since the listing) is shown empty and complete.
DiskNode childNode(const std::string& path, const std::map<std::string, StorageMeasurement>& sizes) {
    DiskNode node = makeNode(path);
    node.itemCount = 1;
    // The kind is read after the measuring, so it can differ from what the listing saw.
    const auto entry = ReadEntry::read(path, {});
    const bool isDirectory = entry && entry->kind == EntryKind::directory;
    if (!entry || (!isDirectory && entry->kind != EntryKind::file)) {
        node.isComplete = true;
        return node;
    }
    node.isDirectory = isDirectory;
    if (const auto* measurement = find(sizes, path)) {
        node.sizeBytes = measurement->allocatedBytes;
        node.isComplete = measurement->complete;
        node.issues = measurement->issues;
    } else {
        node.issues.push_back(texts::missingResult(path));
    }
    return node;
}

}  // namespace

Result scan(const std::string& folder, double timeLimitSeconds, ReadInventory& inventory,
            const ScanControl& control, const ProgressCallback& progress) {
    const std::string root = platform::standardizePath(folder);
    const auto entry = ReadEntry::read(root, {});
    if (!entry || entry->kind != EntryKind::directory) return early(root, std::string(texts::notAFolder));
    // Written as a negation so that a NaN limit is refused along with zero and negative ones.
    if (!(timeLimitSeconds > 0) || control.stopped()) return early(root, texts::partialRead(root));

    const auto listingStart = std::chrono::steady_clock::now();
    // Listed by a session of its own made like the caller's, so both reach the same worker.
    StorageDirectoryListing listing = StorageDirectory::list(root, inventory.context());
    const std::chrono::duration<double> listingTime = std::chrono::steady_clock::now() - listingStart;
    // With a limit of 2 s, a listing of 1.5 s leaves 0.5 s; one of 3 s still leaves 0.1 s, so the
    // whole call can run past its limit.
    const double remaining = std::max(timeLimitSeconds - listingTime.count(), minimumSummarySeconds);

    std::vector<std::string> targets;
    targets.reserve(listing.children.size() + 1);
    // The folder is measured as a target of its own; its size is not summed from the children.
    targets.push_back(root);
    targets.insert(targets.end(), listing.children.begin(), listing.children.end());
    const auto sizes =
        inventory.summarize(targets, ReadBudget{remaining, remaining, summaryEntryLimit}, control, progress);

    DiskNode node = makeNode(root);
    node.isDirectory = true;
    node.children.reserve(listing.children.size());
    for (const auto& child : listing.children) node.children.push_back(childNode(child, sizes));
    // Children of equal size keep the order of the listing.
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](const DiskNode& a, const DiskNode& b) { return a.sizeBytes > b.sizeBytes; });

    if (const auto* measurement = find(sizes, root)) {
        node.sizeBytes = measurement->allocatedBytes;
        node.issues = measurement->issues;
    } else {
        node.issues.push_back(texts::missingResult(root));
    }
    if (listing.issue) node.issues.push_back(std::move(*listing.issue));
    // Only issues of the folder's own measurement and of the listing count here; those of a child
    // stay on the child's node.
    node.isComplete = node.issues.empty();
    // Taken before the return, which moves the node away before it reads the count.
    const auto childCount = static_cast<std::int64_t>(node.children.size());
    node.itemCount = childCount;
    return {std::move(node), childCount};
}

}  // namespace tidvane::DiskMapScanner
