#pragma once

// The update manifest the update server publishes for the app ("latest.json").
// The app only decodes it; the signer on the server writes it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidvane {

struct UpdateManifest {
    // One downloadable package. Every key is required.
    struct Asset {
        std::string name;       // file name of the package
        std::string platform;   // "linux-x86_64", "linux-arm64", ...
        std::int64_t size = 0;  // bytes
        std::string sha256;     // 64 lower-case hexadecimal digits
        std::string url;        // absolute download address
        std::string signature;  // standard Base64 of the 64-byte Ed25519 signature

        bool operator==(const Asset&) const = default;
    };

    std::int64_t schema = 0;
    std::string app;
    std::string version;
    std::optional<std::string> tagName;      // "tag_name"
    std::optional<std::string> publishedAt;  // "published_at", ISO 8601 text
    std::optional<std::string> notes;
    std::optional<std::string> pageURL;  // "page_url"; decoded, read by nobody
    std::vector<Asset> assets;

    // Decodes the JSON text of a manifest. Unknown keys are ignored; a missing
    // required key, a missing asset key, a value of another JSON type or text
    // that is not JSON throws platform::JsonDecodingError.
    static UpdateManifest decode(std::string_view json);
};

}  // namespace tidvane
