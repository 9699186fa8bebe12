#pragma once

// When what a place holds last changed. Two questions with two answers:
// - what grew (contentWrittenAfter, lastContentWrite): the times a file's
//   content was written, never the folders' own, which moving something in
//   or out of a folder (to the Trash and back, say) sets without touching a
//   byte, so an item our own cleanup or restore moved reads as it did before;
// - whether a place may go (changedRecently, changedAfter): every way
//   content reaches a place (written, unpacked or copied with old times kept,
//   moved in, linked) sets a change time no program can set back, so these
//   read it, of the folders too. An item our own restore put back reads as
//   changed within the hour: it was moved, and is offered unticked.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"

struct stat;

namespace tidvane::platform {

// Whether a file of `path` (the place itself when it is no folder; else any
// entry at any depth below it that is no folder, links as links, never
// leaving the place's device) was written after `since`. A folder that holds
// no such entry answers by its own time. Nothing when the place cannot be
// read, or when `entryLimit` entries were looked at without an answer: the
// caller decides what unknown means. Blocks on the file system for as long as
// the walk takes (it ends at the first newer file); thread-safe.
std::optional<bool> contentWrittenAfter(const std::string& path, Date since, std::int64_t entryLimit = 200'000);

// The latest time a file of `path` was written, read as contentWrittenAfter
// reads them, leaving out the folders (at any depth) whose name `leaveOut`
// accepts. Nothing when the place cannot be read, holds no such file, or has
// more than `entryLimit` entries: the caller decides what unknown means.
std::optional<Date> lastContentWrite(const std::string& path,
                                     const std::function<bool(std::string_view name)>& leaveOut,
                                     std::int64_t entryLimit = 200'000);

// The later of the modification and change times of `path` itself (a link's,
// not its target's): when it was last written, copied or unpacked, whatever
// modification time it was given. Nothing when it cannot be read.
std::optional<Date> lastChangeOf(const std::string& path);

// How long a change holds a place back from a cleanup: it may belong to a
// task still under way.
inline constexpr std::chrono::hours recentChangeWindow{1};

// Whether `path` changed within recentChangeWindow before `now`, or claims a
// later time: by the later of the modification and change times of the place
// and of every entry below it (folders included, links as links, never
// leaving the place's device); where they cannot all be read, by the place's
// own. A place whose times cannot be read has not changed: that is no reason
// to hold it back. The one rule of both the analysis and the check before a
// removal; `now` is the caller's clock (the analysis' injected one), the
// times on disk the system's.
bool changedRecently(const std::string& path, Date now);

// Whether the file whose status this is changed after `since` for a reason
// of its caller's own (a name of it removed by the same cleanup).
using OwnChange = std::function<bool(const struct stat& file)>;

// Whether a file was written or changed after `since`, by its change time:
// every write and every setting of its times moves it to that moment, so
// unpacking or copying with the old times kept (tar, rsync -a, cp -p) sets it
// as well, and no program can set it back. A modification time alone says
// nothing here: it may be given any value. A change time `ownChange` accepts
// does not count. `since` is the system clock's, as the change time is.
bool changedAfter(const struct stat& file, Date since, const OwnChange& ownChange = {});

// Whether a folder's own change time is after `since`: it was moved or
// renamed (rename(2) leaves the times of what it holds as they were), an
// entry was put in or taken out of it, or its mode changed. What it holds
// was not all there, as it is, at `since`.
bool folderChangedAfter(const struct stat& folder, Date since);

// Whether the place (the place itself when it is no folder; else any entry at
// any depth below it, links as links, never leaving the place's device)
// changed after `since`: a file as above, a folder by folderChangedAfter. The
// place's own folder time does not count: what was put in or taken out of it
// is read in its entries, and its replacement by another folder in the
// identity its caller compares. A folder that holds no file answers by its
// modification time. Nothing when the place cannot be read or `entryLimit`
// entries were looked at without an answer. The folder form reads the open
// folder `folderFd` and stays relative to it.
std::optional<bool> changedAfter(const std::string& path, Date since, const OwnChange& ownChange = {},
                                 std::int64_t entryLimit = 200'000);
std::optional<bool> changedAfter(int folderFd, Date since, const OwnChange& ownChange = {},
                                 std::int64_t entryLimit = 200'000);

}  // namespace tidvane::platform
