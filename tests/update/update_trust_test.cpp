/*
 * Exercises the path from a decoded manifest to a verified download. UpdateTrust::evaluate returns
 * the chosen asset, returns nothing when there is no update to offer, or throws a Failure whose
 * kind and detail the tests compare. The fixture holds a fresh Ed25519 signer and a trust built
 * from its public key, so tests can sign assets, alter them afterwards and see which rule refuses
 * them. Later tests pass real files to verifyDownload, and the rest cover key parsing, the version
 * format and file hashing.
 */
#include "update/update_trust.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/ed25519_signer.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using Failure = UpdateTrust::Failure;
using Kind = UpdateTrust::Failure::Kind;
using Asset = UpdateManifest::Asset;

}  // namespace

// gtest finds PrintTo through the namespace of its argument, so it has to stand in tidvane itself;
// inside the unnamed namespace that lookup would miss it. With it, a failed comparison shows the
// message text.
void PrintTo(const UpdateTrust::Failure& failure, std::ostream* out) { *out << failure.what(); }

namespace {

constexpr const char* kHost = "updates.tidvane.test";
// First line of the signed message. Tests below spell this text out in full, so a change here must
// be repeated there.
constexpr const char* kTag = "Tidvane update record v1";
constexpr const char* kDigest =
    "2c26b46b68ffc68ff99b453c1d30413413422d706483bfa0f98a5e886266e7ae";  // of "foo"

class UpdateTrustTest : public ::testing::Test {
protected:
    test::Ed25519Signer signer;
    // Must stay declared after `signer`: members are initialised in declaration order, and this
    // initialiser asks the signer for its key.
    UpdateTrust trust = UpdateTrust::make("tidvane", signer.publicKeyBase64(), kHost, kTag);
    // Two platforms, so that preference between them shows.
    const std::vector<std::string> platforms{"linux-x86_64", "linux-any"};

    // An asset signed for `version` exactly as the server's signer would.
    Asset signedAsset(const std::string& name, const std::string& platform = "linux-x86_64",
                      const std::string& version = "1.5.0") const {
        // Size 3 and kDigest both describe the content "foo", so the same asset also serves the
        // download tests. The signature can start empty because the signed message does not
        // include it.
        Asset asset{name, platform, 3, kDigest, std::string("https://") + kHost + "/tidvane/1.5.0/" + name,
                    ""};
        asset.signature = signer.signBase64(trust.signedAssetMessage(version, asset));
        return asset;
    }

    // The default version equals that of signedAsset. A test that changes one and wants the
    // signature to hold must change the other, because the version is part of the signed message.
    static UpdateManifest manifest(std::vector<Asset> assets, const std::string& version = "1.5.0") {
        UpdateManifest m;
        m.schema = 1;
        m.app = "tidvane";
        m.version = version;
        m.assets = std::move(assets);
        return m;
    }

    // The failure evaluate throws, or nothing when it returns.
    std::optional<Failure> failureOf(const UpdateManifest& m, const std::string& installed = "1.4.0") const {
        // Catches Failure alone, so an exception of another type escapes and fails the test.
        // Nothing is returned both when evaluate picks an asset and when it finds no update; tests
        // that need to tell these apart call evaluate directly.
        try {
            trust.evaluate(m, installed, platforms);
        } catch (const Failure& failure) {
            return failure;
        }
        return std::nullopt;
    }
};

// Pins the exact bytes the signer has to reproduce: tag, app, version, name, digest, and size in
// decimal. Platform, address and signature are absent from it.
TEST_F(UpdateTrustTest, SignedMessageIsSixLinesEachEndedByALineFeed) {
    const Asset asset{"t.tar.gz", "linux-x86_64", 1024, kDigest, "https://x/", "sig"};
    EXPECT_EQ(trust.signedAssetMessage("1.5.0", asset),
              std::string("Tidvane update record v1\ntidvane\n1.5.0\nt.tar.gz\n") + kDigest + "\n1024\n");
}

TEST_F(UpdateTrustTest, AddressesLieUnderTheAppsFolderOfTheServer) {
    EXPECT_EQ(trust.latestURL(), "https://updates.tidvane.test/tidvane/latest.json");
    EXPECT_EQ(trust.downloadsPageURL(), "https://updates.tidvane.test/tidvane/");
}

TEST_F(UpdateTrustTest, ReturnsNothingWhenTheManifestOffersNoUpdateForThisApp) {
    UpdateManifest otherSchema = manifest({signedAsset("t.tar.gz")}, "1.2");
    otherSchema.schema = 2;
    UpdateManifest otherApp = manifest({signedAsset("t.tar.gz")});
    otherApp.app = "Tidvane";
    const struct {
        UpdateManifest manifest;
        const char* installed;
        const char* why;
    } cases[] = {
        {otherSchema, "1.0.0", "schema 2, even with a two-part version"},
        {otherApp, "1.0.0", "another app (exact comparison)"},
        {manifest({signedAsset("t.tar.gz")}, "1.4.0"), "1.4.0", "same version"},
        {manifest({signedAsset("t.tar.gz")}, "1.4.0"), "  v1.4.0 \n",
         "same version written with v and blanks"},
        {manifest({signedAsset("t.tar.gz")}, "1.4.0"), "1.10.0", "older by numeric comparison"},
        {manifest({signedAsset("t.tar.gz")}), "", "empty installed version"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trust.evaluate(c.manifest, c.installed, platforms), std::nullopt) << c.why;
    }
}

TEST_F(UpdateTrustTest, RefusesAVersionThatIsNotPlainEvenWhenInstalledIsNewer) {
    const auto failure = failureOf(manifest({signedAsset("t.tar.gz")}, "1.2"), "9.0.0");
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, Failure(Kind::badVersion, "1.2"));
    EXPECT_STREQ(failure->what(),
                 "A versão anunciada (1.2) não está no formato X.Y.Z; atualização recusada.");
}

// As text "1.10.0" sorts before "1.9.9"; by number 10 exceeds 9. The asset is signed for 1.10.0 so
// that evaluation gets through the signature check and returns it.
TEST_F(UpdateTrustTest, NewerThanInstalledByNumericComparisonGoesOn) {
    const Asset asset = signedAsset("t.tar.gz", "linux-x86_64", "1.10.0");
    EXPECT_EQ(trust.evaluate(manifest({asset}, "1.10.0"), "1.9.9", platforms), asset);
}

TEST_F(UpdateTrustTest, WithoutAPublicKeyANewerVersionTurnsUpdatingOff) {
    trust.publicKey.reset();
    const auto failure = failureOf(manifest({signedAsset("t.tar.gz")}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, Failure(Kind::noPublicKey));
    EXPECT_STREQ(failure->what(),
                 "Atualização automática desligada: o app não tem uma chave pública válida.");
    // With the same version installed, the missing key is not reported: the key matters only once
    // there is something newer to install.
    EXPECT_EQ(failureOf(manifest({signedAsset("t.tar.gz")}), "1.5.0"), std::nullopt);
}

// The rules apply in this order: archive type, then position in `platforms`, then position in the
// manifest. In the first case the zip has the preferred platform and still loses to the tar.gz for
// linux-any.
TEST_F(UpdateTrustTest, PicksATarArchiveFirstThenTheMostPreferredPlatformThenTheFirstListed) {
    struct Offered {
        const char* name;
        const char* platform;
    };
    const struct {
        std::vector<Offered> offered;
        std::optional<std::size_t> chosen;  // index; nothing: noAsset
        const char* why;
    } cases[] = {
        {{{"a.zip", "linux-x86_64"}, {"b.tar.gz", "linux-any"}},
         1,
         "tar archive beats zip whatever the platform"},
        {{{"a.tar.gz", "linux-any"}, {"b.tar.gz", "linux-x86_64"}},
         1,
         "more preferred platform listed later"},
        {{{"a.tar.gz", "linux-x86_64"}, {"b.tar.gz", "linux-x86_64"}}, 0, "same platform: first listed"},
        {{{"a.zip", "linux-any"}, {"b.zip", "linux-x86_64"}}, 1, "zip only: preferred platform"},
        {{{"A.TAR.GZ", "linux-x86_64"}}, 0, "suffix case does not matter"},
        {{{"a.tar.gz", "linux-arm64"}, {"b.zip", "macos-arm64"}}, std::nullopt, "no acceptable platform"},
        {{{"a.deb", "linux-x86_64"}, {"b.tar.xz", "linux-x86_64"}, {"c.tgz", "linux-x86_64"}},
         std::nullopt,
         "no tar.gz or zip name"},
        {{{"a.tar.gz", "Linux-x86_64"}}, std::nullopt, "platform compared exactly"},
        {{}, std::nullopt, "no assets"},
    };
    for (const auto& c : cases) {
        std::vector<Asset> assets;
        // The offered assets are all properly signed, so a refusal here can come only from the
        // choice of asset.
        for (const auto& offered : c.offered) assets.push_back(signedAsset(offered.name, offered.platform));
        if (c.chosen) {
            EXPECT_EQ(trust.evaluate(manifest(assets), "1.4.0", platforms), assets[*c.chosen]) << c.why;
        } else {
            const auto failure = failureOf(manifest(assets));
            EXPECT_EQ(failure, Failure(Kind::noAsset)) << c.why;
        }
    }
    EXPECT_STREQ(Failure(Kind::noAsset).what(), "A versão publicada não traz um pacote para este computador.");
}

// The rows cover addresses that a simple prefix test would misjudge. "tidvane2" begins like
// "tidvane", ".%2e%2fother" turns into "../other" once unescaped, and text before an "@" is user
// info, so the real host is what follows it. Escapes are not refused as such: "%20" passes, while
// encoded dots, slashes and backslashes do not.
TEST_F(UpdateTrustTest, TrustsOnlyHttpsAddressesUnderTheAppsFolder) {
    const struct {
        const char* url;
        bool trusted;
        const char* why;
    } cases[] = {
        {"https://updates.tidvane.test/tidvane/1.5.0/t.tar.gz", true, "the app's folder"},
        {"https://updates.tidvane.test/tidvane/t%20x.tar.gz", true, "an escaped blank"},
        {"https://mirror.test/tidvane/t.tar.gz", false, "another host"},
        {"https://updates.tidvane.test.evil.test/tidvane/t.tar.gz", false, "a host that only begins alike"},
        {"http://updates.tidvane.test/tidvane/t.tar.gz", false, "plain http"},
        {"HTTPS://updates.tidvane.test/tidvane/t.tar.gz", false, "scheme in capitals"},
        {"https://updates.tidvane.test/tidvane/../other/t.tar.gz", false, "dot-dot segment"},
        {"https://updates.tidvane.test/tidvane/a..b/t.tar.gz", false, "two dots anywhere"},
        {"https://updates.tidvane.test/other/t.tar.gz", false, "another app's folder"},
        {"https://updates.tidvane.test/tidvane2/t.tar.gz", false, "a folder that only begins alike"},
        {"https://updates.tidvane.test/tidvane/%2e%2e/other/t.tar.gz", false, "percent-encoded dots"},
        {"https://updates.tidvane.test/tidvane/%2E./other/t.tar.gz", false,
         "one percent-encoded dot in capitals"},
        {"https://updates.tidvane.test/tidvane/.%2e%2fother/t.tar.gz", false, "encoded slash after dots"},
        {"https://updates.tidvane.test/tidvane/./t.tar.gz", false, "a dot segment"},
        {"https://updates.tidvane.test/tidvane/a\\..\\b", false, "backslashes"},
        {"https://updates.tidvane.test/tidvane/%5c", false, "encoded backslash"},
        {"https://updates.tidvane.test/tidvane/%zz", false, "a broken escape"},
        {"https://user@updates.tidvane.test/tidvane/t.tar.gz", false, "user info"},
        {"https://updates.tidvane.test@evil.test/tidvane/t.tar.gz", false, "the host as user info"},
        {"https://updates.tidvane.test:8443/tidvane/t.tar.gz", false, "a port"},
        {"https://updates.tidvane.test/tidvane/t x.tar.gz", false, "a raw blank does not parse"},
        {"https://updates.tidvane.test/tidvane/t.tar.gz\n", false, "a line break does not parse"},
        {"https://updates.tidvane.test/tidvane/", false, "the folder itself"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trust.isTrustedAssetAddress(c.url), c.trusted) << c.why << ": " << c.url;
    }
}

// The tar.gz is chosen over the zip listed before it, and its address is then refused. Evaluation
// stops there and does not fall back to the zip, although that one would pass.
TEST_F(UpdateTrustTest, AnUntrustedAddressOfTheChosenAssetEndsTheEvaluation) {
    Asset archive = signedAsset("t.tar.gz");
    archive.url = "http://updates.tidvane.test/tidvane/t.tar.gz";  // not signed, so the signature still holds
    const Asset validZip = signedAsset("t.zip");
    const auto failure = failureOf(manifest({validZip, archive}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, Failure(Kind::untrustedURL, archive.url));
    EXPECT_STREQ(failure->what(),
                 "O pacote aponta para um endereço fora do servidor de atualizações "
                 "(http://updates.tidvane.test/tidvane/t.tar.gz); atualização recusada.");
}

// Both fields are changed after signing and the asset is still accepted, since neither is in the
// signed message. The new address must remain under the app's folder, because the address rule
// applies separately.
TEST_F(UpdateTrustTest, PlatformAndAddressAreNotSigned) {
    Asset asset = signedAsset("t.tar.gz", "linux-any");
    asset.platform = "linux-x86_64";
    asset.url = "https://updates.tidvane.test/tidvane/mirror/t.tar.gz";
    EXPECT_EQ(trust.evaluate(manifest({asset}), "1.4.0", platforms), asset);
}

TEST_F(UpdateTrustTest, EverySignedFieldChangedAloneBreaksTheSignature) {
    const Asset good = signedAsset("t.tar.gz");
    // Control case: the unaltered asset passes, so the refusals below come from the single change
    // made in the row.
    ASSERT_EQ(trust.evaluate(manifest({good}), "1.4.0", platforms), good);

    test::Ed25519Signer otherSigner;
    // Changes a copy and keeps the old signature, unless the change itself replaces it.
    auto tampered = [&](auto change) {
        Asset asset = good;
        change(asset);
        return asset;
    };
    // Leaves the asset's fields alone and signs a different message with the right key. The
    // refusal shows that the message is rebuilt from the fields and has to match byte for byte: a
    // size written "03" or a missing last line feed is enough to break it.
    auto signedOver = [&](const std::string& message) {
        return tampered([&](Asset& a) { a.signature = signer.signBase64(message); });
    };
    const std::string digestLine = std::string(kDigest) + "\n";
    const struct {
        Asset asset;
        std::string version;
        const char* why;
    } cases[] = {
        {tampered([](Asset& a) { a.name = "u.tar.gz"; }), "1.5.0", "name"},
        {tampered([](Asset& a) { a.sha256[0] = a.sha256[0] == '0' ? '1' : '0'; }), "1.5.0", "digest"},
        {tampered([](Asset& a) { a.size = 4; }), "1.5.0", "size"},
        {good, "1.5.1", "manifest version"},
        {signedAsset("t.tar.gz", "linux-x86_64", "v1.5.0"), "1.5.0", "version signed with a leading v"},
        {tampered([&](Asset& a) {
             // The message is the correct one; just the key differs from the one the trust was
             // built with.
             a.signature = otherSigner.signBase64(trust.signedAssetMessage("1.5.0", good));
         }),
         "1.5.0", "another key"},
        {signedOver("Other maker v1\ntidvane\n1.5.0\nt.tar.gz\n" + digestLine + "3\n"), "1.5.0",
         "domain tag"},
        {signedOver("Tidvane update record v1\nother\n1.5.0\nt.tar.gz\n" + digestLine + "3\n"), "1.5.0",
         "app"},
        {signedOver("Tidvane update record v1\ntidvane\n1.5.0\nt.tar.gz\n" + digestLine + "3"), "1.5.0",
         "last line feed left out"},
        {signedOver("Tidvane update record v1\r\ntidvane\r\n1.5.0\r\nt.tar.gz\r\n" + std::string(kDigest) +
                    "\r\n3\r\n"),
         "1.5.0", "carriage returns"},
        {signedOver("Tidvane update record v1\ntidvane\n1.5.0\nt.tar.gz\n" + digestLine + "03\n"), "1.5.0",
         "size with a leading zero"},
    };
    for (const auto& c : cases) {
        // The detail is the name in the manifest, so the renamed asset is reported as u.tar.gz.
        EXPECT_EQ(failureOf(manifest({c.asset}, c.version)), Failure(Kind::badSignature, c.asset.name))
            << c.why;
    }
    EXPECT_STREQ(Failure(Kind::badSignature, "t.tar.gz").what(),
                 "A assinatura de t.tar.gz não confere; atualização recusada.");
}

TEST_F(UpdateTrustTest, AMalformedRecordFailsEvenWhenItsSignatureMatches) {
    // Each asset is signed over its own (malformed) record, so only the record rule refuses it.
    auto signedRecord = [&](Asset asset) {
        asset.signature = signer.signBase64(trust.signedAssetMessage("1.5.0", asset));
        return asset;
    };
    Asset base = signedAsset("t.tar.gz");
    // Signs again after the change, unlike `tampered` above, so the signature matches the
    // malformed record. The changed names still end in .tar.gz; otherwise no asset would be chosen
    // and the kind would be noAsset.
    auto with = [&](auto change) {
        Asset asset = base;
        change(asset);
        return signedRecord(asset);
    };
    const std::string upper = "2C26B46B68FFC68FF99B453C1D30413413422D706483BFA0F98A5E886266E7AE";
    const struct {
        Asset asset;
        const char* why;
    } cases[] = {
        {with([&](Asset& a) { a.sha256 = upper; }), "digest in upper case"},
        {with([](Asset& a) { a.sha256.pop_back(); }), "digest of 63 digits"},
        {with([](Asset& a) { a.sha256.back() = 'g'; }), "digest with a non-hexadecimal digit"},
        {with([](Asset& a) { a.size = 0; }), "size 0"},
        {with([](Asset& a) { a.size = -3; }), "negative size"},
        {with([](Asset& a) { a.name = "sub/t.tar.gz"; }), "name with a slash"},
        {with([](Asset& a) { a.name = "t\n.tar.gz"; }), "name with a line feed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf(manifest({c.asset})), Failure(Kind::badSignature, c.asset.name)) << c.why;
    }
    // A signature of another length, or a good one spelled differently, is refused too.
    const std::string wrapped = base.signature.substr(0, 44) + "\n" + base.signature.substr(44);
    // 63 bytes encode to 84 characters without padding, so this is well-formed base64 that fails
    // on the length of the signature alone.
    const std::string truncated =
        test::base64(signer.sign(trust.signedAssetMessage("1.5.0", base)).substr(0, 63));
    // A 64-byte signature takes 88 characters and ends in "==". Appending "AAAA" therefore puts
    // padding before more data, and `wrapped` breaks the line in the middle. A lenient decoder
    // could skip the line breaks and blanks and recover the good signature, so these spellings
    // depend on strict decoding.
    for (const std::string& spelling :
         {truncated, base.signature + "AAAA", base.signature + "\n", wrapped, " " + base.signature}) {
        Asset asset = base;
        asset.signature = spelling;
        EXPECT_EQ(failureOf(manifest({asset})), Failure(Kind::badSignature, "t.tar.gz")) << spelling;
    }
}

// make does not throw on bad settings; it leaves publicKey empty, and evaluate later reports
// noPublicKey. Keys of 31, 32 and 33 bytes all encode to 44 characters, so the text length cannot
// tell them apart and the decoded length has to be checked. Cutting the key to 43 characters
// removes just its final "=".
TEST(UpdateTrustKey, TakesOnlyAValidKeyWithAServerAndADomainTag) {
    test::Ed25519Signer signer;
    const std::string key = signer.publicKeyBase64();
    ASSERT_EQ(key.size(), 44u);
    const struct {
        std::string key;
        std::string host;
        std::string tag;
        bool hasKey;
        const char* why;
    } cases[] = {
        {key, kHost, kTag, true, "valid"},
        {key, "127.0.0.1:8443", kTag, true, "address with a port"},
        {"", kHost, kTag, false, "no key configured"},
        {key.substr(0, 43), kHost, kTag, false, "43 characters"},
        {key + "\n", kHost, kTag, false, "trailing line break"},
        {test::base64(std::string(31, 'k')), kHost, kTag, false, "31 bytes"},
        {test::base64(std::string(33, 'k')), kHost, kTag, false, "33 bytes"},
        {key, "", kTag, false, "no server"},
        {key, "updates.test/evil", kTag, false, "server with a path"},
        {key, "user@updates.test", kTag, false, "server with user info"},
        {key, kHost, "", false, "no domain tag"},
        {key, kHost, "tag\nwith line", false, "domain tag of two lines"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateTrust::make("tidvane", c.key, c.host, c.tag).publicKey.has_value(), c.hasKey)
            << c.why;
    }
}

// The expected platform follows the architecture the test is built for, and the list holds exactly
// one name. The names must equal the manifest's platform strings, which are compared exactly.
TEST(UpdateTrustKey, TheAppsOwnTrustNamesTidvaneAndThisMachinesPlatform) {
    EXPECT_EQ(UpdateTrust::tidvane().appID, "tidvane");
    const auto& platforms = UpdateTrust::acceptedPlatforms();
#if defined(__x86_64__)
    EXPECT_EQ(platforms, std::vector<std::string>{"linux-x86_64"});
#elif defined(__aarch64__)
    EXPECT_EQ(platforms, std::vector<std::string>{"linux-arm64"});
#endif
}

// Leading zeros are allowed, as in "10.04.0", but blanks, a "v" and suffixes are not. The last row
// starts with a full-width digit one, which is several bytes in UTF-8 and does not count as a
// digit.
TEST(UpdateTrustVersion, PlainVersionIsThreeRunsOfDigits) {
    const struct {
        const char* version;
        bool plain;
    } cases[] = {
        {"1.2.3", true},   {"10.04.0", true},     {"0.0.0", true},  {"1.2", false},    {"1.2.3.4", false},
        {"1..3", false},   {"1.2.3-beta", false}, {"1.2.x", false}, {"v1.2.3", false}, {" 1.2.3", false},
        {"1.2.3 ", false}, {"", false},           {".1.2", false},  {"1.2.", false},   {"１.2.3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdateTrust::isPlainVersion(c.version), c.plain) << c.version;
}

// Adds a temporary folder to the signing fixture. `write` reuses one file name, so a loop gets a
// new file at the same path after the previous one was deleted.
class DownloadVerificationTest : public UpdateTrustTest {
protected:
    test::TempDir dir;
    std::string write(const std::string& content) { return dir.writeFile("pkg.tar.gz", content); }
};

TEST_F(DownloadVerificationTest, KeepsAFileOfTheSignedSizeAndDigest) {
    const std::string path = write("foo");
    // Success is a plain return; a refusal would throw and fail the test. The file must remain,
    // since deletion belongs to the refusals.
    trust.verifyDownload(path, signedAsset("pkg.tar.gz"));
    EXPECT_TRUE(std::filesystem::exists(path));
}

// "fo" and "fooo" have 2 and 4 bytes against the signed 3. "bar" has the right size, so it gets
// past the size check and is refused by its digest.
TEST_F(DownloadVerificationTest, DeletesAFileOfAnotherSizeOrDigest) {
    const struct {
        const char* content;
        Kind kind;
        const char* text;
    } cases[] = {
        {"fo", Kind::sizeMismatch,
         "O tamanho de pkg.tar.gz não confere com o assinado; o arquivo foi apagado."},
        {"fooo", Kind::sizeMismatch,
         "O tamanho de pkg.tar.gz não confere com o assinado; o arquivo foi apagado."},
        {"bar", Kind::digestMismatch,
         "O SHA-256 de pkg.tar.gz não confere com o assinado; o arquivo foi apagado."},
    };
    for (const auto& c : cases) {
        const std::string path = write(c.content);
        try {
            trust.verifyDownload(path, signedAsset("pkg.tar.gz"));
            // Reached only when verifyDownload returns normally; without it an accepted file would
            // skip the checks in the handler.
            ADD_FAILURE() << c.content << " was accepted";
        } catch (const Failure& failure) {
            // The detail is the asset's name, not the path of the file on disk.
            EXPECT_EQ(failure, Failure(c.kind, "pkg.tar.gz"));
            EXPECT_STREQ(failure.what(), c.text);
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << c.content;
    }
}

// A file that cannot be opened is a system error carrying its errno value, not a Failure, so
// callers have to handle both types.
TEST_F(DownloadVerificationTest, AMissingFileFailsWithTheFileError) {
    try {
        trust.verifyDownload(dir / "missing.tar.gz", signedAsset("pkg.tar.gz"));
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

// The target holds exactly the signed content "foo", so the refusal is due to the link and not to
// size or digest.
TEST_F(DownloadVerificationTest, ALinkInTheFilesPlaceIsNotFollowedAndIsRemoved) {
    const std::string real = dir.writeFile("real", "foo");
    const std::string link = dir / "pkg.tar.gz";
    std::filesystem::create_symlink(real, link);
    EXPECT_THROW(trust.verifyDownload(link, signedAsset("pkg.tar.gz")), std::system_error);
    // symlink_status examines the link itself, whereas exists on the path would follow it to the
    // target. The link must be gone and its target untouched.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_TRUE(std::filesystem::exists(real));
}

TEST(UpdateTrustHash, HashesWholeFilesInPiecesLikeOneShotHashing) {
    test::TempDir dir;
    EXPECT_EQ(UpdateTrust::sha256(dir.writeFile("empty")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // 3 MiB plus 17 bytes is 3145745, an odd length, so reading in pieces of an even size leaves a
    // shorter last piece that must be hashed too.
    std::string large(3 * (1 << 20) + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);
    // The reference value comes from OpenSSL's one-shot call over the whole buffer, independent of
    // how the file is read.
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(large.data(), large.size(), digest, &length, EVP_sha256(), nullptr);
    std::string expected;
    for (unsigned char byte : digest) {
        // Two digits and the closing NUL. "%02x" keeps the leading zero, so byte 10 becomes "0a"
        // and the text has 64 characters.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        expected += hex;
    }
    EXPECT_EQ(UpdateTrust::sha256(dir.writeFile("large", large)), expected);
    EXPECT_THROW(UpdateTrust::sha256(dir / "missing"), std::system_error);
}

}  // namespace
}  // namespace tidvane
