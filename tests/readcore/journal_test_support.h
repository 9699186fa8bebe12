#pragma once

// Helpers for the journal-mode tests: requests over a temporary tree, and the
// journal's lines in a short form that golden sequences compare against.

#include <dirent.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <sstream>
#include <string>
#include <vector>

#include "readcore/read_journal.h"
#include "readcore/read_request.h"
#include "support/child_process.h"
#include "support/file_helpers.h"

namespace tidvane::test {

inline ReadRequest journalRequest(const std::string& root, const std::string& journal, ReadMode mode,
                                  double seconds = 600, std::int64_t maxEntries = 1'000'000) {
    ReadRequest request;
    request.root = root;
    request.journal = journal;
    request.mode = mode;
    request.seconds = seconds;
    request.maxEntries = maxEntries;
    return request;
}

inline std::vector<std::string> rawLines(const std::string& journal) {
    std::vector<std::string> lines;
    std::istringstream text(readFile(journal));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// "kind path" or "kind path | message", with `root` written as R.
inline std::vector<std::string> journalLines(const std::string& journal, const std::string& root) {
    auto shorten = [&](std::string text) {
        for (auto at = text.find(root); at != std::string::npos; at = text.find(root, at + 1)) {
            text.replace(at, root.size(), "R");
        }
        return text;
    };
    std::vector<std::string> lines;
    for (const auto& raw : rawLines(journal)) {
        auto event = decodeEventLine(raw);
        if (!event) {
            lines.push_back("invalid: " + raw);
            continue;
        }
        std::string line = std::string(rawValue(event->kind)) + " " + shorten(event->path);
        if (event->message) line += " | " + shorten(*event->message);
        lines.push_back(line);
    }
    return lines;
}

// Member names of a folder in the order readdir gives them, "." and ".." left out.
inline std::vector<std::string> readdirOrder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* member = readdir(dir)) {
        std::string name = member->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

}  // namespace tidvane::test
