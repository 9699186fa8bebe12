/*
 * Makes and removes a session's private folder, starts workers on request files written there, and
 * answers size questions from what earlier reads left in memory. A folder that cannot be made does
 * not stop construction: the reason is kept, and sessionFile() throws it once a file is needed.
 * Sizes come from a summary if there is one, then from the cache, then from a walk over the
 * journal entries. That walk relies on childrenByParent_ matching state_.
 */
#include "readclient/read_inventory.h"

#include <fcntl.h>

#include <algorithm>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/uuid.h"
#include "readclient/read_texts.h"
#include "readcore/read_entry.h"
#include "readcore/read_request.h"

// The session itself: its private folder, the requests written into it, the
// worker it runs, and the sizes measured from the journal state.

namespace tidvane {

namespace {

// Modes whose walk leaves members out (hidden names, packages, small files,
// folders it only marks as listed): their journals cannot give a whole size.
bool modeSkipsContent(std::optional<ReadMode> mode) {
    // A session with no mode yet compares unequal to all four and so counts as skipping nothing.
    return mode == ReadMode::duplicates || mode == ReadMode::largeFiles || mode == ReadMode::repositories ||
           mode == ReadMode::artifacts;
}

}  // namespace

// make_shared needs a public constructor; the private Token keeps outside code from naming what it
// takes, so sessions start out shared.
std::shared_ptr<ReadInventory> ReadInventory::create(ReadContext context) {
    return std::make_shared<ReadInventory>(Token{}, std::move(context));
}

// context_ is declared before createdAt_ and therefore filled first. The clock must be taken from
// the member, as the parameter has been moved from by then.
ReadInventory::ReadInventory(Token, ReadContext context)
    : context_(std::move(context)), createdAt_(context_.now ? context_.now() : platform::now()) {
    try {
        const std::string name = "Tidvane-read-" + platform::Uuid().text();
        directory_ = context_.temporaryRoot.empty()
                         ? platform::makePrivateFolderNamed(name)
                         : platform::makePrivateFolderNamed(context_.temporaryRoot, name);
    } catch (const std::exception& error) {
        // Reads of this session will fail to start and say why.
        folderError_ = error.what();
    }
}

ReadInventory::~ReadInventory() {
    if (keepFiles_ || directory_.empty()) return;
    // The tree is removed relative to an open parent, and O_NOFOLLOW makes the open fail if the
    // parent's last component is a symbolic link.
    const platform::UniqueFd parent(
        ::open(platform::parentPath(directory_).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent) return;
    // An exception leaving a destructor would end the program.
    try {
        platform::removeTreeAt(parent.get(), platform::lastPathComponent(directory_));
    } catch (const std::exception&) {
        // Left for the start-up cleanup of old session folders.
    }
}

std::string ReadInventory::sessionFile(const std::string& name) const {
    if (directory_.empty()) throw platform::PlatformError(folderError_);
    return platform::appendPath(directory_, name);
}

std::string ReadInventory::writeRequest(const std::string& name, const ReadRequest& request) const {
    const std::string path = sessionFile(name);
    // Whole or not at all: the worker never reads half a request.
    if (const int error = platform::replaceFileAtomically(path, encodeReadRequest(request), 0600); error != 0) {
        throw platform::PlatformError(platform::errnoDescription(error));
    }
    return path;
}

ReadProcessResult ReadInventory::runWorker(const std::string& worker, const std::string& requestPath,
                                           double timeoutSeconds, const ScanControl& control,
                                           const std::function<void()>& tick) const {
    // The conditional yields a temporary Runner, which the reference keeps alive until the call
    // returns.
    const auto& run = context_.runWorker ? context_.runWorker : ReadProcess::Runner(&ReadProcess::run);
    return run(worker, {requestPath}, timeoutSeconds, control, tick);
}

// A recorded error counts as work left to do, just like an interrupted root, and
// repositoryDiscovery is asked in turn when set.
bool ReadInventory::canResume() const {
    return !interrupted_.empty() || !state_.errors.empty() || !summaryInterrupted_.empty() ||
           gitChecksPending || (repositoryDiscovery && repositoryDiscovery->canResume());
}

// MARK: - Measurements

StorageMeasurement ReadInventory::measurement(const std::string& path) {
    if (const auto summary = summaries_.find(platform::standardizePath(path)); summary != summaries_.end()) {
        return summary->second;
    }
    // Keyed by the path as given, unlike the summaries, and returned without checking whether
    // state_ has changed since.
    if (const auto cached = measurementCache_.find(path); cached != measurementCache_.end()) {
        return cached->second;
    }
    std::unordered_set<FileIdentity> seen;
    return measurementCache_[path] = measurement(path, seen);
}

// Sharing `seen` between calls counts a hard-linked file once: a 4 KiB file linked in two folders
// adds 4 KiB to the first one measured and nothing to the second. The overload above starts with
// an empty set, so there each folder shows it in full.
StorageMeasurement ReadInventory::measurement(const std::string& path,
                                              std::unordered_set<FileIdentity>& seen) const {
    const std::string target = platform::standardizePath(path);
    StorageMeasurement result;
    bool pending = false;

    std::vector<const ReadEntry*> stack;
    auto own = state_.entries.find(target);
    // A vanished target is treated like one never read, which ends in a partial result.
    if (own != state_.entries.end() && state_.vanished(target)) own = state_.entries.end();
    if (own != state_.entries.end()) stack.push_back(&own->second);
    while (!stack.empty()) {
        const ReadEntry& entry = *stack.back();
        stack.pop_back();
        const bool isDirectory = entry.kind == EntryKind::directory;
        if (isDirectory) {
            // One folder that was reached but not listed makes the whole result partial.
            if (!pending) pending = !state_.listed.contains(entry.path);
            if (const auto children = childrenByParent_.find(entry.path); children != childrenByParent_.end()) {
                stack.insert(stack.end(), children->second.begin(), children->second.end());
            }
        }
        // Checked before the kind and identity tests below, so links, special files and further
        // names of a file already counted still set these flags.
        if (entry.sensitive) {
            result.containsProtectedContent = true;
            if (!isVersionControlFolderName(ReadJournal::name(entry.path))) result.containsSecrets = true;
        }
        if (!isDirectory && entry.kind != EntryKind::file) continue;
        if (!seen.insert(FileIdentity{entry.device, entry.inode}).second) continue;
        result.allocatedBytes += entry.allocated;
        // Folders add the blocks they occupy but no logical size.
        if (!isDirectory) result.logicalBytes += entry.logical;
    }

    for (const auto& [errorPath, message] : state_.errors) {
        // Errors count in both directions: for /a/b, one at /a/b/c and one at /a both matter,
        // while one at /a/x does not.
        if (ReadJournal::contains(target, errorPath) || ReadJournal::contains(errorPath, target)) {
            result.issues.push_back(message);
        }
    }
    // Sorted before the two general texts are added, so those stay last.
    std::sort(result.issues.begin(), result.issues.end());
    if (modeSkipsContent(readMode_)) result.issues.push_back(texts::selectiveRead(target));
    if (own == state_.entries.end() || pending) {
        result.issues.push_back(texts::partialRead(target));
        result.complete = false;
    } else {
        // The selective-read text is an issue too, so a mode that skips content never gives a
        // complete size here.
        result.complete = result.issues.empty();
    }
    return result;
}

}  // namespace tidvane
