#pragma once

#include <deque>
#include <string>

#include "platform/file_ops.h"

namespace tidvane {

// Opens the folders of a walk by path, including folders whose path is longer
// than the system takes in one call (PATH_MAX, 4,096 bytes): such a path is
// opened from the nearest folder kept open above it, or failing that from its
// start, fewer than PATH_MAX bytes at a time. A walk that goes deep keeps
// each deep folder it lists, so opening the next one down costs one openat.
//
// Every open resolves the path as one open of the whole path would: links in
// the folders above are followed, the last component is not (O_NOFOLLOW).
// One per thread; it holds a few descriptors, closed with it.
class FolderOpener {
public:
    // The folder at the absolute `path`, opened O_RDONLY | O_DIRECTORY |
    // O_NOFOLLOW | O_CLOEXEC; an invalid descriptor with errno set when it
    // cannot be opened.
    platform::UniqueFd open(const std::string& path);

    // Hands back the descriptor of a folder just listed. Kept only when its
    // path is long, for the folders below it; closed otherwise.
    void keep(const std::string& path, platform::UniqueFd folder);

    // The folder `name` (one component) in the open `folder`, with the flags
    // of open(). It is the folder that opening the whole path would give as
    // long as `folder` was itself opened by its whole path or by name from a
    // folder opened so, none of them following a last link: then no folder
    // on the way was a link when it was opened. Only a folder above renamed
    // or swapped for a link in between tells the two apart, and then the
    // walk stays in the tree it was reading instead of following the link.
    static platform::UniqueFd openIn(int folder, const std::string& name);

private:
    struct Kept {
        std::string path;
        platform::UniqueFd folder;
    };
    std::deque<Kept> kept_;  // the most recent last
};

// The issue text for a folder that could not be opened, naming the cause:
// "Sem acesso: " only when access was refused; "Não foi possível ler: " when
// it is gone or is no folder any more; otherwise "Falha ao abrir: " with the
// system's description after the path.
std::string folderOpenIssue(const std::string& path, int error);

}  // namespace tidvane
