/*
 * Turns the text of desktop entries into keys, and those keys into decisions: which program an
 * entry runs, whether it starts in this session, whether its program is gone. Parsing fills a
 * sorted map once; the later steps only query it, with Exec values split into words first and the
 * program picked from those words. Changing a key works on the original text instead of the map,
 * since the map has lost comments, order and other groups. Environment and mount table come in as
 * arguments, so the decisions themselves depend on no state kept here.
 */
#include "platform/desktop/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/desktop/desktop_files.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

constexpr std::string_view desktopSuffix = ".desktop";
constexpr std::string_view mainGroup = "[Desktop Entry]";

// The escapes of a desktop entry's string values.
std::string decodeValue(std::string_view value) {
    std::string decoded;
    decoded.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            decoded += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                decoded += ' ';
                break;
            case 'n':
                decoded += '\n';
                break;
            case 't':
                decoded += '\t';
                break;
            case 'r':
                decoded += '\r';
                break;
            case '\\':
                decoded += '\\';
                break;
            default:  // not an escape of this format: left for the Exec quoting
                decoded += '\\';
                decoded += value[i];
                break;
        }
    }
    return decoded;
}

// The result is a view into the given text, so it must not outlive it.
std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// The key of a "key=value" line, trimmed; nothing for any other line.
std::optional<std::string_view> keyOf(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trimmed(line.substr(0, equals));
}

// Empty pieces are dropped: ":a::b" split at ':' gives "a" and "b". Without another separator, end
// is npos and substr takes all that is left.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const auto end = text.find(separator);
        if (end != 0) pieces.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pieces;
}

// A list value ("GNOME;KDE;"): its items, the empty ones left out.
std::vector<std::string> listValue(const std::optional<std::string>& value) {
    return value ? splitAt(*value, ';') : std::vector<std::string>{};
}

// access follows links, so a link to an executable counts here, unlike in isProgramGone, which
// looks at the link itself.
bool isExecutableFile(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool programExists(const std::string& program, const std::vector<std::string>& folders) {
    if (program.empty()) return false;
    // A name with a slash is not looked up in the folders, and a relative one such as "bin/tool"
    // counts as missing, because its meaning depends on the working folder.
    if (program.find('/') != std::string::npos) return program.front() == '/' && isExecutableFile(program);
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        return !folder.empty() && folder.front() == '/' && isExecutableFile(appendPath(folder, program));
    });
}

}  // namespace

std::vector<std::string> programSearchFolders(const std::vector<std::string>& sessionPath,
                                              const std::string& home) {
    std::vector<std::string> folders = sessionPath;
    for (const char* folder : {".local/bin", "bin"}) folders.push_back(appendPath(home, folder));
    return folders;
}

// Leans towards false: a program is gone only when every place it could be was checked and each
// one answered that nothing is there. Any doubt about a single place settles it as not gone.
bool isProgramGone(std::string_view program, const std::vector<std::string>& searchFolders,
                   const std::vector<MountEntry>* mounts) {
    if (!mounts || program.empty()) return false;
    const auto missing = [&](const std::string& path) {
        // Must come before lstat, which would also report ENOENT for a path on a volume that is
        // merely unplugged.
        if (isOnVolumeNotMounted(path, *mounts)) return false;
        struct stat status {};
        // Only ENOENT proves absence. Another error, such as a folder that may not be searched,
        // leaves the question open. A dangling link still counts as present, since lstat does not
        // follow it.
        return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
    };
    if (program.find('/') != std::string_view::npos) {
        return program.front() == '/' && missing(standardizePath(program));
    }
    // Nowhere to look is no proof of absence.
    if (searchFolders.empty()) return false;
    // all_of is true for an empty list, which is why that case has to be answered above.
    return std::all_of(searchFolders.begin(), searchFolders.end(), [&](const std::string& folder) {
        // A folder of $PATH that is not absolute depends on where the desktop starts it.
        if (folder.empty() || folder.front() != '/') return false;
        return missing(standardizePath(appendPath(folder, std::string(program))));
    });
}

// A single pass with one flag, set anew at each group header. Localized keys are stored under
// their full spelling, such as "Name[pt_BR]", which is what localized looks up.
DesktopEntryKeys DesktopEntryKeys::parse(std::string_view content, std::string_view group) {
    DesktopEntryKeys entry;
    bool inMainGroup = false;
    forEachLine(content, [&](std::string_view line) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') return;
        if (line.front() == '[') {
            // The two extra characters are the brackets: "Desktop Entry" has 13, so its header
            // must have exactly 15. Blanks inside the brackets make it another group.
            inMainGroup = line.size() == group.size() + 2 && line.back() == ']' && line.substr(1, group.size()) == group;
            return;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) return;
        // emplace leaves an existing key alone, which makes the first value count. The value is
        // trimmed before its escapes are undone, so a leading "\s" survives as a real blank.
        entry.keys_.emplace(std::string(trimmed(line.substr(0, equals))),
                            decodeValue(trimmed(line.substr(equals + 1))));
    });
    return entry;
}

std::optional<std::string> DesktopEntryKeys::value(std::string_view key) const {
    // The map's transparent comparison allows the look-up by view without building a string.
    const auto found = keys_.find(key);
    if (found == keys_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> DesktopEntryKeys::localized(std::string_view key) const {
    for (const char* locale : {"[pt_BR]", "[pt]"}) {
        // A translation that is present but empty is returned too; callers that need text check
        // for that themselves.
        if (auto text = value(std::string(key) + locale)) return text;
    }
    return value(key);
}

// A missing key compares unequal to "true", so it is false without a separate test.
bool DesktopEntryKeys::isTrue(std::string_view key) const { return value(key) == "true"; }

// Quotes are special only at the start of a word. '"/opt/My App/run" %U' gives "/opt/My App/run"
// and "%U", while a quote in the middle of an unquoted word is kept as a character.
std::vector<std::string> execWords(std::string_view exec) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
        if (i == exec.size()) break;
        std::string word;
        if (exec[i] == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                word += exec[i];
            }
            // With no closing quote this steps one past the end, which the outer loop's condition
            // handles: the word is then the rest of the text.
            ++i;  // the closing quote
        } else {
            for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) word += exec[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// For "/usr/bin/env -u LANG A=1 app %U" the loop skips "-u" with its value, then the assignment,
// and stops at "app". The result is one of the words of execWords unchanged, which
// flatpakAppStarted relies on to find it again.
std::string execProgram(std::string_view exec) {
    const auto words = execWords(exec);
    auto word = words.begin();
    if (word != words.end() && lastPathComponent(*word) == "env") {
        // "env [-u NAME]... [-i] [NAME=VALUE]... program"
        for (++word; word != words.end(); ++word) {
            // The name after -u looks like a program, so it has to be skipped together with the
            // option.
            if ((*word == "-u" || *word == "--unset") && word + 1 != words.end()) {
                ++word;
            } else if (word->find('=') == std::string::npos && !word->starts_with('-')) {
                break;
            }
        }
    }
    return word == words.end() ? std::string{} : *word;
}

std::optional<std::string> desktopFileIdentifier(std::string_view fileName) {
    // The "<=" also refuses a file called just ".desktop", whose identifier would be empty.
    if (fileName.size() <= desktopSuffix.size() || !fileName.ends_with(desktopSuffix)) return std::nullopt;
    return std::string(fileName.substr(0, fileName.size() - desktopSuffix.size()));
}


AutostartSession AutostartSession::current() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    const char* path = std::getenv("PATH");
    // An unset variable is read as empty text and gives an empty list.
    return {.currentDesktops = splitAt(desktops ? desktops : "", ':'),
            .programFolders = splitAt(path ? path : "", ':')};
}

namespace {

// A boolean as systemd reads one; nothing when the text is none.
std::optional<bool> systemdBoolean(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view yes : {"1", "yes", "y", "true", "t", "on"}) {
        if (lower == yes) return true;
    }
    for (const std::string_view no : {"0", "no", "n", "false", "f", "off"}) {
        if (lower == no) return false;
    }
    return std::nullopt;
}

}  // namespace

// The order of the tests is part of the result: a hidden entry without Exec is switchedOff, not
// invalid.
AutostartDecision autostartDecision(const DesktopEntryKeys& entry, const AutostartSession& session) {
    if (const auto hidden = entry.value("Hidden"); hidden && systemdBoolean(*hidden).value_or(true)) {
        return AutostartDecision::switchedOff;
    }
    // Unlike with Hidden, text that is no boolean changes nothing here, because an empty optional
    // is not equal to false.
    if (const auto enabled = entry.value("X-GNOME-Autostart-enabled");
        enabled && systemdBoolean(*enabled) == false) {
        return AutostartDecision::switchedOff;
    }
    if (entry.value("Type") != "Application" || execWords(entry.value("Exec").value_or("")).empty()) {
        return AutostartDecision::invalid;
    }
    const auto current = [&](const std::string& desktop) {
        return std::find(session.currentDesktops.begin(), session.currentDesktops.end(), desktop) !=
               session.currentDesktops.end();
    };
    // An entry for named desktops only does not start where the desktop is unknown.
    if (const auto only = entry.value("OnlyShowIn")) {
        // An OnlyShowIn without items matches no desktop, so such an entry does not start either.
        const auto desktops = listValue(only);
        if (std::none_of(desktops.begin(), desktops.end(), current)) return AutostartDecision::notThisSession;
    }
    const auto excluded = listValue(entry.value("NotShowIn"));
    if (std::any_of(excluded.begin(), excluded.end(), current)) return AutostartDecision::notThisSession;
    const auto tryExec = entry.value("TryExec");
    // An empty TryExec counts as a program that does not exist.
    if (tryExec && !programExists(*tryExec, session.programFolders)) return AutostartDecision::notThisSession;
    return AutostartDecision::starts;
}

bool startsAtLogin(const DesktopEntryKeys& entry, const AutostartSession& session) {
    return autostartDecision(entry, session) == AutostartDecision::starts;
}

// Copies the text line by line and swaps, drops or adds the key on the way. Setting Hidden in
// "[Desktop Entry]", "Name=A", blank, "[Other]" puts the new line right after "Name=A" and leaves
// the blank line before "[Other]".
std::string withDesktopEntryKey(std::string_view content, std::string_view key,
                                std::optional<std::string_view> value) {
    // Empty means removal; inserting or appending it below then changes nothing.
    const std::string keyLine = value ? std::string(key) + "=" + std::string(*value) + "\n" : std::string();
    std::string result;
    result.reserve(content.size() + keyLine.size());
    bool inMainGroup = false;
    bool sawMainGroup = false;
    bool written = false;
    // Just after the main group's last line that is not blank: a key the group
    // lacks goes there, so that blank lines before the next group stay after it.
    std::size_t groupEnd = 0;
    forEachLine(content, [&](std::string_view line) {
        const std::string_view bare = trimmed(line);
        if (bare.starts_with('[')) {
            if (inMainGroup && !written) result.insert(groupEnd, keyLine);
            // Once the main group has ended the key counts as settled, so a second group of the
            // same name gets no second line and loses any repeat of the key.
            written |= inMainGroup;
            inMainGroup = bare == mainGroup;
            sawMainGroup |= inMainGroup;
        } else if (inMainGroup && !bare.starts_with('#') && keyOf(bare) == key) {
            // The first line of the key takes the new value; any repeat goes.
            if (!written) result += keyLine;
            written = true;
            groupEnd = result.size();
            return;
        }
        result.append(line).append("\n");
        // The header line counts as well, so a group without keys takes the new one directly below
        // its header.
        if (inMainGroup && !bare.empty()) groupEnd = result.size();
    });
    // Past this point the key is still to be added: the main group was the last one, or there was
    // none.
    if (written || keyLine.empty()) return result;
    if (!sawMainGroup) {
        if (!result.empty() && !result.ends_with("\n\n")) result += "\n";
        result.append(mainGroup).append("\n");
        groupEnd = result.size();
    }
    result.insert(groupEnd, keyLine);
    return result;
}

std::string entryProgram(const DesktopEntryKeys& keys) {
    const auto exec = keys.value("Exec");
    if (!exec) return {};
    std::string program = execProgram(*exec);
    // A bare name stays as written, because it still has to be looked for in the search folders.
    return program.starts_with('/') ? standardizePath(program) : program;
}

std::vector<DesktopEntryFile> readDesktopEntries(const std::string& folder) {
    std::vector<DesktopEntryFile> entries;
    for (const auto& name : desktop_files::sortedVisibleNames(folder)) {
        auto identifier = desktopFileIdentifier(name);
        if (!identifier) continue;
        const std::string path = appendPath(folder, name);
        const auto content = desktop_files::readText(path);
        if (!content) continue;
        auto keys = DesktopEntryKeys::parse(*content);
        // Has to run before the keys are moved into the entry below.
        std::string program = entryProgram(keys);
        entries.push_back({.path = path,
                           .identifier = std::move(*identifier),
                           .keys = std::move(keys),
                           .program = std::move(program)});
    }
    return entries;
}

}  // namespace tidvane::platform
