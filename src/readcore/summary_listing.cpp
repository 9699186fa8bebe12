// How the summary walker lists one folder. Runs on walker threads without any
// shared lock: it reads only fixed fields, fills its own listing and hands each
// sub-folder to the walk as soon as it is met, so that idle threads can take it
// while this folder is still being listed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "readcore/summary_walker.h"

namespace tidvane {

using summary::Listing;
using summary::Node;
using summary::Root;

// Applies the per-entry rules to the entries of one folder.
class SummaryWalker::EntryVisitor {
public:
    // `keeping`: the folder lets this user delete only the entries of its own.
    EntryVisitor(SummaryWalker& walker, Node& folder, Worker& self, Listing& listing, bool keeping)
        : walker_(walker),
          folder_(folder),
          self_(self),
          listing_(listing),
          childTargets_(walker.childTargetsOf(folder, self)),
          keeping_(keeping) {}

    using Type = platform::DirectoryEntry::Type;

    // What is known of an entry; sizes and links only for regular files.
    struct Status {
        Type type = Type::other;
        std::uint64_t inode = 0;
        std::uint64_t linkCount = 1;
        std::int64_t allocated = 0;
        std::int64_t logical = 0;
        // Why this user cannot delete it; a folder's is asked when it is listed.
        platform::RemovalObstacle obstacle = platform::RemovalObstacle::none;
    };

    // One statx of `name` in the open folder, as an fstatat costs, which also
    // brings the file flags; a failure is an issue and counts nothing.
    void visitAt(int folder, const char* name) {
        struct statx status {};
        if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &status) != 0) {
            listing_.totals.addIssue("Não foi possível ler: " + childPath(name));
            return;
        }
        const Type type = typeOf(status.stx_mode);
        if (type == Type::link) noteLink(folder, name);
        visit(name, Status{.type = type,
                           .inode = status.stx_ino,
                           .linkCount = status.stx_nlink,
                           .allocated = static_cast<std::int64_t>(status.stx_blocks) * 512,
                           .logical = static_cast<std::int64_t>(status.stx_size),
                           .obstacle = type == Type::folder
                                           ? platform::RemovalObstacle::none
                                           : platform::removalObstacle(folder, name, status, keeping_)});
    }

    // Entries of other types than files are listed without a status, unless
    // their folder may keep them.
    bool needsStatus(Type type) const {
        return type == Type::file || type == Type::unknown || (keeping_ && type != Type::folder);
    }

    void visit(std::string_view name, const Status& status) {
        ++listing_.totals.entries;
        Sensitivity sensitivity = walker_.filteredSensitivity(name);
        if (status.type == Type::folder) {
            addChild(name, status.inode, sensitivity);
            return;
        }
        summary::Totals& totals = listing_.totals;
        if (status.obstacle != platform::RemovalObstacle::none &&
            totals.unremovable.obstacle == platform::RemovalObstacle::none) {
            totals.unremovable = {.path = childPath(name), .obstacle = status.obstacle};
        }
        totals.containsProtected = totals.containsProtected || sensitivity.isProtected;
        totals.containsSecrets = totals.containsSecrets || sensitivity.isSecret;
        if (status.type == Type::file) {
            if (status.linkCount < 2) {
                totals.allocated += status.allocated;
                totals.logical += status.logical;
            } else {
                totals.addLinkedName(
                    summary::LinkKey{folder_.root->device, status.inode},
                    summary::LinkSizes{status.allocated, status.logical, cappedLinkCount(status.linkCount)});
            }
        }
        if (isChildTarget(name)) addTargetRecord(name, status, sensitivity);
    }

    // Keeps the link's path when its text passes through a folder named
    // "blobs" or "snapshots" (SummaryRecord::notedLinks).
    void noteLink(int folder, const char* name) {
        std::array<char, 4096> target{};
        const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
        if (length <= 0) return;
        const std::string_view text(target.data(), static_cast<std::size_t>(length));
        for (const std::string_view store : {std::string_view("blobs/"), std::string_view("snapshots/")}) {
            for (auto at = text.find(store); at != std::string_view::npos; at = text.find(store, at + 1)) {
                if (at == 0 || text[at - 1] == '/') {
                    listing_.totals.notedLinks.push_back(childPath(name));
                    return;
                }
            }
        }
    }

private:
    static std::uint32_t cappedLinkCount(std::uint64_t count) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
    }

    static Type typeOf(std::uint32_t mode) {
        switch (mode & S_IFMT) {
            case S_IFDIR: return Type::folder;
            case S_IFREG: return Type::file;
            case S_IFLNK: return Type::link;
            default: return Type::other;
        }
    }

    // Built only for a problem's text or a target.
    std::string childPath(std::string_view name) const {
        const std::string& folderPath = walker_.folderPath(self_, folder_);
        std::string path;
        path.reserve(folderPath.size() + 1 + name.size());
        path += folderPath;
        if (folderPath != "/") path += '/';
        path += name;
        return path;
    }

    bool isChildTarget(std::string_view name) const { return childTargets_ && childTargets_->contains(name); }

    void addChild(std::string_view name, std::uint64_t inode, Sensitivity sensitivity) {
        auto child = std::make_unique<Node>();
        child->name = name;
        child->parent = &folder_;
        child->root = folder_.root;
        child->serial = walker_.newSerial();
        child->isTarget = isChildTarget(name) && walker_.targets_.contains(childPath(name));
        child->inKeepingFolder = keeping_;
        child->inode = inode;
        child->pathSize = (folder_.parent || folder_.name != "/" ? folder_.pathSize + 1 : 1) + name.size();
        child->totals.containsProtected = sensitivity.isProtected;
        child->totals.containsSecrets = sensitivity.isSecret;
        // Counted before it is shared: it may be finished before this returns.
        folder_.pending.fetch_add(1, std::memory_order_relaxed);
        if (folder_.folder >= 0) {
            folder_.useFolder();
            child->usesParentFolder = true;
        }
        walker_.share(self_.queue, child.release());
    }

    void addTargetRecord(std::string_view name, const Status& status, Sensitivity sensitivity) {
        std::string path = childPath(name);
        if (!walker_.targets_.contains(path)) return;
        bool regular = status.type == Type::file;
        const SummaryKind kind = regular                     ? SummaryKind::file
                                 : status.type == Type::link ? SummaryKind::link
                                                             : SummaryKind::other;
        // The file's full size even when its bytes went to the hard links;
        // removing this one name of several frees nothing.
        const std::int64_t allocated = regular ? status.allocated : 0;
        platform::UnremovableEntry unremovable{};
        if (status.obstacle != platform::RemovalObstacle::none) unremovable = {path, status.obstacle};
        listing_.files.push_back(SummaryRecord{.path = std::move(path),
                                               .kind = kind,
                                               .device = folder_.root->device,
                                               .inode = status.inode,
                                               .allocated = allocated,
                                               .logical = regular ? status.logical : 0,
                                               .entries = 1,
                                               .containsProtected = sensitivity.isProtected,
                                               .containsSecrets = sensitivity.isSecret,
                                               .freed = freedByRemovingName(allocated, status.linkCount),
                                               .unremovable = std::move(unremovable),
                                               .linkedOutside = regular ? linkedOutsideOfName(folder_.root->device,
                                                                                              status.inode, allocated,
                                                                                              status.linkCount)
                                                                        : std::vector<LinkedFile>{}});
    }

    SummaryWalker& walker_;
    Node& folder_;
    Worker& self_;
    Listing& listing_;
    const std::set<std::string, std::less<>>* childTargets_;
    bool keeping_;
};

const std::set<std::string, std::less<>>* SummaryWalker::childTargetsOf(const Node& node, Worker& self) {
    // Deep folders hold no targets: their paths are neither looked up nor built.
    if (node.pathSize > longestTargetFolder_) return nullptr;
    auto found = targetNames_.find(folderPath(self, node));
    return found == targetNames_.end() ? nullptr : &found->second;
}

bool SummaryWalker::pastDeadline(const Root& root) const {
    std::uint64_t now = summary::monotonicNanoseconds();
    return now >= globalDeadline_ || now >= root.deadline;
}

void SummaryWalker::list(Node& node, Worker& self, std::int64_t budget, ListingBuffer& buffer,
                         FolderOpener& opener, Listing& listing) {
    if (listingHook_) listingHook_(folderPath(self, node));
    platform::UniqueFd folder = openFolder(node, self, opener);
    if (!folder) {
        const int error = errno;
        listing.totals.addIssue(folderOpenIssue(folderPath(self, node), error));
        return;
    }
    // One statx, as an fstat costs, that also brings the mount and the flags.
    struct statx status {};
    if (::statx(folder.get(), "", AT_EMPTY_PATH, platform::obstacleStatusMask, &status) != 0 ||
        !S_ISDIR(status.stx_mode)) {
        listing.totals.addIssue("Não foi possível ler: " + folderPath(self, node));
        return;
    }
    // A bind mount of the same file system keeps the device number: the mount
    // tells it, and what it shows (a home folder, say) is neither measured nor
    // offered as part of this place.
    const platform::MountRootStatus mount = platform::mountRootStatusOf(status);
    if (node.parent ? platform::onAnotherMount(mount, node.root->mount) : mount.device != node.root->device) {
        listing.totals.addIssue("Outro volume não percorrido: " + folderPath(self, node));
        listing.totals.unremovable = {folderPath(self, node), platform::RemovalObstacle::mountPoint};
        return;
    }
    const std::int64_t ownBytes = static_cast<std::int64_t>(status.stx_blocks) * 512;
    // Asked of the folder while it is open, so the answer is about this very
    // folder; a uid comparison for the folders of this user's own.
    const platform::RemovalObstacle obstacle =
        platform::removalObstacle(folder.get(), ".", status, node.inKeepingFolder);
    const bool keeping = platform::keepsOthersEntries(status);
    const auto start = [&] {
        listing.totals.allocated = ownBytes;
        if (obstacle != platform::RemovalObstacle::none)
            listing.totals.unremovable = {folderPath(self, node), obstacle};
    };
    start();
    if (!classicOnly_) {
        const int fd = folder.get();
        const bool shared = node.shareFolder(fd, sharedFolderLimit_);
        if (shared) folder.release();
        const bool listed = listBulk(node, self, fd, budget, buffer, listing, keeping);
        if (shared) {
            if (listed) {
                node.releaseFolder();
                return;
            }
            // Nothing was met, so no sub-folder holds it.
            folder = platform::UniqueFd(node.unshareFolder());
        } else if (listed) {
            opener.keep(folderPath(self, node), std::move(folder));
            return;
        }
    }
    listing.clear();
    start();
    listClassic(node, self, std::move(folder), budget, listing, keeping);
}

platform::UniqueFd SummaryWalker::openFolder(Node& node, Worker& self, FolderOpener& opener) {
    if (node.usesParentFolder) {
        platform::UniqueFd folder = FolderOpener::openIn(node.parent->folder, node.name);
        const int error = errno;
        node.releaseParentFolder();
        errno = error;
        return folder;
    }
    return opener.open(folderPath(self, node));
}

// The listing hands over names, types and file numbers of many entries per
// read; only regular files (and entries of unknown type, and in a folder that
// may keep another owner's entries, every entry but folders) need a statx for
// their sizes, link counts, owners and flags. Returns false when the first
// read fails, before anything was counted.
bool SummaryWalker::listBulk(Node& node, Worker& self, int fd, std::int64_t budget, ListingBuffer& buffer,
                             Listing& listing, bool keeping) {
    long filled = buffer.fill(fd);
    if (filled < 0) return false;
    EntryVisitor visitor(*this, node, self, listing, keeping);
    bool first = true;
    while (filled > 0) {
        if (pastDeadline(*node.root)) {
            listing.totals.partial = true;
            return true;
        }
        if (!first) shareWhileListing(self);
        first = false;
        for (const platform::DirectoryEntry entry : buffer.batch()) {
            if (listing.totals.entries >= budget) {
                listing.totals.partial = true;
                return true;
            }
            if (visitor.needsStatus(entry.type())) {
                visitor.visitAt(fd, entry.name());
            } else {
                if (entry.type() == platform::DirectoryEntry::Type::link) visitor.noteLink(fd, entry.name());
                visitor.visit(entry.nameView(), {.type = entry.type(), .inode = entry.inode()});
            }
        }
        filled = buffer.fill(fd);
        if (filled < 0) listing.totals.addIssue("Falha ao listar: " + folderPath(self, node));
    }
    return true;
}

// The careful method: one fstatat per entry, whatever type the listing gives.
void SummaryWalker::listClassic(Node& node, Worker& self, platform::UniqueFd folder, std::int64_t budget,
                                Listing& listing, bool keeping) {
    if (::lseek(folder.get(), 0, SEEK_SET) != 0) {
        listing.totals.addIssue("Sem acesso: " + folderPath(self, node));
        return;
    }
    platform::DirectoryStream stream(std::move(folder));
    EntryVisitor visitor(*this, node, self, listing, keeping);
    std::int64_t met = 0;
    while (const std::optional<platform::DirectoryEntry> entry = stream.next()) {
        ++met;
        if (met % 1024 == 0) shareWhileListing(self);
        if (listing.totals.entries >= budget || (met % 1024 == 0 && pastDeadline(*node.root))) {
            listing.totals.partial = true;
            return;
        }
        visitor.visitAt(stream.fd(), entry->name());
    }
    if (stream.error() != 0) listing.totals.addIssue("Falha ao listar: " + folderPath(self, node));
}

}  // namespace tidvane
