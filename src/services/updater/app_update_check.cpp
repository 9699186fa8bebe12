// The app-update section: newer versions of the installed apps, asked of
// Homebrew, the App Store lookup service, the update feeds the apps name in
// their bundles and Flatpak, one source and one request after the other. The check
// only reads; every failure drops the entries it concerns, and a Flatpak
// listing that failed is also said, so that it never reads as "no update".
//
// What comes from outside is handled narrowly: brew runs by its absolute
// path with a time limit, and a cask token must look like one before it is
// shown or handed on (it ends up as an argument of brew); a feed address from
// a bundle is fetched only over http or https; every request has a size cap
// and a time limit; addresses offered for opening are kept only when they are
// web addresses.
#include <sys/stat.h>
#include <unistd.h>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "devtools/flatpak_tool.h"
#include "inspection/inspection_command.h"
#include "platform/desktop/app_roots.h"
#include "platform/file_url.h"
#include "services/updater/homebrew.h"
#include "model/formatting.h"
#include "platform/system_tools.h"
#include "services/background_work.h"
#include "services/updater/appcast_parser.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/updater/reply_holder.h"

namespace tidvane {
namespace {

constexpr const char* kAppStoreLookupBase = "https://itunes.apple.com/";
constexpr std::size_t kMaxAppStoreLookups = 12;
constexpr std::size_t kMaxFeedRequests = 15;
constexpr const char* kAppStoreNotes = "Disponível na App Store.";

using nlohmann::json;

std::optional<std::string> stringField(const json& object, const char* key) {
    const auto value = object.find(key);
    if (value == object.end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// An address that may be offered for opening: a valid http or https address.
std::optional<std::string> webAddress(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    return text;
}

// ---- Homebrew ----

// First letter of each word upper-case, the rest lower-case; a word starts
// after anything that is not a letter or a digit ("visual-studio-code" gives
// "Visual-Studio-Code"). Tokens are ASCII.
std::string capitalizedWords(std::string_view token) {
    std::string out;
    bool wordStart = true;
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte)));
        wordStart = std::isalnum(byte) == 0;
    }
    return out;
}

std::vector<UpdatableApp> homebrewUpdates(const std::string& output) {
    const json document = json::parse(output, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return {};
    const auto casks = document.find("casks");
    if (casks == document.end() || !casks->is_array()) return {};
    if (!std::all_of(casks->begin(), casks->end(), [](const json& cask) { return cask.is_object(); }))
        return {};

    std::vector<UpdatableApp> updates;
    for (const json& cask : *casks) {
        const std::string token = stringField(cask, "name").value_or("cask");
        if (!DiskScannerService::isValidCaskToken(token)) continue;
        std::string current = "?";
        if (const auto installed = cask.find("installed_versions");
            installed != cask.end() && installed->is_array() && !installed->empty() &&
            installed->front().is_string()) {
            current = installed->front().get<std::string>();
        }
        updates.push_back(UpdatableApp{
            .id = platform::Uuid(),
            .name = capitalizedWords(token),
            .bundleIdentifier = "homebrew.cask." + token,
            .bundleURL = std::nullopt,
            .currentVersion = current,
            .latestVersion = stringField(cask, "current_version").value_or("Nova"),
            .source = UpdateSource::homebrew,
            .releaseNotes = "Atualização via Homebrew (`brew upgrade --cask " + token + "`).",
            .downloadOrStoreURL = std::nullopt,
            .caskToken = token,
            .isSkipped = false,
        });
    }
    return updates;
}

// Nothing when brew is not installed.
QFuture<std::optional<InspectionCommandResult>> startBrew(QThreadPool* pool, double timeLimitSeconds) {
    return runInBackground(*pool, [timeLimitSeconds]() -> std::optional<InspectionCommandResult> {
        const auto brew = homebrewExecutable();
        if (!brew) return std::nullopt;
        return InspectionCommand::run(*brew, {"outdated", "--cask", "--json=v2"}, timeLimitSeconds);
    });
}

// ---- requests ----

struct RequestLimits {
    int idleMilliseconds;
    int totalMilliseconds;
    qint64 maxBytes;
};

// The body of one GET, or nothing after a transport failure, a time-out or a
// body larger than the cap. The HTTP status does not decide: an error page
// simply fails to parse. Nothing of a request is kept (no cookies, cache or
// credentials).
QCoro::Task<std::optional<QByteArray>> fetch(QPointer<QNetworkAccessManager> network, QUrl url,
                                             RequestLimits limits) {
    if (!network) co_return std::nullopt;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(limits.idleMilliseconds);

    const ReplyHolder reply(network->get(request));
    bool cut = false;
    const auto cutShort = [&] {
        if (cut) return;
        cut = true;
        reply.abortSoon();
    };
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&](qint64 received, qint64 announced) {
                         if (received > limits.maxBytes || announced > limits.maxBytes) cutShort();
                     });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), cutShort);
    deadline.start(limits.totalMilliseconds);
    co_await reply.get();
    deadline.stop();
    if (!reply || cut) co_return std::nullopt;
    // A status line arrived: whatever the status, the body is the answer.
    if (reply->error() != QNetworkReply::NoError &&
        !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_return std::nullopt;
    QByteArray body = reply->readAll();
    if (body.size() > limits.maxBytes) co_return std::nullopt;
    co_return body;
}


// An update of an installed app found by the App Store lookup or a feed.
UpdatableApp updateOf(const InstalledApp& app, std::string latestVersion, UpdateSource source, std::string notes,
                      std::optional<std::string> link) {
    return UpdatableApp{
        .id = platform::Uuid(),
        .name = app.name,
        .bundleIdentifier = app.bundleIdentifier,
        .bundleURL = app.bundleURL,
        .currentVersion = app.version,
        .latestVersion = std::move(latestVersion),
        .source = source,
        .releaseNotes = std::move(notes),
        .downloadOrStoreURL = std::move(link),
        .caskToken = std::nullopt,
        .isSkipped = false,
    };
}
// ---- the App Store ----

std::optional<QUrl> lookupAddress(const std::string& base, const std::string& bundleIdentifier) {
    // Every byte but the unreserved ones is escaped, so an identifier can add
    // nothing to the query but its own value.
    const QByteArray identifier = QUrl::toPercentEncoding(QString::fromStdString(bundleIdentifier));
    const QUrl url(QString::fromStdString(base) + QStringLiteral("lookup?bundleId=") +
                       QString::fromLatin1(identifier) + QStringLiteral("&country=BR"),
                   QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<UpdatableApp> appStoreUpdate(const InstalledApp& app, const QByteArray& body) {
    const json document = json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto results = document.find("results");
    if (results == document.end() || !results->is_array() || results->empty() ||
        !results->front().is_object())
        return std::nullopt;
    const json& first = results->front();
    const auto version = stringField(first, "version");
    if (!version || !AppVersion::isNewer(*version, app.version)) return std::nullopt;
    const auto store = stringField(first, "trackViewUrl");
    return updateOf(app, *version, UpdateSource::appStore, stringField(first, "releaseNotes").value_or(kAppStoreNotes),
                    store ? webAddress(*store) : std::nullopt);
}

// ---- update feeds ----

// A feed address from a bundle is fetched only over the web.
std::optional<QUrl> feedAddress(const InstalledApp& app) {
    if (!app.feedURL || !webAddress(*app.feedURL)) return std::nullopt;
    return QUrl(QString::fromStdString(*app.feedURL), QUrl::StrictMode);
}

std::optional<UpdatableApp> feedUpdate(const InstalledApp& app, const QUrl& feed, const QByteArray& body) {
    const auto parsed = SimpleAppcastParser::parseLatestVersion(body);
    if (!parsed || !AppVersion::isNewer(parsed->version, app.version)) return std::nullopt;
    std::string notes = !parsed->notes.empty()
                            ? parsed->notes
                            : "Nova versão publicada no feed Sparkle (" + feed.host().toStdString() + ").";
    return updateOf(app, parsed->version, UpdateSource::sparkle, std::move(notes),
                    parsed->downloadURL ? webAddress(*parsed->downloadURL) : std::nullopt);
}

// ---- Flatpak ----

struct FlatpakCheck {
    std::vector<UpdatableApp> updates{};
    std::string failure{};
};

// Flatpak decides what is pending, as Homebrew does: the versions are only
// compared to tell a rebuild of the same version. An update is shown under
// the installed app of the same id and installation when the scan listed it.
FlatpakCheck flatpakUpdates(const std::vector<InstalledApp>& installed, const platform::LinuxAppRoots& roots,
                            const DeviceRemoval::CommandRunner& run) {
    FlatpakCheck check;
    std::vector<std::string> reasons;
    for (const auto& installation : roots.flatpakInstallations()) {
        // Nothing is installed where there is no installation yet.
        struct stat status {};
        if (::stat(installation.path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        auto pending = FlatpakTool::pendingUpdates(installation, run);
        if (!pending.failure.empty()) {
            if (std::find(reasons.begin(), reasons.end(), pending.failure) == reasons.end())
                reasons.push_back(std::move(pending.failure));
            continue;
        }
        for (const auto& update : pending.updates) {
            const std::string deployment = platform::appendPath(installation.path, "app/" + update.identifier);
            const auto app = std::find_if(installed.begin(), installed.end(), [&](const InstalledApp& candidate) {
                return candidate.bundleIdentifier == update.identifier && candidate.bundleURL == deployment;
            });
            const bool listed = app != installed.end();
            std::string notes = "Atualização via Flatpak (flatpak update " + update.identifier + ")";
            if (!update.origin.empty()) notes += " do repositório " + update.origin;
            check.updates.push_back(UpdatableApp{
                .id = platform::Uuid(),
                .name = listed ? app->name : update.identifier,
                .bundleIdentifier = update.identifier,
                .bundleURL = deployment,
                .currentVersion = listed ? app->version : "?",
                .latestVersion = update.version.empty() ? "Nova" : update.version,
                .source = UpdateSource::flatpak,
                .releaseNotes = notes + ".",
            });
        }
    }
    for (const auto& reason : reasons) {
        check.failure += (check.failure.empty() ? "O Flatpak não listou as atualizações: " : "; ") + reason;
    }
    return check;
}

QFuture<FlatpakCheck> startFlatpakCheck(QThreadPool* pool, std::vector<InstalledApp> installed,
                                        platform::LinuxAppRoots roots, DeviceRemoval::CommandRunner run) {
    return runInBackground(*pool, [installed = std::move(installed), roots = std::move(roots), run = std::move(run)] {
        return flatpakUpdates(installed, roots, run ? run : DeviceRemoval::CommandRunner(DeviceRemoval::system));
    });
}

}  // namespace

bool DiskScannerService::anyAppUpdateSource(const std::vector<InstalledApp>& installedApps) {
    if (FlatpakTool::isAvailable() || homebrewExecutable()) return true;
    return std::any_of(installedApps.begin(), installedApps.end(),
                       [](const InstalledApp& app) { return app.hasAppStoreReceipt || feedAddress(app); });
}

QCoro::Task<DiskScannerService::AppUpdateCheck> DiskScannerService::checkAppUpdatesOffMain(
    std::vector<InstalledApp> installedApps, AppUpdateSources sources) {
    const QPointer<QNetworkAccessManager> network(sources.network);
    std::vector<UpdatableApp> updates;

    QFuture<std::optional<InspectionCommandResult>> brew =
        startBrew(sources.pool ? sources.pool : QThreadPool::globalInstance(), sources.brewTimeLimitSeconds);
    const std::optional<InspectionCommandResult> outdated = co_await brew;
    if (outdated && !outdated->timedOut) {
        for (auto& update : homebrewUpdates(outdated->output)) updates.push_back(std::move(update));
    }

    const RequestLimits lookupLimits{sources.idleTimeoutMilliseconds, sources.totalTimeoutMilliseconds,
                                     sources.maxLookupBytes};
    std::size_t asked = 0;
    for (const InstalledApp& app : installedApps) {
        if (!app.hasAppStoreReceipt) continue;
        if (asked++ == kMaxAppStoreLookups) break;
        const auto address = lookupAddress(sources.appStoreLookupBase, app.bundleIdentifier);
        if (!address) continue;
        QCoro::Task<std::optional<QByteArray>> request = fetch(network, *address, lookupLimits);
        const std::optional<QByteArray> body = co_await request;
        if (!body) continue;
        if (auto update = appStoreUpdate(app, *body)) updates.push_back(std::move(*update));
    }

    const RequestLimits feedLimits{sources.idleTimeoutMilliseconds, sources.totalTimeoutMilliseconds,
                                   sources.maxFeedBytes};
    std::size_t fetched = 0;
    for (const InstalledApp& app : installedApps) {
        const auto feed = feedAddress(app);
        if (!feed) continue;
        if (fetched++ == kMaxFeedRequests) break;
        QCoro::Task<std::optional<QByteArray>> request = fetch(network, *feed, feedLimits);
        const std::optional<QByteArray> body = co_await request;
        if (!body) continue;
        if (auto update = feedUpdate(app, *feed, *body)) updates.push_back(std::move(*update));
    }

    QFuture<FlatpakCheck> flatpak =
        startFlatpakCheck(sources.pool ? sources.pool : QThreadPool::globalInstance(), std::move(installedApps),
                          std::move(sources.linuxRoots), std::move(sources.runTool));
    FlatpakCheck fromFlatpak = co_await flatpak;
    for (auto& update : fromFlatpak.updates) updates.push_back(std::move(update));
    co_return AppUpdateCheck{.updates = std::move(updates), .failure = std::move(fromFlatpak.failure)};
}

QCoro::Task<> DiskScannerService::scanForAppUpdates() {
    // A second check beside the first could end first and clear the flag
    // while the first still runs; it is refused instead.
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::scanForAppUpdates);
    if (!busy) co_return;
    const QPointer<DiskScannerService> self(this);
    if (installedApps_.empty()) {
        QFuture<AppsAndLeftovers> scan = startAppsScan();
        AppsAndLeftovers found = co_await scan;
        if (!self) co_return;
        setInstalledApps(std::move(found.apps));
        setLeftoverGroups(std::move(found.groups));
    }
    QCoro::Task<AppUpdateCheck> check = checkAppUpdatesOffMain(installedApps_, appUpdateSources());
    AppUpdateCheck found = co_await check;
    if (!self) co_return;
    setUpdatableApps(std::move(found.updates));
    setAppUpdateCheckFailure(std::move(found.failure));
    setHasAppUpdateSources(anyAppUpdateSource(installedApps_));
}

void DiskScannerService::toggleSkipUpdate(const platform::Uuid& id) {
    const auto found = std::find_if(updatableApps_.begin(), updatableApps_.end(),
                                    [&](const UpdatableApp& app) { return app.id == id; });
    if (found == updatableApps_.end()) return;
    found->isSkipped = !found->isSkipped;
    Q_EMIT updatableAppChanged(static_cast<int>(found - updatableApps_.begin()));
}

DiskScannerService::AppUpdateSources DiskScannerService::appUpdateSources() {
    AppUpdateSources sources;
    if (context_.network) {
        sources.network = context_.network;
    } else {
        if (!ownNetwork_) ownNetwork_ = new QNetworkAccessManager(this);
        sources.network = ownNetwork_;
    }
    sources.appStoreLookupBase =
        context_.appStoreLookupBase.empty() ? std::string(kAppStoreLookupBase) : context_.appStoreLookupBase;
    sources.pool = &pool_;
    sources.linuxRoots = platform::LinuxAppRoots::forHome(context_.homeFolder());
    sources.runTool = context_.runTool;
    return sources;
}

}  // namespace tidvane
