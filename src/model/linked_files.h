#pragma once

// Files with several names (hard links), as a measured place holds some of
// them: removing the place alone leaves such a file on disk while a name of it
// stays elsewhere, but removing it together with the places that hold its
// other names frees it. A pnpm store and the node_modules linked to it are
// the common case.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tidvane {

// One regular file of a place that has names outside it.
struct LinkedFile {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t allocated = 0;   // its bytes on disk
    std::uint32_t linkCount = 0;  // its names when it was measured
    std::uint32_t namesHere = 0;  // how many of them the place holds

    bool operator==(const LinkedFile&) const = default;
};

// The files of one place with names outside it. A node_modules may have tens
// of thousands, so copies of a measurement share one list; equal when the
// lists hold the same files.
class LinkedFiles {
public:
    LinkedFiles() = default;
    explicit LinkedFiles(std::vector<LinkedFile> files);

    std::span<const LinkedFile> files() const;
    bool empty() const { return !files_ || files_->empty(); }

    bool operator==(const LinkedFiles& other) const;

private:
    std::shared_ptr<const std::vector<LinkedFile>> files_;
};

// What removing several places together frees beyond what each frees alone:
// the bytes of every file whose names all lie in them, once. The places must
// not lie inside one another (a place holds its inner places' names already).
std::int64_t freedOnlyTogether(std::span<const LinkedFiles* const> places);

}  // namespace tidvane
