/*
 * Decides whether an announced update may be offered, and whether the downloaded file is the one
 * that was signed. make fixes the app ID, server address, domain tag and public key; evaluate
 * filters a manifest by schema, app and version, picks one asset and checks its address and
 * Ed25519 signature. verifyDownload then compares the file on disk with that asset's size and
 * digest, so it should be given an asset that evaluate returned. Having nothing to offer is an
 * empty result, while a refusal is thrown as a Failure.
 */
#include "update/update_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <openssl/evp.h>

#include "model/formatting.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/platform_error.h"
#include "readcore/duplicate_hashing.h"
#include "update/strict_base64.h"

namespace tidvane {
namespace {

constexpr std::size_t kHashPieceBytes = 1 << 20;
constexpr std::size_t kSignatureBytes = 64;

std::string failureText(UpdateTrust::Failure::Kind kind, const std::string& payload) {
    using Kind = UpdateTrust::Failure::Kind;
    switch (kind) {
        case Kind::badVersion:
            return "A versão anunciada (" + payload + ") não está no formato X.Y.Z; atualização recusada.";
        case Kind::untrustedURL:
            return "O pacote aponta para um endereço fora do servidor de atualizações (" + payload +
                   "); atualização recusada.";
        case Kind::badSignature:
            return "A assinatura de " + payload + " não confere; atualização recusada.";
        case Kind::sizeMismatch:
            return "O tamanho de " + payload + " não confere com o assinado; o arquivo foi apagado.";
        case Kind::digestMismatch:
            return "O SHA-256 de " + payload + " não confere com o assinado; o arquivo foi apagado.";
        case Kind::noPublicKey:
            return "Atualização automática desligada: o app não tem uma chave pública válida.";
        case Kind::noAsset:
            return "A versão publicada não traz um pacote para este computador.";
    }
    return {};
}

// verifyDownload compares digests as text, so only one spelling of a digest is let through.
bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Refusing control characters keeps a line break out of the domain tag, which is a line of its own
// in the signed message. Bytes from 0x80 up fail whether char is signed or not.
bool isPrintableAscii(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A host name or address with an optional port: letters, digits, dots and
// hyphens, then ":" and digits.
bool isServerHost(std::string_view host) {
    const auto colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-';
    });
    if (!nameOk) return false;
    if (colon == std::string_view::npos) return true;
    // Everything after the first colon must be digits, so a second colon fails here and a bare
    // IPv6 address is refused.
    const std::string_view port = host.substr(colon + 1);
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<UpdateTrust::PublicKey> decodePublicKey(std::string_view text) {
    auto bytes = decodeBase64Strict(text);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    // This key object only shows whether OpenSSL accepts the 32 bytes, and is freed on return. The
    // raw bytes are what is kept, and verifyEd25519 builds its own object from them.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes->data(), bytes->size()), EVP_PKEY_free);
    if (!key) return std::nullopt;
    UpdateTrust::PublicKey raw{};
    std::copy(bytes->begin(), bytes->end(), raw.begin());
    return raw;
}

bool verifyEd25519(const UpdateTrust::PublicKey& publicKey, const std::vector<std::uint8_t>& signature,
                   std::string_view message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context) return false;
    // Ed25519 signs the message itself: no digest is named, and the one-shot call is required.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL returns 1 only for a matching signature; 0 and negative values are both failures, so
    // the result must be compared with 1 and not merely tested for non-zero.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

[[noreturn]] void throwFileError(int error, const std::string& path) {
    throw platform::PlatformError(error, "Não foi possível ler " + path, path);
}

// Hashes from an open descriptor; throws the read error.
std::string sha256OfDescriptor(int fd, const std::string& path) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    const auto piece = std::make_unique_for_overwrite<unsigned char[]>(kHashPieceBytes);
    while (true) {
        // A read may return less than a full piece, so only a count of zero ends the loop. An
        // interrupted read is repeated without losing the bytes already hashed.
        const ssize_t count = ::read(fd, piece.get(), kHashPieceBytes);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throwFileError(errno, path);
        if (count == 0) break;
        EVP_DigestUpdate(context.get(), piece.get(), static_cast<std::size_t>(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return hexDigest(digest, length);
}

// O_NOFOLLOW makes a symbolic link as the last path component fail to open, which surfaces as a
// PlatformError.
platform::UniqueFd openForReading(const std::string& path) {
    // Non-blocking: a pipe put in the file's place must not hang the check.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) throwFileError(errno, path);
    return fd;
}

// Position of a platform in the preference list.
std::size_t preference(const std::vector<std::string>& platforms, const std::string& platform) {
    // An unlisted platform yields platforms.size(), which evaluate uses as its membership test. A
    // smaller result means a more preferred platform.
    return static_cast<std::size_t>(std::find(platforms.begin(), platforms.end(), platform) -
                                    platforms.begin());
}

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    // Without this test the comparison below would start before the beginning of a short name.
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          auto lower = [](char c) {
                              return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
                          };
                          return lower(a) == lower(b);
                      });
}

// The candidate of the most preferred platform whose name ends with the
// suffix; among equals, the first in the manifest.
const UpdateManifest::Asset* pick(const std::vector<const UpdateManifest::Asset*>& candidates,
                                  const std::vector<std::string>& platforms, std::string_view suffix) {
    const UpdateManifest::Asset* chosen = nullptr;
    for (const auto* asset : candidates) {
        if (!endsWithIgnoringCase(asset->name, suffix)) continue;
        // The strict comparison leaves an earlier asset in place on a tie, which is what makes
        // manifest order decide.
        if (!chosen || preference(platforms, asset->platform) < preference(platforms, chosen->platform)) {
            chosen = asset;
        }
    }
    return chosen;
}

// The characters a URL may hold as they are (RFC 3986 unreserved and reserved) plus "%".
bool isUrlCharacter(char c) {
    static constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kOthers.find(c) != std::string_view::npos;
}

}  // namespace

// The base class is initialized before payload_, so failureText reads the payload before it is
// moved from.
UpdateTrust::Failure::Failure(Kind kind, std::string payload)
    : std::runtime_error(failureText(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

// Bad settings do not throw here: they leave serverBaseURL or publicKey empty, and evaluate
// reports noPublicKey once a newer version turns up.
UpdateTrust UpdateTrust::make(std::string appID, std::string_view publicKeyBase64, std::string serverHost,
                              std::string domainTag) {
    UpdateTrust trust;
    trust.appID = std::move(appID);
    // A build without a server (scripts/package) has no address to name.
    if (isServerHost(serverHost)) trust.serverBaseURL = "https://" + serverHost + "/";
    trust.domainTag = std::move(domainTag);
    if (isServerHost(serverHost) && isPrintableAscii(trust.domainTag)) {
        trust.publicKey = decodePublicKey(publicKeyBase64);
    }
    return trust;
}

const UpdateTrust& UpdateTrust::tidvane() {
    // Built on the first call and shared from then on; C++ guarantees that concurrent first calls
    // initialize it once.
    static const UpdateTrust trust =
        make("tidvane", TIDVANE_UPDATE_PUBLIC_KEY, TIDVANE_UPDATE_SERVER_HOST, TIDVANE_UPDATE_DOMAIN_TAG);
    return trust;
}

const std::vector<std::string>& UpdateTrust::acceptedPlatforms() {
#if defined(__x86_64__)
    static const std::vector<std::string> platforms{"linux-x86_64"};
#elif defined(__aarch64__)
    static const std::vector<std::string> platforms{"linux-arm64"};
#else
    // With no accepted platform, no asset becomes a candidate, and evaluate ends in noAsset for a
    // newer version if there is a key.
    static const std::vector<std::string> platforms{};
#endif
    return platforms;
}

std::string UpdateTrust::latestURL() const { return downloadsPageURL() + "latest.json"; }

// The closing slash matters to isTrustedAssetAddress, which uses this text as a prefix: without
// it, a sibling folder whose name merely begins with appID would match too.
std::string UpdateTrust::downloadsPageURL() const {
    return serverBaseURL.empty() ? std::string() : serverBaseURL + appID + "/";
}

std::optional<UpdateManifest::Asset> UpdateTrust::evaluate(const UpdateManifest& manifest,
                                                           std::string_view installedVersion,
                                                           const std::vector<std::string>& platforms) const {
    if (manifest.schema != 1 || manifest.app != appID) return std::nullopt;
    // The form is checked before the comparison and before the version enters the signed message.
    // Digits and dots alone cannot bring in a line break.
    if (!isPlainVersion(manifest.version)) throw Failure(Failure::Kind::badVersion, manifest.version);
    if (!AppVersion::isNewer(manifest.version, installedVersion)) return std::nullopt;
    // Tested after the version comparison, so a build without a key stays quiet until something
    // newer is announced. The dereference of publicKey further down relies on this check.
    if (!publicKey) throw Failure(Failure::Kind::noPublicKey);

    // These pointers refer into manifest.assets and are used only during this call; the chosen
    // asset is returned as a copy.
    std::vector<const UpdateManifest::Asset*> candidates;
    for (const auto& asset : manifest.assets) {
        if (preference(platforms, asset.platform) < platforms.size()) candidates.push_back(&asset);
    }
    // A compressed tar archive wins over a zip archive, whatever their platforms.
    const UpdateManifest::Asset* chosen = pick(candidates, platforms, ".tar.gz");
    if (!chosen) chosen = pick(candidates, platforms, ".zip");
    if (!chosen) throw Failure(Failure::Kind::noAsset);

    if (!isTrustedAssetAddress(chosen->url)) throw Failure(Failure::Kind::untrustedURL, chosen->url);

    // The name must be free of line breaks because it is one line of the signed message, and free
    // of slashes so that it stays a single path component. A bad record is reported as
    // badSignature, like a signature that does not match.
    const bool recordOk = isLowerHexDigest(chosen->sha256) && !chosen->name.empty() &&
                          chosen->name.find('/') == std::string::npos &&
                          chosen->name.find('\n') == std::string::npos && chosen->size >= 1;
    const auto signature = decodeBase64Strict(chosen->signature);
    // The order of these tests matters: the signature is dereferenced only once it is known to
    // have decoded, and verification runs only on 64 bytes.
    if (!recordOk || !signature || signature->size() != kSignatureBytes ||
        !verifyEd25519(*publicKey, *signature, signedAssetMessage(manifest.version, *chosen))) {
        throw Failure(Failure::Kind::badSignature, chosen->name);
    }
    return *chosen;
}

// Builds six lines, each ended by a line break: tag, app ID, version, name, digest and size. A
// size of 1024 ends the message with "1024\n". The signer must produce the same bytes, so changing
// the order, a separator or the number format invalidates existing signatures. The address is not
// included; isTrustedAssetAddress judges it separately.
std::string UpdateTrust::signedAssetMessage(std::string_view version,
                                            const UpdateManifest::Asset& asset) const {
    std::string message;
    for (std::string_view line : {std::string_view(domainTag), std::string_view(appID), version,
                                  std::string_view(asset.name), std::string_view(asset.sha256)}) {
        message.append(line);
        message.push_back('\n');
    }
    message.append(std::to_string(asset.size));
    message.push_back('\n');
    return message;
}

bool UpdateTrust::isTrustedAssetAddress(std::string_view url) const {
    const std::string folder = downloadsPageURL();
    // An empty folder would be a prefix of every address. A trust built by make has a key only if
    // its host was valid, so evaluate does not get here with an empty one.
    if (!url.starts_with(folder) || !url.starts_with("https://")) return false;
    if (url.find("..") != std::string_view::npos) return false;
    if (!std::all_of(url.begin(), url.end(), isUrlCharacter)) return false;
    // The part below the folder must stay below it once a server decodes it:
    // no escaped dots or separators that turn back into "..", no "." or ".."
    // segments, no backslash that a lenient parser reads as "/".
    const auto decoded = platform::percentDecode(url.substr(folder.size()));
    // Text that cannot be decoded and an address that names only the folder are both refused. The
    // checks below see the decoded form, where "a/%2e%2e/b" has become "a/../b".
    if (!decoded || decoded->empty()) return false;
    if (decoded->find("..") != std::string::npos || decoded->find('\\') != std::string::npos) return false;
    std::string_view rest(*decoded);
    // Walks the segments between slashes, the last one included. "a/./b" is refused at its second
    // segment, while "a/.b" passes because a segment must equal "." to fail.
    while (true) {
        const auto slash = rest.find('/');
        if (rest.substr(0, slash) == ".") return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

// Returns normally only when size and digest both match. Any exception, a read error included,
// removes the file before it is passed on, so a caller cannot go on to use a file that failed.
void UpdateTrust::verifyDownload(const std::string& path, const UpdateManifest::Asset& asset) const {
    try {
        // One descriptor for the size and the digest, so both describe the same file.
        const platform::UniqueFd fd = openForReading(path);
        struct stat status {};
        if (::fstat(fd.get(), &status) != 0) throwFileError(errno, path);
        // Anything but a regular file counts as -1, which cannot equal a size accepted by
        // evaluate, since that is at least 1. Comparing sizes first also spares hashing a file of
        // the wrong length.
        const std::int64_t size = S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1;
        if (size != asset.size) throw Failure(Failure::Kind::sizeMismatch, asset.name);
        if (sha256OfDescriptor(fd.get(), path) != asset.sha256)
            throw Failure(Failure::Kind::digestMismatch, asset.name);
    } catch (...) {
        ::unlink(path.c_str());  // an error of the removal is not the one to report
        throw;
    }
}

// Unlike verifyDownload, this leaves the file in place when reading fails.
std::string UpdateTrust::sha256(const std::string& path) {
    const platform::UniqueFd fd = openForReading(path);
    return sha256OfDescriptor(fd.get(), path);
}

bool UpdateTrust::isPlainVersion(std::string_view version) {
    int pieces = 0;
    while (true) {
        const auto dot = version.find('.');
        const std::string_view piece = version.substr(0, dot);
        if (piece.empty() ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        ++pieces;
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return pieces == 3;
}

}  // namespace tidvane
