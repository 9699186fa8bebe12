#pragma once

// Checks of an unpacked package before it may replace the installed app. An
// installed prefix (and a package) holds bin/tidvane, the read worker under
// libexec/tidvane/ and share/tidvane/bundle-info.json, which names the
// bundle's identifier, version and build.

#include <optional>
#include <stdexcept>
#include <string>

namespace tidvane {

struct BundleInfo {
    std::string identifier;
    std::string version;
    std::string build;
};

class UpdateVerifier {
public:
    UpdateVerifier() = delete;

    // Relative to a prefix.
    static constexpr const char* kInfoFile = "share/tidvane/bundle-info.json";
    static constexpr const char* kExecutable = "bin/tidvane";

    class Failure : public std::runtime_error {
    public:
        explicit Failure(std::string detail);
        const std::string& detail() const { return detail_; }

    private:
        std::string detail_;
    };

    // The bundle information of a prefix; nothing when the file is missing,
    // not JSON or has no identifier text. A missing or non-text version or
    // build reads as "".
    static std::optional<BundleInfo> readBundleInfo(const std::string& prefix);

    // True when `prefix` holds the app's executable as a regular file (read
    // without following links): the unpacked package is a bundle at all.
    static bool holdsBundle(const std::string& prefix);

    // Throws Failure "identificador diferente" when the bundle has no
    // identifier or another one, "versão <found>" when its normalized version
    // differs from the normalized expected one.
    static void validateBundle(const std::string& prefix, const std::string& expectedIdentifier,
                               const std::string& expectedVersion);
};

}  // namespace tidvane
