#pragma once

// Property lists for fixture bundles and launch jobs, written the two ways
// real ones come: XML as people write them, binary as tools save them.

#include <plist/plist.h>

#include <cstdint>
#include <string>

namespace tidvane::test {

// A whole XML property list around `body` (the top value).
inline std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// The same list in the binary form ("bplist00"), converted by libplist.
inline std::string binaryPlist(const std::string& body) {
    const std::string xml = xmlPlist(body);
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    if (root == nullptr) return {};
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return binary;
}

}  // namespace tidvane::test
