// State, settings and the update check of the self-updater.
#include "services/updater/self_updater_service.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <cctype>
#include <variant>

#include "platform/date.h"
#include "platform/json_fields.h"
#include "services/updater/network_failure.h"
#include "services/updater/reply_holder.h"
#include "services/workspace_opener.h"

namespace tidvane {
namespace {

constexpr const char* kAutoCheckKey = "Tidvane.AutoCheckUpdatesOnLaunch";
constexpr const char* kLastCheckKey = "Tidvane.LastUpdateCheckDate";
// Bodies of this size or more are not manifests.
constexpr qint64 kManifestByteLimit = 262'144;

QString text(const std::string& value) { return QString::fromStdString(value); }

QDateTime toDateTime(platform::Date date) {
    // The cast drops everything below a millisecond, the finest step QDateTime holds: 1.2345 s
    // becomes 1234 ms.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

// A stored value read as a Boolean the way a user-defaults store converts:
// numbers are true unless zero, texts are true when they read "yes", "true"
// or a non-zero integer.
bool booleanConversion(const platform::UserDefaults::Value& value) {
    return std::visit(
        [](const auto& stored) -> bool {
            using T = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<T, bool>) {
                return stored;
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
                return stored != 0;
            } else if constexpr (std::is_same_v<T, std::string>) {
                std::string lower = stored;
                // tolower is undefined for negative values other than EOF, so each char goes in as
                // unsigned char.
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                if (lower == "yes" || lower == "true") return true;
                // stoll throws when the text starts with no integer or with one too large for long
                // long, and both cases read as false. So "1" gives true, while "0" and "no" give
                // false.
                try {
                    return std::stoll(lower) != 0;
                } catch (const std::exception&) {
                    return false;
                }
            } else {
                return false;
            }
        },
        value);
}

// Sets a flag for as long as it lives, on every way out of a scope.
class BusyWhileAlive {
public:
    BusyWhileAlive(SelfUpdaterService* owner, void (SelfUpdaterService::*set)(bool)) : owner_(owner), set_(set) {
        (owner_->*set_)(true);
    }
    // The service may be destroyed while the check is suspended; the QPointer is then null and the
    // setter is not called.
    ~BusyWhileAlive() {
        if (owner_) (owner_->*set_)(false);
    }
    // A copy would switch the flag off as soon as the first of the two ended.
    BusyWhileAlive(const BusyWhileAlive&) = delete;
    BusyWhileAlive& operator=(const BusyWhileAlive&) = delete;

private:
    QPointer<SelfUpdaterService> owner_;
    void (SelfUpdaterService::*set_)(bool);
};

}  // namespace

SelfUpdaterService::SelfUpdaterService(QObject* parent) : SelfUpdaterService(Seams{}, parent) {}

// Members are initialised in the order the header declares them, so seams_ is filled before
// defaults_, trust_ and network_ read it. A client created here is a child of the service and is
// deleted with it; one passed in keeps its owner.
SelfUpdaterService::SelfUpdaterService(Seams seams, QObject* parent)
    : QObject(parent),
      seams_(std::move(seams)),
      defaults_(seams_.defaults ? seams_.defaults : platform::UserDefaults::standard()),
      trust_(seams_.trust),
      network_(seams_.network ? seams_.network : new QNetworkAccessManager(this)),
      pool_(std::make_unique<QThreadPool>()) {
    if (defaults_->value(kLastCheckKey)) {
        if (auto stored = defaults_->dateValue(kLastCheckKey)) lastCheckDate_ = toDateTime(*stored);
    }
    // A missing key has to be told apart from a stored false: only the missing one falls back to
    // true.
    const auto autoCheck = defaults_->value(kAutoCheckKey);
    autoCheckOnLaunch_ = autoCheck ? booleanConversion(*autoCheck) : true;
}

// pool_ is declared last and so destroyed first; QThreadPool's destructor waits for its running
// tasks before the other members go.
SelfUpdaterService::~SelfUpdaterService() = default;

QString SelfUpdaterService::currentVersion() const {
    // The fallback is also what the User-Agent header carries and what trust_.evaluate compares
    // the manifest with.
    return seams_.identity.version.empty() ? QStringLiteral("1.0.0") : text(seams_.identity.version);
}

QString SelfUpdaterService::currentBuild() const {
    return seams_.identity.build.empty() ? QStringLiteral("1") : text(seams_.identity.build);
}

QUrl SelfUpdaterService::downloadsPageURL() const { return QUrl(text(trust_.downloadsPageURL())); }

void SelfUpdaterService::setAutoCheckOnLaunch(bool value) {
    // Written before the comparison, so that setting true while the key is missing still stores
    // the choice, although no signal follows.
    defaults_->set(kAutoCheckKey, value);
    if (autoCheckOnLaunch_ == value) return;
    autoCheckOnLaunch_ = value;
    emit autoCheckOnLaunchChanged();
}

void SelfUpdaterService::openDownloadsPage() { open(downloadsPageURL()); }

bool SelfUpdaterService::open(const QUrl& url) {
    if (seams_.openUrl) return seams_.openUrl(url);
    // True from the desktop opener means only that a thread was started to run xdg-open, not that
    // a page appeared.
    return WorkspaceOpener::desktop()->tryOpenURL(url.toString(QUrl::FullyEncoded).toStdString());
}

QString SelfUpdaterService::openDownloadsPageAfterRefusal(const std::string& pageURL) {
    if (open(QUrl(text(pageURL)))) return QStringLiteral("A página de downloads foi aberta.");
    return QStringLiteral("Baixe a nova versão em %1.").arg(text(pageURL));
}

// Sends one request, suspends until the reply ends, then sorts the outcome in a fixed order:
// timeout, no HTTP answer, a status other than 200, an unreadable body, and last the verdict of
// trust_.evaluate.
QCoro::Task<> SelfUpdaterService::checkForUpdates(bool silent) {
    if (isChecking_) co_return;
    // No request goes out without a key, and the last check date stays as it was.
    if (!trust_.publicKey) {
        if (!silent)
            setStatusMessage(
                QString::fromUtf8(UpdateTrust::Failure(UpdateTrust::Failure::Kind::noPublicKey).what()));
        co_return;
    }
    QPointer<SelfUpdaterService> self(this);
    // Nothing suspends between the isChecking_ test and this line, so a second call on the same
    // thread cannot slip in between. As an early local it is destroyed late: isChecking turns off
    // after the results and the date are published.
    BusyWhileAlive checking(this, &SelfUpdaterService::setChecking);
    if (!silent) setStatusMessage(QStringLiteral("Verificando se há atualizações do Tidvane..."));

    QNetworkRequest request(QUrl(text(trust_.latestURL())));
    // The manifest is neither read from a cache nor saved to one; an old copy could hide a new
    // version.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(seams_.manifestIdleMilliseconds);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", "Tidvane-App/" + currentVersion().toUtf8());

    const ReplyHolder reply(network_->get(request));
    // A body this large is no manifest: stop receiving it instead of holding it all.
    bool oversized = false;
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64) {
        // The flag keeps later progress signals from asking for the abort again.
        if (received >= kManifestByteLimit && !oversized) {
            oversized = true;
            reply.abortSoon();
        }
    });
    bool pastDeadline = false;
    // The transfer timeout restarts whenever bytes arrive, so it cannot bound the whole request.
    // With the default limits, a server sending a byte every 5 s never reaches the 8 s idle limit
    // but is ended here at 30 s.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply.get(), [&] {
        pastDeadline = true;
        reply.abortSoon();
    });
    deadline.start(seams_.manifestTotalMilliseconds);
    co_await reply.get();
    // The service can be gone after the suspension, so no member may be touched before this test.
    if (!self || !reply) co_return;
    deadline.stop();

    // Qt ends a transfer that stays idle too long as "canceled"; only this
    // check cancels otherwise, for an oversized body.
    const bool timedOut =
        pastDeadline || (!oversized && reply->error() == QNetworkReply::OperationCanceledError);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status, because a reply cut off midway may already carry a 200.
    if (timedOut) {
        if (!silent)
            setStatusMessage(
                QStringLiteral("Falha ao conectar com o servidor: o servidor não respondeu a tempo."));
    } else if (!status.isValid() && reply->error() != QNetworkReply::NoError && !oversized) {
        if (!silent)
            setStatusMessage(QStringLiteral("Falha ao conectar com o servidor: ") +
                             networkFailureText(*reply.get()) + QStringLiteral("."));
    } else if (const int code = status.isValid() ? status.toInt() : 0; code != 200) {
        if (!silent) {
            setStatusMessage(
                QStringLiteral("Não foi possível verificar atualizações no momento (status: %1).").arg(code));
        }
    } else {
        const QByteArray body = oversized ? QByteArray() : reply->readAll();
        std::optional<UpdateManifest> manifest;
        // The size is tested again on the bytes actually read: 262,143 are decoded, 262,144 are
        // not.
        if (!oversized && body.size() < kManifestByteLimit) {
            try {
                manifest = UpdateManifest::decode(
                    std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
            } catch (const platform::JsonDecodingError&) {
            }
        }
        if (!manifest) {
            if (!silent) setStatusMessage(QStringLiteral("Resposta de atualização ilegível."));
        } else {
            try {
                // Three results are possible: an asset to offer, nothing when there is no update
                // to offer, or a thrown Failure when the manifest is refused.
                const auto asset =
                    trust_.evaluate(*manifest, currentVersion().toStdString(), seams_.platforms);
                if (!asset) {
                    // Withdraws an offer left by an earlier check.
                    setAvailableUpdate(std::nullopt);
                    if (!silent)
                        setStatusMessage(
                            QStringLiteral("O Tidvane v%1 está atualizado!").arg(currentVersion()));
                } else {
                    AppUpdateInfo info = AppUpdateInfo::from(*manifest, *asset, trust_.downloadsPageURL());
                    info.verifiedAsset = *asset;
                    setAvailableUpdate(std::move(info));
                    // Shown even for a silent check, as is the refusal below, since both need the
                    // user's attention.
                    setStatusMessage(
                        QStringLiteral("Nova versão %1 disponível!").arg(text(manifest->version)));
                }
            } catch (const UpdateTrust::Failure& failure) {
                // A refused manifest also withdraws an earlier offer, so that nothing stays
                // installable beside the error.
                setAvailableUpdate(std::nullopt);
                setStatusMessage(QString::fromUtf8(failure.what()));
            }
        }
    }
    // Reached after failures and timeouts too: the date tells when a request was last made, not
    // when one last succeeded.
    recordCheckDate();
}

void SelfUpdaterService::recordCheckDate() {
    const platform::Date now = platform::now();
    defaults_->set(kLastCheckKey, now);
    const QDateTime value = toDateTime(now);
    if (value == lastCheckDate_) return;
    lastCheckDate_ = value;
    emit lastCheckDateChanged();
}

void SelfUpdaterService::setChecking(bool value) {
    if (isChecking_ == value) return;
    isChecking_ = value;
    emit isCheckingChanged();
}

void SelfUpdaterService::setDownloading(bool value) {
    if (isDownloading_ == value) return;
    isDownloading_ = value;
    emit isDownloadingChanged();
}

void SelfUpdaterService::setInstalling(bool value) {
    if (isInstalling_ == value) return;
    isInstalling_ = value;
    emit isInstallingChanged();
}

void SelfUpdaterService::setDownloadProgress(double value) {
    // Clamped before the comparison, so 1.2 after 1.0 counts as unchanged and emits nothing.
    value = std::clamp(value, 0.0, 1.0);
    if (downloadProgress_ == value) return;
    downloadProgress_ = value;
    emit downloadProgressChanged();
}

void SelfUpdaterService::setAvailableUpdate(std::optional<AppUpdateInfo> value) {
    // Compares the whole offer, so replacing one version by another still notifies, although
    // hasAvailableUpdate stays true.
    if (availableUpdate_ == value) return;
    availableUpdate_ = std::move(value);
    emit availableUpdateChanged();
}

void SelfUpdaterService::setStatusMessage(std::optional<QString> value) {
    // No message and an empty message count as different here, although statusMessageText gives an
    // empty string for both.
    if (statusMessage_ == value) return;
    statusMessage_ = std::move(value);
    emit statusMessageChanged();
}

}  // namespace tidvane
