/*
 * Reads systemd unit files and names directly from disk or from text, without asking the service
 * manager. A unit name leads through findUnitFile to a file, whose content parseServiceUnitFile
 * reduces to a few facts; serviceStartedBy then uses them to get from a timer, socket or path unit
 * to its service. Programs are kept as written, so specifiers such as %h stay until
 * expandUnitSpecifiers replaces them with values of the user's or the machine's manager. The
 * functions share no state, and a folder that cannot be read counts as empty.
 */
#include "platform/desktop/systemd_units.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include "platform/directory_reader.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

constexpr std::string_view serviceSuffix = ".service";

// The name must be longer than the suffix, so a bare ".service" does not match.
bool endsWithAny(std::string_view name, std::span<const std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        return name.size() > suffix.size() && name.ends_with(suffix);
    });
}

// The escaping of unit names undone: "\xNN" is that byte and, for a path, "-" is "/".
std::string unescapedUnitPart(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-') {
            plain += '/';
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            // Decodes two hex digits: in "a\x2db" the digits "2d" give 45, a '-'. Being appended
            // directly, it stays a '-' and is not turned into '/' as an unescaped one is. stoi
            // cannot throw here, as both characters were checked to be hex digits.
            plain += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            // With the loop's own step this passes all four characters of the escape.
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// Returns a view into `text`, so the result lives no longer than the text it was given. Text of
// blanks alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A character with no meaning of its own here stands for itself, which is how an escaped quote,
// blank or backslash reaches the word.
char escaped(char c) {
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        default:
            return c;
    }
}

// The logical lines of a unit file: continuations joined with a blank.
std::vector<std::string> logicalLines(std::string_view content) {
    // Lines gather in `pending` until one does not end in a backslash. "ExecStart=/usr/bin/app \"
    // followed by "--quiet" becomes one line, with the backslash replaced by a blank. Comments
    // outside a continued value are passed on, and the parser drops them.
    std::vector<std::string> lines;
    std::string pending;
    bool continuing = false;
    forEachLine(content, [&](std::string_view raw) {
        const std::string_view line = trimmed(raw);
        // A comment inside a continued value is left out, the value goes on.
        if (continuing && (line.starts_with('#') || line.starts_with(';'))) return;
        if (line.ends_with('\\')) {
            pending.append(line.substr(0, line.size() - 1)).append(" ");
            continuing = true;
            return;
        }
        pending.append(line);
        lines.push_back(std::move(pending));
        // A moved-from string has no guaranteed content, so it is cleared before the next line is
        // appended.
        pending.clear();
        continuing = false;
    });
    // Content that ends in a continued line still yields what was gathered so far.
    if (!pending.empty()) lines.push_back(std::move(pending));
    return lines;
}

// stat follows links, so a link to a regular file counts and a dangling one does not.
bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The types of unit systemd knows, as the suffix of a name.
constexpr std::string_view unitTypes[] = {"service", "socket", "target", "device", "mount", "automount",
                                          "swap",    "timer",  "path",   "slice",  "scope"};

}  // namespace

// Splits at blanks outside quotes. Quotes are dropped and do not end a word, so "/opt/My App/run"
// in quotes followed by -v gives two words, and a"b c"d gives the single word ab cd. An empty pair
// of quotes gives an empty word, and a quote never closed runs to the end of the text.
std::vector<std::string> unitCommandWords(std::string_view command) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && isBlank(command[i])) ++i;
        if (i == command.size()) break;
        std::string word;
        char quote = 0;
        for (; i < command.size(); ++i) {
            const char c = command[i];
            // Tested before the quotes, so an escaped quote neither opens nor closes anything,
            // within either kind of quotes. A backslash at the very end has nothing to escape and
            // is kept as it is.
            if (c == '\\' && i + 1 < command.size()) {
                word += escaped(command[++i]);
            } else if (quote != 0 && c == quote) {
                quote = 0;
            } else if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote == 0 && isBlank(c)) {
                break;
            } else {
                word += c;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Goes through the logical lines once, remembering the current section, because the same key means
// different things or nothing in another one. Lines without '=' and unknown keys are passed over,
// so damaged content gives a unit with fewer facts, not an error. Where a single value is kept,
// such as Restart, the last line wins; of ExecStart it is the first command.
ServiceUnitFile parseServiceUnitFile(std::string_view content) {
    ServiceUnitFile unit;
    std::string section;
    std::optional<std::string> firstCommand;
    for (const std::string& line : logicalLines(content)) {
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Key and value are views into `line`, so whatever outlives this turn of the loop is
        // copied into a string.
        const std::string_view key = trimmed(std::string_view(line).substr(0, equals));
        const std::string_view value = trimmed(std::string_view(line).substr(equals + 1));
        if (section == "[Service]" && key == "ExecStart") {
            // Each ExecStart adds a command; an empty one clears the list.
            if (value.empty()) {
                // Lets the next command become the first: ExecStart=/bin/a, an empty ExecStart=,
                // then ExecStart=/bin/b gives /bin/b.
                firstCommand.reset();
            } else if (!firstCommand) {
                firstCommand = std::string(value);
            }
        } else if (section == "[Service]" && key == "Restart") {
            unit.restart = std::string(value);
        } else if (((section == "[Timer]" || section == "[Path]") && key == "Unit") ||
                   (section == "[Socket]" && key == "Service")) {
            if (value.empty()) {
                // An empty value takes back an earlier one, and serviceStartedBy falls back to the
                // unit's own name.
                unit.startsUnit.reset();
            } else {
                unit.startsUnit = std::string(value);
            }
        } else if (section == "[Socket]" && key == "Accept") {
            unit.acceptsEachConnection = value == "yes" || value == "true" || value == "on" || value == "1";
        } else if (section == "[Install]" && (key == "WantedBy" || key == "RequiredBy") && !value.empty()) {
            unit.canBeEnabled = true;
        }
    }
    // Done after the loop, since a later empty ExecStart can still discard the command.
    if (firstCommand) {
        std::string_view command = *firstCommand;
        // The prefixes say how the command runs, not what it runs.
        while (!command.empty() && std::string_view("-@+!:").find(command.front()) != std::string_view::npos) {
            command.remove_prefix(1);
        }
        const auto words = unitCommandWords(command);
        if (!words.empty()) unit.program = words.front();
    }
    return unit;
}

// Without a unit named in the file, the service shares the unit's base name: backup.timer starts
// backup.service, and echo.socket with Accept on starts echo@.service. A service, or a name
// without a dot, is returned unchanged.
std::string serviceStartedBy(const std::string& unit, const ServiceUnitFile& file) {
    const auto dot = unit.rfind('.');
    if (dot == std::string::npos || unit.ends_with(serviceSuffix)) return unit;
    if (file.startsUnit) return *file.startsUnit;
    std::string base = unit.substr(0, dot);
    // A socket that accepts each connection starts instances of a template.
    if (file.acceptsEachConnection && base.find('@') == std::string::npos) base += '@';
    return base + std::string(serviceSuffix);
}

// Lists the entries of the .wants and .requires folders directly inside `folder`, by name alone.
// What an entry links to is not looked at, so a dangling link is listed too.
std::vector<std::string> enablingEntriesIn(const std::string& folder) {
    std::vector<std::string> entries;
    for (const auto& name : directoryNames(folder).value_or(std::vector<std::string>{})) {
        if (!name.ends_with(".wants") && !name.ends_with(".requires")) continue;
        const std::string wants = appendPath(folder, name);
        for (const auto& unit : directoryNames(wants).value_or(std::vector<std::string>{})) {
            if (!unit.starts_with('.')) entries.push_back(appendPath(wants, unit));
        }
    }
    return entries;
}

// The set drops repeats and sorts: a unit wanted by two targets is named once.
std::vector<std::string> unitsWantedIn(const std::string& folder, std::span<const std::string_view> suffixes) {
    std::set<std::string> units;
    for (const auto& entry : enablingEntriesIn(folder)) {
        std::string unit = lastPathComponent(entry);
        if (endsWithAny(unit, suffixes)) units.insert(std::move(unit));
    }
    return {units.begin(), units.end()};
}

// Splits at the last dot and checks both sides: the type must be a known one, the rest made of the
// allowed characters. '/' is not among them, so an accepted name cannot lead into another folder.
// Letters are compared as ASCII ranges to keep the answer independent of the locale.
bool isValidUnitName(std::string_view name) {
    constexpr std::size_t maxNameBytes = 255;
    const auto dot = name.rfind('.');
    if (name.size() > maxNameBytes || dot == std::string_view::npos || dot == 0) return false;
    const std::string_view type = name.substr(dot + 1);
    if (std::find(std::begin(unitTypes), std::end(unitTypes), type) == std::end(unitTypes)) return false;
    const std::string_view body = name.substr(0, dot);
    // front() is valid because a dot at position 0 was refused above. A leading '@' would be a
    // template without a name.
    if (body.front() == '@') return false;
    return std::all_of(body.begin(), body.end(), [](char c) {
        const bool asciiLetterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return asciiLetterOrDigit || std::string_view(":-_.\\@").find(c) != std::string_view::npos;
    });
}

// stat follows links, so the usual link to /dev/null is seen as the device itself. A path that
// cannot be read is not taken for masked.
bool isMaskedUnitFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    if (S_ISREG(info.st_mode)) return info.st_size == 0;
    // /dev/null: the character device 1:3.
    return S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3;
}

std::optional<std::string> findUnitFile(const std::string& unit, const std::vector<std::string>& searchPath) {
    std::vector<std::string> names{unit};
    const auto at = unit.find('@');
    const auto dot = unit.rfind('.');
    if (at != std::string::npos && dot != std::string::npos && at < dot) {
        const std::string templateName = unit.substr(0, at + 1) + unit.substr(dot);
        // A name that is already a template would otherwise be searched for twice.
        if (templateName != unit) names.push_back(templateName);
    }
    for (const auto& name : names) {
        for (const auto& folder : searchPath) {
            std::string path = appendPath(folder, name);
            // A masked file ends the search as well: it hides the copies in later folders, so
            // going on would report a unit that systemd does not load. Callers have to tell the
            // two apart with isMaskedUnitFile.
            if (isRegularFile(path) || isMaskedUnitFile(path)) return path;
        }
    }
    return std::nullopt;
}

// Takes the first word of each line as the unit and the second as its state. A line with the name
// alone is accepted, one with any other state, such as "disabled" or "static", is dropped. The
// order of the output is kept, and so are repeats.
std::vector<std::string> listedUnitNames(std::string_view output, std::span<const std::string_view> suffixes) {
    std::vector<std::string> names;
    forEachLine(output, [&](std::string_view line) {
        const auto words = splitWords(line);
        const bool enabled = words.size() < 2 || words[1] == "enabled" || words[1] == "enabled-runtime";
        if (!words.empty() && enabled && endsWithAny(words.front(), suffixes)) names.emplace_back(words.front());
    });
    return names;
}

ServiceManagerValues ServiceManagerValues::machine() {
    return {.home = "/root",
            .userName = "root",
            .userId = "0",
            .runtimeDirectory = "/run",
            .stateDirectory = "/var/lib",
            .cacheDirectory = "/var/cache",
            .logsDirectory = "/var/log",
            .configDirectory = "/etc"};
}

// The XDG variables are used where absoluteEnvironmentPath yields a path, otherwise their default
// places: for user id 1000 the runtime folder falls back to /run/user/1000. The state folder is
// worked out beforehand because the logs folder lies inside it.
ServiceManagerValues ServiceManagerValues::currentUser() {
    const std::string home = homeDirectory();
    const std::string userId = std::to_string(::getuid());
    const auto runtime = absoluteEnvironmentPath("XDG_RUNTIME_DIR");
    const std::string stateFolder =
        absoluteEnvironmentPath("XDG_STATE_HOME").value_or(appendPath(home, ".local/state"));
    return {.home = home,
            .userName = platform::userName(),
            .userId = userId,
            .runtimeDirectory = runtime.value_or("/run/user/" + userId),
            .stateDirectory = stateFolder,
            .cacheDirectory = cacheHome(),
            .logsDirectory = appendPath(stateFolder, "log"),
            .configDirectory = configHome()};
}

std::string expandUnitSpecifiers(std::string_view text, std::string_view unit, std::string_view unitFile,
                                 const ServiceManagerValues& manager) {
    const auto dot = unit.rfind('.');
    // Without a dot or an '@' the position is npos, and substr then takes everything up to the
    // end, so the whole name serves as prefix.
    const std::string_view withoutSuffix = unit.substr(0, dot);
    const auto at = withoutSuffix.find('@');
    const std::string_view prefix = withoutSuffix.substr(0, at);
    const std::string_view instance =
        at == std::string_view::npos ? std::string_view() : withoutSuffix.substr(at + 1);
    const auto dash = prefix.rfind('-');
    const std::string_view lastPrefixPart = dash == std::string_view::npos ? prefix : prefix.substr(dash + 1);
    // A path escaped into a name: "-" alone is the root.
    const auto asPath = [](std::string_view part) {
        return part == "-" ? std::string("/") : "/" + unescapedUnitPart(part);
    };

    std::string expanded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' at the very end has no letter after it and is copied as plain text.
        if (text[i] != '%' || i + 1 == text.size()) {
            expanded += text[i];
            continue;
        }
        const char specifier = text[++i];
        switch (specifier) {
            case '%': expanded += '%'; break;
            case 'n': expanded += unit; break;
            case 'N': expanded += withoutSuffix; break;
            case 'p': expanded += prefix; break;
            case 'P': expanded += unescapedUnitPart(prefix); break;
            case 'i': expanded += instance; break;
            case 'I': expanded += unescapedUnitPart(instance); break;
            case 'j': expanded += lastPrefixPart; break;
            case 'J': expanded += unescapedUnitPart(lastPrefixPart); break;
            // A unit that is no instance, or a bare template, has an empty instance, and the
            // prefix is read as the path instead.
            case 'f': expanded += asPath(instance.empty() ? prefix : instance); break;
            case 'y': expanded += unitFile; break;
            case 'Y': expanded += parentPath(unitFile); break;
            case 'h': expanded += manager.home; break;
            case 'u': expanded += manager.userName; break;
            case 'U': expanded += manager.userId; break;
            case 't': expanded += manager.runtimeDirectory; break;
            case 'S': expanded += manager.stateDirectory; break;
            case 'C': expanded += manager.cacheDirectory; break;
            case 'L': expanded += manager.logsDirectory; break;
            case 'E': expanded += manager.configDirectory; break;
            case 'T': expanded += "/tmp"; break;
            case 'V': expanded += "/var/tmp"; break;
            default:
                // An unknown specifier is put back with its '%', so the text shows what was not
                // expanded.
                expanded += '%';
                expanded += specifier;
        }
    }
    return expanded;
}

}  // namespace tidvane::platform
