#pragma once

// Application bundles and Library children for the installed-apps and app
// update tests: Info.plist files written as XML or as binary property lists,
// and allocated files so that sizes are real.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tidvane::test {

// The string keys of one Info.plist, in order.
using InfoKeys = std::vector<std::pair<std::string, std::string>>;

inline std::string escapeXml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

inline std::string xmlInfoPlist(const InfoKeys& keys) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : keys) {
        xml += "  <key>" + escapeXml(key) + "</key><string>" + escapeXml(value) + "</string>\n";
    }
    return xml + "</dict>\n</plist>\n";
}

// The same dictionary in the binary format ("bplist00"), written by libplist.
inline std::string binaryInfoPlist(const InfoKeys& keys) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : keys)
        plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    std::string binary(bytes, length);
    std::free(bytes);
    plist_free(dict);
    return binary;
}

// Gives a file `bytes` of really allocated space (a sparse file takes none).
inline void allocate(const std::string& file, off_t bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << file;
    if (bytes > 0) {
        EXPECT_EQ(::posix_fallocate(fd, 0, bytes), 0) << file;
    }
    ::close(fd);
}

// "<folder>/<name>" with Contents/Info.plist holding `info` (no file when
// empty) and an executable of `bytes` allocated bytes. Returns the bundle's path.
inline std::string writeBundle(const TempDir& dir, const std::string& relative, const std::string& info,
                               off_t bytes = 64 * 1024) {
    const std::string bundle = dir.makeDir(relative);
    if (!info.empty()) dir.writeFile(relative + "/Contents/Info.plist", info);
    allocate(dir.writeFile(relative + "/Contents/MacOS/app"), bytes);
    return bundle;
}

}  // namespace tidvane::test
