#pragma once

// The trust layer of the app's own update: which manifest offers an
// installable, signed package, and whether a downloaded file is that package.
// Values only; every function is safe to call from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_manifest.h"

namespace tidvane {

struct UpdateTrust {
    // A refusal of a manifest or of a downloaded file, with its Portuguese
    // sentence as what().
    class Failure : public std::runtime_error {
    public:
        enum class Kind {
            badVersion,
            untrustedURL,
            badSignature,
            sizeMismatch,
            digestMismatch,
            noPublicKey,
            noAsset
        };

        Failure(Kind kind, std::string payload = {});

        Kind kind() const { return kind_; }
        // The offending value: a version, an address or an asset name; empty
        // for noPublicKey and noAsset.
        const std::string& payload() const { return payload_; }
        std::string errorDescription() const { return what(); }

        bool operator==(const Failure& other) const {
            return kind_ == other.kind_ && payload_ == other.payload_;
        }

    private:
        Kind kind_;
        std::string payload_;
    };

    using PublicKey = std::array<std::uint8_t, 32>;

    std::string appID;
    // The maker's Ed25519 key; absent when the stored text did not give one.
    std::optional<PublicKey> publicKey;
    // "https://<host>/": the update server, with the trailing "/"; empty
    // when the build names no usable server.
    std::string serverBaseURL;
    // First line of every signed message, shared with the signer.
    std::string domainTag;

    // A trust from the Base64 text of a raw 32-byte Ed25519 key. The key is
    // left absent when the text is not strict Base64 of 32 bytes that OpenSSL
    // accepts as an Ed25519 key, and also when the server address or the
    // domain tag is unusable, since no signed package could be trusted then.
    static UpdateTrust make(std::string appID, std::string_view publicKeyBase64, std::string serverHost,
                            std::string domainTag);

    // The app's own trust, from the build settings; made once, on first use.
    static const UpdateTrust& tidvane();
    // The platform identifiers this build installs, most preferred first.
    static const std::vector<std::string>& acceptedPlatforms();

    std::string latestURL() const;         // <server>/<appID>/latest.json
    std::string downloadsPageURL() const;  // <server>/<appID>/; empty without a server

    // The asset to download, or nothing when the manifest is for another
    // schema or app, or not newer than `installedVersion`. Throws Failure when
    // a newer version is offered that cannot be trusted or used.
    std::optional<UpdateManifest::Asset> evaluate(const UpdateManifest& manifest,
                                                  std::string_view installedVersion,
                                                  const std::vector<std::string>& platforms) const;

    // Succeeds when the file has the asset's size and SHA-256. Otherwise the
    // file is removed and Failure (sizeMismatch, digestMismatch) or
    // std::system_error (the file could not be read) is thrown. Blocks while
    // it reads the whole file.
    void verifyDownload(const std::string& path, const UpdateManifest::Asset& asset) const;

    // The exact bytes the signer signs for one asset: six lines, each ended by
    // a line feed.
    std::string signedAssetMessage(std::string_view version, const UpdateManifest::Asset& asset) const;
    // The address rule of a package: under <server>/<appID>/, https, absolute,
    // with no way back out of that folder.
    bool isTrustedAssetAddress(std::string_view url) const;

    // SHA-256 of a file's contents as 64 lower-case hexadecimal digits, read
    // 1 MiB at a time. Throws std::system_error when it cannot be opened or read.
    static std::string sha256(const std::string& path);
    // Exactly three dot-separated, non-empty runs of ASCII digits.
    static bool isPlainVersion(std::string_view version);
};

}  // namespace tidvane
