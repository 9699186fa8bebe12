#pragma once

// freedesktop.org desktop entries (<data folder>/applications/<id>.desktop,
// the autostart folder's entries): the keys of their "[Desktop Entry]"
// group and the words of an Exec value. Every reader of such files goes
// through this one; what an entry means (an application to match running
// processes with, an installed app, a startup item) is each caller's own.
//
// Pure functions of the text they are given: thread-safe, no disk access.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace tidvane::platform
