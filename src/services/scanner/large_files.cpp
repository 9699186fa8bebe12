// The large and old files section: one walk of the user's folders off the
// main thread, published as a whole when it ends.
#include <QCoroFuture>
#include <QPointer>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/file_url.h"
#include "platform/paths.h"
#include "readclient/read_inventory.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/scanner/large_file_walk.h"

namespace tidvane {

namespace LargeFileWalk {

namespace {

// Entry i here, entry i of defaultFolderNames and the path that userFolders reads at paths[i]
// describe the same folder, so a folder added, removed or moved in one array must change in the
// other too. The order also decides which root comes first when collect breaks ties between files
// of equal size.
constexpr std::array<platform::UserDirectoryDefault, 5> desktopFolders{{
    {"XDG_DOWNLOAD_DIR", "Downloads"},
    {"XDG_VIDEOS_DIR", "Videos"},
    {"XDG_MUSIC_DIR", "Music"},
    {"XDG_PICTURES_DIR", "Pictures"},
    {"XDG_PUBLICSHARE_DIR", "Public"},
}};
// How a text names each folder above when it has its default name.
constexpr std::array<std::string_view, 5> defaultFolderNames{"Downloads", "Vídeos", "Música", "Imagens",
                                                             "Público"};
constexpr std::string_view developerFolder = "Developer";

// A photo library keeps its own originals; the worker passes over folders
// named like one, this also drops whatever lies below a name that merely
// contains it. A file so named is itself an ordinary file.
constexpr std::string_view photoLibraryMark = ".photoslibrary";
// Searched for anywhere in a file's path, with case respected, so a file merely stored below a
// folder with this text in its name is flagged as well.
constexpr std::string_view cloudDocumentsMark = "Mobile Documents";

}  // namespace

namespace {

// Paths are compared as plain text, so two spellings of one folder would both be kept. On a repeat
// the earlier entry wins, including its name.
void addOnce(std::vector<UserFolder>& folders, const std::string& standardHome, std::string path, std::string name) {
    if (path == standardHome) return;
    if (std::none_of(folders.begin(), folders.end(), [&](const UserFolder& known) { return known.path == path; })) {
        folders.push_back({std::move(path), std::move(name)});
    }
}

}  // namespace

std::vector<UserFolder> userFolders(const std::string& home) {
    const std::string standardHome = platform::standardizePath(home);
    auto paths = platform::xdgUserDirectoriesOrDefaults(desktopFolders, home);
    std::vector<UserFolder> folders;
    for (std::size_t i = 0; i < desktopFolders.size(); ++i) {
        const std::string fallback =
            platform::standardizePath(platform::appendPath(home, desktopFolders[i].fallback));
        // With home /home/u, a video folder at /home/u/Videos is labelled "Vídeos", while one at
        // /home/u/Filmes is labelled "Filmes". The label must be worked out before the next
        // statement moves paths[i] away.
        std::string name =
            paths[i] == fallback ? std::string(defaultFolderNames[i]) : platform::lastPathComponent(paths[i]);
        addOnce(folders, standardHome, std::move(paths[i]), std::move(name));
    }
    return folders;
}

std::vector<UserFolder> searchedFolders(const std::string& home) {
    std::vector<UserFolder> folders = userFolders(home);
    // Added last, so a desktop folder already set to this path keeps its place and its label, and
    // the folder is not searched twice.
    addOnce(folders, platform::standardizePath(home),
            platform::standardizePath(platform::appendPath(home, developerFolder)), std::string(developerFolder));
    return folders;
}

std::vector<std::string> roots(const std::string& home) {
    std::vector<std::string> paths;
    for (auto& folder : searchedFolders(home)) paths.push_back(std::move(folder.path));
    return paths;
}

std::vector<std::string> namesOf(const std::vector<UserFolder>& folders) {
    std::vector<std::string> names;
    for (const auto& folder : folders) names.push_back(folder.name);
    return names;
}

std::vector<UserFolder> presentFolders(std::vector<UserFolder> folders) {
    // Only ENOENT drops a folder. One that fails for another reason, such as denied access, stays
    // in the list, and lstat does not follow links, so a link whose target is missing also counts
    // as present.
    std::erase_if(folders, [](const UserFolder& folder) {
        struct stat status {};
        return ::lstat(folder.path.c_str(), &status) != 0 && errno == ENOENT;
    });
    return folders;
}

std::optional<platform::Date> lastAccessDate(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    const std::int64_t nanoseconds =
        static_cast<std::int64_t>(status.st_atim.tv_sec) * 1'000'000'000 + status.st_atim.tv_nsec;
    // A stamp of exactly zero is taken as "not recorded" and not as 1 January 1970, which lets
    // collect fall back to the modification date.
    if (nanoseconds == 0) return std::nullopt;
    return platform::fromUnixNanoseconds(nanoseconds);
}

// Filters the journal's entries, builds one unselected item for each file that passes, then orders
// them with two sorts. The root's index travels beside the item because the second sort needs it
// and the item itself does not hold it.
std::vector<LargeFileItem> collect(const ReadJournal& journal, const std::vector<std::string>& roots,
                                   const AccessDateReader& lastAccess, platform::Date now) {
    struct Found {
        std::size_t root;
        LargeFileItem item;
    };
    std::vector<Found> found;
    for (const auto& [path, entry] : journal.entries) {
        // The test uses the space taken on disk, not the length, so a sparse file with few blocks
        // is passed over however long it claims to be. 15,728,640 bytes pass and 15,728,639 do
        // not.
        if (entry.kind != EntryKind::file || entry.allocated < minimumAllocatedBytes) continue;
        const std::string_view text = path;
        // Keeps everything up to and including the last slash, so the file's own name is not
        // tested. /home/u/a.photoslibrary/x.jpg gives /home/u/a.photoslibrary/ and is dropped; a
        // file /home/u/a.photoslibrary gives /home/u/ and stays.
        const std::string_view folder = text.substr(0, text.rfind('/') + 1);
        if (folder.find(photoLibraryMark) != std::string_view::npos) continue;
        // When one root lies inside another, the file belongs to whichever comes first in the
        // list, and it is listed once. An entry below none of the roots is skipped.
        const auto root = std::find_if(roots.begin(), roots.end(),
                                       [&](const std::string& r) { return ReadJournal::contains(r, text); });
        if (root == roots.end()) continue;

        // The current time is the last resort, so a file without any readable date looks recently
        // used, not old.
        platform::Date accessed = now;
        if (auto date = lastAccess(std::string(text))) {
            accessed = *date;
        } else if (entry.modified != 0) {
            accessed = entry.date();
        }
        found.push_back({static_cast<std::size_t>(root - roots.begin()),
                         LargeFileItem{
                             .id = platform::Uuid(),
                             .url = std::string(text),
                             .name = ReadJournal::name(text),
                             .sizeBytes = entry.allocated,
                             .lastAccessed = accessed,
                             .category = categorizeLargeFile(text),
                             .isInICloud = entry.dataless || text.find(cloudDocumentsMark) != std::string_view::npos,
                             .isSelected = false,
                         }});
    }
    // The journal keeps no discovery order; within a root the paths' order stands in for it.
    sortByCodePoints(found, [](const Found& f) -> const std::string& { return f.item.url; });
    // Must stay stable and run after the sort by path: files equal in both size and root keep the
    // path order from that step. For example, two 20 MiB files of the first root stay in path
    // order, ahead of a 20 MiB file of the second root.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.item.sizeBytes != b.item.sizeBytes) return a.item.sizeBytes > b.item.sizeBytes;
        return a.root < b.root;
    });
    std::vector<LargeFileItem> items;
    items.reserve(found.size());
    for (auto& f : found) items.push_back(std::move(f.item));
    return items;
}

std::vector<LargeFileItem> walk(const std::string& home, platform::Date now) {
    std::vector<std::string> present;
    for (auto& folder : presentFolders(searchedFolders(home))) present.push_back(std::move(folder.path));
    if (present.empty()) return {};
    // No limits: the section waits for the whole walk.
    constexpr double unlimitedSeconds = 1e9;
    const auto inventory = ReadInventory::create();
    const ScanControl control;
    // About 31 years for each of the two time limits and the largest 64-bit count for entries, so
    // none of them ends a walk in practice.
    const ReadJournal state =
        inventory->collect(present, ReadMode::largeFiles, unlimitedSeconds, unlimitedSeconds,
                           std::numeric_limits<std::int64_t>::max(), control);
    // Takes the same list that was read, so root indexes follow the order of the folders actually
    // present.
    return collect(state, present, &lastAccessDate, now);
}

}  // namespace LargeFileWalk

QCoro::Task<> DiskScannerService::scanLargeAndOldFiles() {
    // The guard is a local of the coroutine and lives until it ends, so the operation counts as
    // running during the whole walk. When it cannot be taken, the call returns without touching
    // the current list.
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::scanLargeFiles);
    if (!busy) co_return;
    const QPointer<DiskScannerService> self(this);
    QFuture<std::vector<LargeFileItem>> running = startLargeFileWalk();
    std::vector<LargeFileItem> found = co_await running;
    // The service may be destroyed while the coroutine waits for the walk, so no member may be
    // used after the wait until this check has passed.
    if (!self) co_return;
    setLargeFiles(std::move(found));
}

// Kept out of the coroutine: g++ 12 destroys a closure built inside a co_await expression twice.
QFuture<std::vector<LargeFileItem>> DiskScannerService::startLargeFileWalk() {
    // The context's home: a service built over another home never lists the user's files.
    return runInBackground([now = context_.now, home = context_.home]() -> std::vector<LargeFileItem> {
        try {
            return LargeFileWalk::walk(home.empty() ? platform::homeDirectory() : home, now());
        } catch (const std::exception&) {
            // Without a home folder there is nothing of the user's to list.
            return {};
        }
    });
}

std::vector<std::string> DiskScannerService::largeFileFolderNames() const {
    try {
        return LargeFileWalk::namesOf(LargeFileWalk::presentFolders(LargeFileWalk::searchedFolders(homeFolder())));
    } catch (const std::exception&) {
        return {};  // no home folder: no folder of its own to name
    }
}

// Only gathers the ticked paths and passes them to prepareFileReview. The result is 0 whatever is
// selected, so it must not be read as the number of bytes freed.
QCoro::Task<std::int64_t> DiskScannerService::cleanSelectedLargeFiles() {
    std::vector<std::string> urls;
    for (const auto& item : largeFiles_) {
        if (item.isSelected) urls.push_back(item.url);
    }
    QCoro::Task<> review = prepareFileReview(std::move(urls), "Arquivos selecionados",
                                             "São arquivos pessoais. Confirme que não precisa deles antes de remover.");
    co_await review;
    co_return 0;
}

}  // namespace tidvane
