// A removal renames its item to a private name in the same folder before it
// deletes it, so that only the object it checked is deleted. When the app is
// killed in between, that entry stays there, out of the user's sight and never
// reclaimed. A cleanup therefore notes the folders it removes from while it
// runs, and the next start deletes what is left under the private name there.
#include <unistd.h>

#include <set>
#include <sstream>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr const char* removalsJournalName = "removals-in-progress.txt";
constexpr std::size_t removalsJournalLimit = 64 * 1024 * 1024;

std::string journalPath(const std::string& applicationSupport) {
    return platform::appendPath(applicationSupport, removalsJournalName);
}

}  // namespace

void DiskScannerService::recordRemovalFolders(const std::set<std::string>& folders) const {
    if (context_.applicationSupport.empty() || folders.empty()) return;
    std::string text;
    for (const std::string& folder : folders) {
        // A name with a line break cannot be listed; its leftover, if any, stays.
        if (!folder.empty() && folder.front() == '/' && folder.find('\n') == std::string::npos) text += folder + '\n';
    }
    try {
        platform::createFolderTree(context_.applicationSupport);
    } catch (const std::system_error&) {
        return;  // no data folder: nothing can be noted, the removal still runs
    }
    platform::replaceFileAtomically(journalPath(context_.applicationSupport), text);
}

void DiskScannerService::forgetRemovalFolders() const {
    if (!context_.applicationSupport.empty()) ::unlink(journalPath(context_.applicationSupport).c_str());
}

void DiskScannerService::removeInterruptedRemovalLeftovers(const std::string& applicationSupport) {
    const std::string journal = journalPath(applicationSupport);
    const auto text = platform::readRegularFile(journal, removalsJournalLimit);
    if (!text) return;
    std::istringstream lines(*text);
    for (std::string folder; std::getline(lines, folder);) {
        if (folder.empty() || folder.front() != '/') continue;
        try {
            const platform::UniqueFd opened = platform::openDirectoryNoFollow(folder);
            platform::removeRemovingLeftoversAt(opened.get());
        } catch (const std::system_error&) {
            // Gone, reached through a link or unreadable: nothing of ours to delete there.
        }
    }
    ::unlink(journal.c_str());
}

}  // namespace tidvane
