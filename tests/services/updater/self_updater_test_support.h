/*
 * Builds both sides of an update from one signer and one server, so they agree unless a test
 * breaks something on purpose. seams() gives the service the public key and host, signedAsset()
 * signs with the matching key, and manifestJson() with serveManifest() publish the offer.
 * signedAsset() only computes the package's address, so the test must serve the bytes there
 * itself.
 */
#pragma once

// A self-updater wired to a local HTTPS update server, a key pair made for the
// test and an in-memory settings store.

#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "services/updater/local_https_server.h"
#include "platform/user_defaults.h"
#include "services/updater/self_updater_service.h"
#include "support/ed25519_signer.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tidvane::test {

inline constexpr const char* kUpdateDomainTag = "Tidvane update record v1";

// A service built from seams() keeps a raw pointer to network and a callback holding this object,
// so it must be destroyed first.
class SelfUpdaterFixture {
public:
    LocalHttpsServer server;
    // Needs the server's certificate, so it must stay declared after server.
    ScopedTrustedCertificate trusted{server.certificate()};
    Ed25519Signer signer;
    // Shared by the services built in one test, so a later one sees what an earlier one stored.
    std::shared_ptr<platform::InMemoryUserDefaults> defaults =
        std::make_shared<platform::InMemoryUserDefaults>();
    QNetworkAccessManager network;
    std::vector<QUrl> opened;  // addresses and files the service asked the desktop to open
    bool openerWorks = true;   // what the desktop's opener answers

    UpdateTrust trust() const {
        return UpdateTrust::make("tidvane", signer.publicKeyBase64(), server.host().toStdString(),
                                 kUpdateDomainTag);
    }

    SelfUpdaterService::Seams seams(const std::string& version = "1.4.0") {
        SelfUpdaterService::Seams seams;
        seams.network = &network;
        seams.defaults = defaults;
        seams.trust = trust();
        // The default 1.4.0 is older than the 1.12.0 the install tests offer, although it sorts
        // after it as plain text.
        seams.identity = AppIdentity{"com.tidvane.Tidvane", version, "7"};
        // Must match the platform signedAsset() writes, or the offer would be for another system.
        seams.platforms = {"linux-x86_64"};
        // Reads openerWorks at the time of the call, so a test can change the answer after the
        // service exists.
        seams.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return openerWorks;
        };
        return seams;
    }

    // A package offered as `name`, signed for `version`, served below the app's folder.
    UpdateManifest::Asset signedAsset(const std::string& name, const std::string& content,
                                      const std::string& version) const {
        UpdateManifest::Asset asset;
        asset.name = name;
        asset.platform = "linux-x86_64";
        asset.size = static_cast<std::int64_t>(content.size());
        asset.sha256 = sha256Hex(content);
        asset.url = server.url(QString::fromStdString("/tidvane/" + version + "/" + name)).toStdString();
        // Signed last, because the message is made from the fields above; changing one afterwards
        // leaves a signature that no longer fits.
        asset.signature = signer.signBase64(trust().signedAssetMessage(version, asset));
        return asset;
    }

    static nlohmann::json manifestJson(const std::string& version,
                                       const std::vector<UpdateManifest::Asset>& assets) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& a : assets) {
            list.push_back({{"name", a.name},
                            {"platform", a.platform},
                            {"size", a.size},
                            {"sha256", a.sha256},
                            {"url", a.url},
                            {"signature", a.signature}});
        }
        return {{"schema", 1}, {"app", "tidvane"}, {"version", version}, {"assets", list}};
    }

    void serveManifest(const nlohmann::json& manifest, int status = 200) {
        server.respond("/tidvane/latest.json",
                       {status, QByteArray::fromStdString(manifest.dump()), true, "application/json"});
    }

    static std::string sha256Hex(const std::string& content);
};

}  // namespace tidvane::test
