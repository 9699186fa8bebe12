#pragma once

// freedesktop.org desktop entries (<data folder>/applications/<id>.desktop,
// the autostart folder's entries): the keys of their "[Desktop Entry]"
// group and the words of an Exec value. Every reader of such files goes
// through this one; what an entry means (an application to match running
// processes with, an installed app, a startup item) is each caller's own.
//
// Also the rules by which an autostart entry starts at login, and the one way
// to change a key of an entry while keeping every other line as written.
//
// Pure functions of the text they are given, except autostartDecision's TryExec
// look-up (access(2)) and isProgramGone (lstat(2)): all thread-safe.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mounts.h"

namespace tidvane::platform {

// The "[Desktop Entry]" group of one file, its values with the format's
// escapes (\s, \n, \t, \r, \\) undone. Other groups (actions) are ignored,
// and the first value of a key counts; later repeats are ignored. Other files
// of the same key-file format (a Flatpak deployment's "metadata") are read
// with the name of their group.
class DesktopEntryKeys {
public:
    static DesktopEntryKeys parse(std::string_view content, std::string_view group = "Desktop Entry");

    std::optional<std::string> value(std::string_view key) const;
    // The Portuguese value (key[pt_BR], then key[pt]) when there is one, else the plain one.
    std::optional<std::string> localized(std::string_view key) const;
    // True only for the format's own "true".
    bool isTrue(std::string_view key) const;
    // True when the group was missing or held no key.
    bool empty() const { return keys_.empty(); }

    // The same keys with the same values: two files that say the same.
    bool operator==(const DesktopEntryKeys&) const = default;

private:
    std::map<std::string, std::string, std::less<>> keys_;
};

// The words of an Exec value: double-quoted words may hold blanks, and inside
// them a backslash keeps the next character as it is. Field codes (%U, %f…)
// stay words of their own.
std::vector<std::string> execWords(std::string_view exec);

// The first word of an Exec value, after its quoting and escapes, skipping a
// leading "env" and its variable assignments. Empty when there is none.
std::string execProgram(std::string_view exec);

// The desktop file id of a file name: "org.example.App.desktop" gives
// "org.example.App"; nothing for a name without that ending.
std::optional<std::string> desktopFileIdentifier(std::string_view fileName);

// What decides whether an autostart entry starts in this session.
struct AutostartSession {
    // $XDG_CURRENT_DESKTOP split at ":" (e.g. {"ubuntu", "GNOME"}); empty when unknown.
    std::vector<std::string> currentDesktops;
    // The folders of $PATH, where a TryExec without a "/" is looked for.
    std::vector<std::string> programFolders;

    // From the environment as it is now.
    static AutostartSession current();
};

// What the session makes of an autostart entry at login, read as systemd's
// autostart generator reads it on a systemd session, in this order:
// - switchedOff: deleted (Hidden true, or a value that is no boolean, which
//   the generator takes as hidden) or switched off (X-GNOME-Autostart-enabled
//   false); booleans as systemd's: 1/yes/y/true/t/on, 0/no/n/false/f/off, in
//   any case;
// - invalid: not Type=Application, or no Exec: it never starts as written;
// - notThisSession: meant for other desktops (OnlyShowIn lists none of the
//   current ones, or NotShowIn lists one), or its TryExec names no executable;
// - starts otherwise.
enum class AutostartDecision { starts, switchedOff, invalid, notThisSession };
AutostartDecision autostartDecision(const DesktopEntryKeys& entry, const AutostartSession& session);

// Whether the desktop starts this autostart entry at login (autostartDecision says starts).
bool startsAtLogin(const DesktopEntryKeys& entry, const AutostartSession& session);

// Where the bare program name of an Exec line is looked for: the folders of
// the session's $PATH (`sessionPath`), then ~/.local/bin and ~/bin of `home`,
// where the desktop's own login shell puts them.
std::vector<std::string> programSearchFolders(const std::vector<std::string>& sessionPath,
                                              const std::string& home);

// Whether the program of an Exec line (as execProgram gives it) is found
// nowhere: an absolute path where nothing is (ENOENT), or a bare name that is
// in none of `searchFolders`. A program, or a search folder, on a volume that
// is not mounted now (below /media, /run/media or /mnt where no volume is
// mounted, or behind an automount that is not) is not gone: the volume comes
// back. Without a mount table (`mounts` null) nothing is called gone, nor is
// an empty program or a relative path. Links are not followed.
bool isProgramGone(std::string_view program, const std::vector<std::string>& searchFolders,
                   const std::vector<MountEntry>* mounts);

// `content` with the lines of `key` in the "[Desktop Entry]" group replaced
// by one line "key=value" (where its first line was), or added at the end of
// the group (the group is added at the end when missing); with no `value`,
// those lines removed. Every other line, comment and group stays as written.
// `value` is written as given: the caller passes one that needs no escape
// (such as "true").
std::string withDesktopEntryKey(std::string_view content, std::string_view key,
                                std::optional<std::string_view> value);

// A desktop entry file as it was read.
struct DesktopEntryFile {
    std::string path{};
    std::string identifier{};  // the desktop file id
    DesktopEntryKeys keys{};
    // The Exec line's program as written, standardized when absolute; empty without Exec.
    std::string program{};
};

// The Exec line's program as written, standardized when absolute; empty without Exec.
std::string entryProgram(const DesktopEntryKeys& keys);

// The desktop entries directly inside `folder`, in name order. Unreadable
// files and names without ".desktop" are skipped. Blocks on the disk.
std::vector<DesktopEntryFile> readDesktopEntries(const std::string& folder);

}  // namespace tidvane::platform
