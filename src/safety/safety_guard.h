#pragma once

// The rules that decide whether a path may be removed at all, whatever its
// size, age or state of use, and the lists of protected places other parts read.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"
#include "platform/file_url.h"
#include "safety/safety_violation_error.h"

namespace tidvane::ProjectArtifactRemoval {
class GitAnswers;
}

namespace tidvane::SafetyGuard {

// The app's own files. `path` (the install prefix, or the build tree when the
// app runs from one) is never removed itself; `folders` are never removed nor
// anything in them.
struct OwnBundle {
    std::string path;
    std::vector<std::string> folders;
    bool operator==(const OwnBundle&) const = default;
};

// What the gate reads of the running system. A field left empty means the
// real system's: the user's home folder (homeDirectory()), this program's
// own bundle (ownBundle()) and the private temporary root whose contents the
// gate lets go of (platform::privateTemporaryRoot()).
struct Context {
    std::optional<std::string> home{};
    std::optional<OwnBundle> bundle{};
    std::optional<std::string> temporaryRoot{};
    // What git answered about artifact folders asked together beforehand
    // (ProjectArtifactRemoval::GitAnswers::ask), taken instead of asking about
    // each one as it is judged. Nothing: git is asked then.
    const ProjectArtifactRemoval::GitAnswers* gitAnswers = nullptr;
    // The clock of the stores' rules (a download, a Jupyter runtime file
    // changed within the hour): platform::now().
    std::function<platform::Date()> now{};
    // What the same removal takes before this path (a model revision's
    // snapshot before its files): the stores' rules count it gone.
    std::vector<std::string> leaving{};
    // Links outside the stores that the analysis saw pointing into them
    // (a model copied as links into the hub's blobs): read again, each one
    // that still reaches a piece keeps it. Nothing when no walk of the whole
    // home noted them: then no piece such a link might need goes.
    std::optional<std::vector<std::string>> outsideLinks{};
    // The root whose proc/ the stores' rules read the running processes from
    // (conda installing into its cache, a Jupyter kernel): "/".
    std::optional<std::string> systemRoot{};
};

// The user's home folder, standardized; fixed at first use for the life of the
// process. Throws platform::PlatformError when the system knows no home folder.
std::string homeDirectory();
// The home folder `context` names, standardized; homeDirectory() when it names none.
std::string homeDirectory(const Context& context);

// The credential names (lower case). Also sent to the read worker as the
// sensitive names. Names beginning ".env." count as well.
const std::set<std::string>& protectedFileNames();
// Cache folders that belong to the system; other scans leave them out.
const std::set<std::string>& protectedCacheIdentifiers();
// The protected places inside the home folder, built anew on every call: the
// fixed ones (the applications' places of SensitivePlaces among them), then
// the desktop's personal folders as user-dirs.dirs names them, or by their
// English names when it names none. Documents and Desktop are kept with what
// they hold; of the other personal folders (Pictures, Music, Videos,
// Downloads, Templates, Public) only the folder and what holds it.
std::vector<std::string> protectedUserPaths(const Context& context = {});
// The app's own folders, standardized: its data folder (Application Support)
// and its folder of ~/.cache that holds the fallback private temporary root,
// where the environment puts them and where they lie by default under `home`.
// Never removed, nor what they hold or what holds them, except the contents of
// the private temporary root; never offered by a catalog. Reads no disk.
std::vector<std::string> ownDataFolders(const std::string& home);

// Refusal texts of the gate's own rules (thrown as unsafeRemoval, the path after them).
inline constexpr std::string_view ambiguousPathText =
    "Caminho ambíguo (com \".\" ou \"..\", ou que leva a outro lugar), não será removido: ";
inline constexpr std::string_view trashContentsText =
    "A Lixeira e o que está nela só são apagados ao esvaziar a Lixeira: ";
inline constexpr std::string_view mountUnverifiedText =
    "Não foi possível verificar o volume montado neste caminho; não será removido: ";

// Returns when `path` may be removed; throws SafetyViolationError otherwise.
// Reads the file system and may run git up to three times (none for a folder
// the context's gitAnswers answer). Safe to call from
// several threads at once.
void validateCanMoveToTrash(const std::string& path, const Context& context = {});
// The same as one step of a check pass: the links of the item and of the
// protected places are read through `pass`, so the pass's later steps (where
// the removal will act) see the very readings the gate judged, and nothing on
// the way is read twice. A check meant to see what changed since (the gate
// after the removal's checks) takes a pass of its own.
void validateCanMoveToTrash(const std::string& path, const Context& context, platform::PathResolver& pass);

// validateCanMoveToTrash for an item that a removal of its own has recognised
// inside `place`, one of protectedUserPaths() (a virtual device inside
// ~/.android/avd): every rule applies, except that `place` does not refuse
// what lies strictly inside it. The place itself, anything holding it and
// every other protected place still refuse; a `place` that is not one of
// the protected paths exempts nothing.
void validateCanRemoveInside(const std::string& path, const std::string& place, const Context& context = {});

// Whether the app may read places the system keeps behind a privacy
// permission. Linux has no such permission: always true. Callers that must
// see the other answer take a probe of their own (the services' context).
bool hasFullDiskAccess();

// What the running executable belongs to: an install prefix ("<prefix>/bin/x"
// beside "<prefix>/libexec/tidvane"), else the build tree (the nearest folder
// above holding CMakeCache.txt), else the executable's own folder.
OwnBundle detectOwnBundle(const std::string& executablePath);
// detectOwnBundle of this process's executable, fixed at first use.
OwnBundle ownBundle();

}  // namespace tidvane::SafetyGuard
