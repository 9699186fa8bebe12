#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/date.h"
#include "platform/file_ops.h"

namespace tidvane::platform {

// A refusal or failure of a Trash operation, with a Portuguese text for the user.
class TrashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What arrived in the Trash was not the object the caller had checked (another
// one was swapped in under its name); it has been moved back where it was.
class TrashItemReplaced : public TrashError {
public:
    using TrashError::TrashError;
};

// A deletion from the Trash stopped at an entry it could not delete; what
// came before it in the item may be gone already, and the rest stays under the
// item's name.
class TrashRemovalStopped : public TrashError {
public:
    TrashRemovalStopped(const std::string& text, std::string stoppedAt, std::string reason)
        : TrashError(text), stoppedAt_(std::move(stoppedAt)), reason_(std::move(reason)) {}

    // The full path of the entry that resisted, and why, in the system's words.
    const std::string& stoppedAt() const { return stoppedAt_; }
    const std::string& reason() const { return reason_; }

private:
    std::string stoppedAt_;
    std::string reason_;
};

// A restore met a link or a file on the way to its destination; nothing moved.
class TrashDestinationBlocked : public TrashError {
public:
    using TrashError::TrashError;
};

// The user's Trash after the freedesktop.org Trash specification: the home
// trash ($XDG_DATA_HOME/Trash, "files/" and "info/<name>.trashinfo"). Items on
// another file system go to "$topdir/.Trash-$uid" when that can be made safely;
// otherwise trashing refuses with a TrashError. Nothing is ever copied and then
// deleted.
class Trash {
public:
    struct Item {
        std::string trashedPath;   // inside a files/ folder
        std::string originalPath;  // from the info file ("" when it has none)
        std::optional<Date> deletionDate;
        bool isDirectory = false;
        std::optional<FileIdentity> identity;  // of the entry as listed (a link as the link)
    };

    Trash();  // the home trash of this user
    explicit Trash(std::string homeTrashRoot);
    // With the top folders of the other volumes whose trashes belong to this
    // one, instead of the mount points of the mount table (for tests).
    Trash(std::string homeTrashRoot, std::vector<std::string> volumeTopdirs);

    const std::string& root() const { return root_; }
    std::string filesFolder() const;  // root()/files: "the user's Trash"
    std::string infoFolder() const;

    // Moves the item into the Trash (info file written first, then rename);
    // returns where it went.
    std::string trashItem(const std::string& path) const;
    // The same for `name` inside the open folder `folderFd`, whose path (with
    // no link in it) is `folderPath`: the item is renamed relative to that
    // descriptor, so a link swapped into its path afterwards cannot redirect it.
    // With `expected`, the object that arrives in the Trash must be that one;
    // anything else is moved back and TrashItemReplaced is thrown.
    std::string trashItemAt(int folderFd, const std::string& folderPath, const std::string& name,
                            const std::optional<DeviceInode>& expected = std::nullopt) const;
    // The items of the home trash.
    std::vector<Item> list() const;
    // The items of the home trash, then those of "$topdir/.Trash-$uid" and
    // "$topdir/.Trash/$uid" of every other volume, each in ascending path order.
    // Every folder below a volume's top is opened without following links.
    // An unreadable volume trash is skipped and named in `unreadable`; one that
    // the freedesktop.org rules do not let count as this user's (".Trash" not a
    // real folder with the sticky bit, the user's folder in it or
    // ".Trash-$uid" not a real folder owned by the user) is named in `skipped`.
    struct Listing {
        std::vector<Item> items;
        std::vector<std::string> unreadable;
        std::vector<std::string> skipped;
    };
    Listing listAll() const;
    // Whether `trashedPath` is a direct child of one of this Trash's files/ folders.
    bool holds(const std::string& trashedPath) const;
    // Moves a trashed item back to `destination` (its original path when
    // absent) without ever replacing an existing file; removes its info file.
    // The destination's folders are opened (and the missing ones made, as the
    // umask gives) one at a time without following links, and the entry is
    // moved relative to them: a link met on the way throws
    // TrashDestinationBlocked. With `expected`, only while the entry is still
    // that object; with `onlyToRecordedPlace`, only while its info file still
    // names `destination`. Otherwise TrashItemReplaced, and nothing moves.
    std::string restore(const std::string& trashedPath,
                        const std::optional<std::string>& destination = std::nullopt,
                        const std::optional<FileIdentity>& expected = std::nullopt,
                        bool onlyToRecordedPlace = false) const;
    // Deletes a trashed item (a whole tree, never following links) and its
    // info file. The path must be a direct child of a files/ folder.
    // With `expected`, only while the entry is still that object: another one
    // put under its name is left alone and TrashItemReplaced is thrown.
    // `tally` (may be null) counts what went. A deletion that stops at an
    // entry throws TrashRemovalStopped.
    void removeItem(const std::string& trashedPath, const std::optional<FileIdentity>& expected = std::nullopt,
                    RemovalTally* tally = nullptr) const;

private:
    // The other volumes' top folders: the given ones, or the mount points.
    std::vector<std::string> volumeTopdirs() const;

    std::string root_;
    std::optional<std::vector<std::string>> volumeTopdirs_;
};

}  // namespace tidvane::platform
