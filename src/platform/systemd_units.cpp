/*
 * Turns the text of service unit files into the few facts a listing needs, and finds units by
 * reading folders. Parsing runs in stages: physical lines are joined into logical ones, each is
 * matched by section and key, and the command kept from ExecStart is split into words to get its
 * program. The folder lookups and the reading of listed names stand apart from that path. Nothing
 * is shared between calls, and unreadable folders count as empty instead of raising an error.
 */
#include "platform/systemd_units.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/directory_reader.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

constexpr std::string_view serviceSuffix = ".service";

// The result is a view into `text`, so it is valid only as long as the caller's string.
std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
    std::vector<std::string> lines;
    std::string pending;
    bool continuing = false;
    forEachLine(content, [&](std::string_view raw) {
        const std::string_view line = trimmed(raw);
        // A comment inside a continued value is left out, the value goes on.
        if (continuing && (line.starts_with('#') || line.starts_with(';'))) return;
        // "ExecStart=/bin/a \" followed by "--b" becomes "ExecStart=/bin/a  --b"; the doubled
        // blank is harmless because unitCommandWords() skips runs of blanks.
        if (line.ends_with('\\')) {
            pending.append(line.substr(0, line.size() - 1)).append(" ");
            continuing = true;
            return;
        }
        pending.append(line);
        lines.push_back(std::move(pending));
        // A moved-from string has an unspecified value, so it is cleared before the next line is
        // appended.
        pending.clear();
        continuing = false;
    });
    // Content that ends while a line is still being continued keeps what was gathered so far.
    if (!pending.empty()) lines.push_back(std::move(pending));
    return lines;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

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
            // Tested before the quotes, so an escaped quote neither opens nor closes one. A
            // backslash that is the last character has nothing to escape and is kept as it is.
            if (c == '\\' && i + 1 < command.size()) {
                word += escaped(command[++i]);
            } else if (quote != 0 && c == quote) {
                quote = 0;
            } else if (quote == 0 && (c == '"' || c == '\'')) {
                // Quotes may open in the middle of a word: a"b c"d gives the single word "ab cd".
                // One that is never closed runs to the end of the command.
                quote = c;
            } else if (quote == 0 && isBlank(c)) {
                break;
            } else {
                word += c;
            }
        }
        // Pushed even when empty, so "" counts as a word.
        words.push_back(std::move(word));
    }
    return words;
}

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
        // Only the first "=" splits the line, so a value such as "/bin/x --a=b" stays whole.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view key = trimmed(std::string_view(line).substr(0, equals));
        const std::string_view value = trimmed(std::string_view(line).substr(equals + 1));
        if (section == "[Service]" && key == "ExecStart") {
            // Each ExecStart adds a command; an empty one clears the list.
            if (value.empty()) {
                firstCommand.reset();
            } else if (!firstCommand) {
                // Later commands are passed over until an empty value resets this: "/a", "/b"
                // keeps "/a", while "/a", "", "/b" keeps "/b".
                firstCommand = std::string(value);
            }
        } else if (section == "[Service]" && key == "Restart") {
            unit.restart = std::string(value);
        } else if (section == "[Install]" && (key == "WantedBy" || key == "RequiredBy") && !value.empty()) {
            unit.canBeEnabled = true;
        }
    }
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

std::vector<std::string> servicesWantedIn(const std::string& folder) {
    // The set gives the sorted order and drops a unit that several folders name.
    std::set<std::string> units;
    for (const auto& name : directoryNames(folder).value_or(std::vector<std::string>{})) {
        if (!name.ends_with(".wants") && !name.ends_with(".requires")) continue;
        for (auto& unit : directoryNames(appendPath(folder, name)).value_or(std::vector<std::string>{})) {
            if (unit.ends_with(serviceSuffix) && !unit.starts_with('.')) units.insert(std::move(unit));
        }
    }
    return {units.begin(), units.end()};
}

std::optional<std::string> findUnitFile(const std::string& unit, const std::vector<std::string>& searchPath) {
    std::vector<std::string> names{unit};
    const auto at = unit.find('@');
    if (at != std::string::npos && unit.ends_with(serviceSuffix)) {
        const std::string templateName = unit.substr(0, at + 1) + std::string(serviceSuffix);
        if (templateName != unit) names.push_back(templateName);
    }
    // Names form the outer loop, so an instance's own file in the last folder still wins over a
    // template in the first.
    for (const auto& name : names) {
        for (const auto& folder : searchPath) {
            std::string path = appendPath(folder, name);
            if (isRegularFile(path)) return path;
        }
    }
    return std::nullopt;
}

std::vector<std::string> listedServiceNames(std::string_view output) {
    std::vector<std::string> names;
    forEachLine(output, [&](std::string_view line) {
        const auto words = splitWords(line);
        // "a.service enabled" yields "a.service"; blank lines and other unit types add nothing.
        if (!words.empty() && words.front().ends_with(serviceSuffix)) names.emplace_back(words.front());
    });
    return names;
}

}  // namespace tidvane::platform
