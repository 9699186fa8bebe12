/*
 * Keeps a place's multiply-named files in a shared immutable list, and adds up what removing
 * several places at once would free by merging their lists per device and inode.
 */
#include "model/linked_files.h"

#include <algorithm>
#include <unordered_map>

#include "platform/file_ops.h"

namespace tidvane {

// An empty list is stored as null, so it equals a default-constructed one at the first test below.
LinkedFiles::LinkedFiles(std::vector<LinkedFile> files)
    : files_(files.empty() ? nullptr : std::make_shared<const std::vector<LinkedFile>>(std::move(files))) {}

std::span<const LinkedFile> LinkedFiles::files() const {
    return files_ ? std::span<const LinkedFile>(*files_) : std::span<const LinkedFile>();
}

bool LinkedFiles::operator==(const LinkedFiles& other) const {
    if (files_ == other.files_) return true;
    const auto mine = files();
    const auto theirs = other.files();
    // Compared in order: the same files in another sequence are not equal.
    return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end());
}

std::int64_t freedOnlyTogether(std::span<const LinkedFiles* const> places) {
    struct Names {
        std::int64_t allocated = 0;
        std::uint32_t linkCount = 0;
        std::uint32_t names = 0;
    };
    std::unordered_map<platform::DeviceInode, Names, platform::DeviceInodeHash> seen;
    for (const LinkedFiles* place : places) {
        if (place == nullptr) continue;
        for (const LinkedFile& file : place->files()) {
            Names& names = seen[{file.device, file.inode}];
            names.allocated = file.allocated;
            // If the places saw different link counts, the higher one demands more names before
            // the file counts as freed.
            names.linkCount = std::max(names.linkCount, file.linkCount);
            names.names += file.namesHere;
        }
    }
    // With 3 links, places holding 1 and 2 names free the file's bytes once; the place holding 2
    // alone adds nothing.
    std::int64_t freed = 0;
    for (const auto& [key, names] : seen) {
        // Each place alone left it on disk; together they may hold every name.
        if (names.names >= names.linkCount) freed += names.allocated;
    }
    return freed;
}

}  // namespace tidvane
