/*
 * Parses one group of a key file into a map of decoded values, and splits a command value into its
 * words. Value escapes are undone once, while parsing, so lookups return decoded text. The quoting
 * of a command is a second layer that only execWords undoes, so it expects a value that parsing
 * has already decoded. execProgram works on those words. No function keeps state between calls.
 */
#include "platform/desktop_entry.h"

#include "platform/file_url.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

constexpr std::string_view desktopSuffix = ".desktop";

// The escapes of a desktop entry's string values.
std::string decodeValue(std::string_view value) {
    std::string decoded;
    decoded.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            decoded += value[i];
            continue;
        }
        // Both characters are consumed together, so two backslashes followed by "s" give a
        // backslash and "s", not a backslash and a blank.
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

std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

}  // namespace

DesktopEntryKeys DesktopEntryKeys::parse(std::string_view content, std::string_view group) {
    DesktopEntryKeys entry;
    bool inMainGroup = false;
    forEachLine(content, [&](std::string_view line) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') return;
        if (line.front() == '[') {
            // Comparing lengths first keeps substr in range and rejects longer names: for "Desktop
            // Entry" (13) only a 15-character line can match. Any other header ends the group.
            inMainGroup = line.size() == group.size() + 2 && line.back() == ']' && line.substr(1, group.size()) == group;
            return;
        }
        // The first "=" splits the line, so "Exec=env A=1 app" keeps "env A=1 app" whole.
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) return;
        // emplace leaves an existing key alone, which is what makes the first value win.
        entry.keys_.emplace(std::string(trimmed(line.substr(0, equals))),
                            decodeValue(trimmed(line.substr(equals + 1))));
    });
    return entry;
}

std::optional<std::string> DesktopEntryKeys::value(std::string_view key) const {
    const auto found = keys_.find(key);
    if (found == keys_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> DesktopEntryKeys::localized(std::string_view key) const {
    for (const char* locale : {"[pt_BR]", "[pt]"}) {
        if (auto text = value(std::string(key) + locale)) return text;
    }
    return value(key);
}

// A missing key compares unequal, so it reads as false.
bool DesktopEntryKeys::isTrue(std::string_view key) const { return value(key) == "true"; }

std::vector<std::string> execWords(std::string_view exec) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
        if (i == exec.size()) break;
        std::string word;
        // A quote opens only at the start of a word; in a"b c" it is an ordinary character and the
        // blank still splits.
        if (exec[i] == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                word += exec[i];
            }
            // After an unclosed quote this leaves i one past the size, which the outer "<" test
            // tolerates.
            ++i;  // the closing quote
        } else {
            for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) word += exec[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string execProgram(std::string_view exec) {
    const auto words = execWords(exec);
    auto word = words.begin();
    if (word != words.end() && lastPathComponent(*word) == "env") {
        // "env [-u NAME]... [-i] [NAME=VALUE]... program"
        for (++word; word != words.end(); ++word) {
            // In "env -u LANG A=1 app -x", LANG is skipped with its option, A=1 for its "=", and
            // app ends the search.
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
    // "<=" also refuses a bare ".desktop", so an identifier is never empty.
    if (fileName.size() <= desktopSuffix.size() || !fileName.ends_with(desktopSuffix)) return std::nullopt;
    return std::string(fileName.substr(0, fileName.size() - desktopSuffix.size()));
}

}  // namespace tidvane::platform
