// Download, verification and installation of the app's own update.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroFuture>
#include <QCoroNetworkReply>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "model/finding_presentation.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/running_program.h"
#include "platform/system_tools.h"
#include "services/background_work.h"
#include "services/updater/network_failure.h"
#include "services/updater/reply_holder.h"
#include "services/updater/self_updater_service.h"
#include "update/install_script.h"
#include "update/install_target.h"
#include "update/installed_files.h"
#include "update/package_unpacker.h"
#include "update/update_verifier.h"

namespace tidvane {
namespace {

constexpr int kQuitDelayMilliseconds = 300;

// A failure of the download or the installation, with its Portuguese sentence.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString qtText(const std::string& value) { return QString::fromStdString(value); }

// "60 segundos", "30 minutos": a time limit as the user reads it.
std::string durationText(int milliseconds) {
    const int seconds = std::max(1, (milliseconds + 999) / 1000);
    if (seconds % 60 == 0) return std::to_string(seconds / 60) + (seconds == 60 ? " minuto" : " minutos");
    return std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

// A file name that names a file inside a folder and nothing else.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Removes one of our private folders, never following a link; a failure
// leaves it for the start-up cleanup of old temporary folders.
void removePrivateFolder(const std::string& folder) {
    if (folder.empty()) return;
    const platform::UniqueFd parent(
        ::open(platform::parentPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent) return;
    try {
        platform::removeTreeAt(parent.get(), platform::lastPathComponent(folder));
    } catch (const std::exception&) {
    }
}

// The blocking steps run on the service's pool and hand their failure back as
// text. (Plain functions rather than capturing lambdas: a lambda that copied
// a capture inside a coroutine freed it twice when built with GCC 12.)
std::optional<std::string> verifyPackage(const UpdateTrust& trust, const std::string& package,
                                         const UpdateManifest::Asset& asset) {
    try {
        trust.verifyDownload(package, asset);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

std::optional<std::string> unpackInto(const std::string& package, PackageKind kind,
                                      const std::string& bundle, std::uint64_t maxBytes) {
    try {
        unpackPackage(package, kind, bundle, maxBytes);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// The prefix an update may replace, checked before anything is downloaded:
// the refusal's sentence, or nothing.
std::optional<std::string> checkPrefix(const std::string& target) {
    try {
        checkInstalledPrefix(target);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// Replaces the listed files of `target` with those of the unpacked bundle
// and waits for the result: nothing once the new version is in place, the
// sentence of the failure otherwise. The prefix is checked again, since it
// may have changed while the package was downloaded.
std::optional<std::string> replaceInstallation(const std::string& target, const std::string& bundle,
                                               const std::string& workFolder, const std::string& script) {
    try {
        const std::vector<InstalledFile> installed = checkInstalledPrefix(target);
        const ReplacementPlan plan = planReplacement(target, installed, bundle);
        ReplaceRequest request{target, bundle, platform::appendPath(workFolder, "old-files"),
                               platform::appendPath(workFolder, "new-files")};
        writePathList(request.oldList, plan.oldPaths);
        writePathList(request.newList, plan.newPaths);
        switch (runReplaceStep(script, request, platform::SystemTools::current())) {
            case ReplaceOutcome::replaced:
                return std::nullopt;
            case ReplaceOutcome::rolledBack:
                return "A nova versão não pôde ser posta em " + target +
                       "; a versão instalada ficou como estava.";
            case ReplaceOutcome::partlyRestored:
                return "A nova versão não pôde ser posta em " + target +
                       " e alguns arquivos não puderam ser restaurados; reinstale o Tidvane.";
        }
        return "O script de instalação terminou de forma inesperada.";
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

}  // namespace

QCoro::Task<> SelfUpdaterService::downloadAndInstallUpdate() {
    // A check may replace the offer meanwhile; this download keeps the record it started with.
    const std::optional<AppUpdateInfo> update = availableUpdate_;
    if (!update || !update->verifiedAsset || !update->downloadURL) {
        setStatusMessage(QStringLiteral("Pacote de atualização não encontrado."));
        co_return;
    }
    const UpdateManifest::Asset asset = *update->verifiedAsset;
    const QUrl url(qtText(*update->downloadURL), QUrl::StrictMode);
    QPointer<SelfUpdaterService> self(this);

    // Where the update goes is settled before anything is downloaded: a
    // prefix without the list of our files, with files of ours that changed,
    // or that this user cannot write sends the user to the downloads page.
    const std::string executable =
        seams_.executablePath.empty() ? platform::runningExecutablePath() : seams_.executablePath;
    const std::string home = seams_.homeFolder.empty() ? platform::homeDirectory() : seams_.homeFolder;
    const std::optional<std::string> target = replaceableInstallPrefix(executable, home);
    if (!target) {
        setStatusMessage(
            QStringLiteral("Este Tidvane não roda de uma pasta de instalação própria que possa ser "
                           "substituída; nada foi instalado. ") +
            openDownloadsPageAfterRefusal(update->htmlURL));
        co_return;
    }
    // Busy from here on, so the screens offer no second installation.
    setDownloading(true);
    setStatusMessage(QStringLiteral("Conferindo a instalação atual..."));
    const std::optional<std::string> prefixProblem =
        co_await runInBackground(*pool_, &checkPrefix, *target);
    if (!self) co_return;
    if (prefixProblem) {
        failInstallation(QString::fromStdString(*prefixProblem), update->htmlURL);
        co_return;
    }

    setDownloadProgress(0);
    setStatusMessage(QStringLiteral("Baixando %1...").arg(qtText(asset.name)));

    std::string workFolder;
    std::string package;
    std::optional<QString> downloadError;
    try {
        workFolder = seams_.temporaryRoot.empty() ? platform::makePrivateFolder("Tidvane-update-")
                                                  : platform::makePrivateFolder(seams_.temporaryRoot, "Tidvane-update-");
        package = co_await downloadPackage(workFolder, asset, url);
    } catch (const std::exception& error) {
        downloadError = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    if (downloadError) {
        removePrivateFolder(workFolder);
        failInstallation(*downloadError, update->htmlURL);
        co_return;
    }

    setStatusMessage(QStringLiteral("Conferindo a integridade do pacote..."));
    const std::optional<std::string> verificationError =
        co_await runInBackground(*pool_, &verifyPackage, trust_, package, asset);
    if (!self) co_return;
    if (verificationError) {
        // The verification removed the package; the downloads page is not the answer to a bad copy.
        removePrivateFolder(workFolder);
        setDownloading(false);
        setStatusMessage(QStringLiteral("Erro ao atualizar: ") + QString::fromStdString(*verificationError));
        co_return;
    }

    setDownloading(false);
    setInstalling(true);
    setStatusMessage(QStringLiteral("Instalando nova versão..."));
    std::optional<InstallOutcome> outcome;
    std::optional<QString> installError;
    try {
        outcome = co_await performAppInstallation(*target, workFolder, package, asset, update->version);
    } catch (const std::exception& error) {
        installError = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    if (installError) {
        failInstallation(*installError, update->htmlURL);
        co_return;
    }
    switch (*outcome) {
        case InstallOutcome::scriptStarted:
            setStatusMessage(QStringLiteral("Atualização concluída! Reiniciando..."));
            QTimer::singleShot(kQuitDelayMilliseconds, this, [this] {
                if (seams_.quit) {
                    seams_.quit();
                } else {
                    QCoreApplication::quit();
                }
            });
            break;
        case InstallOutcome::noBundle:
            setInstalling(false);
            setStatusMessage(QStringLiteral("O pacote baixado não trouxe o Tidvane; nada foi instalado. ") +
                             openDownloadsPageAfterRefusal(update->htmlURL));
            break;
        case InstallOutcome::replacedWithoutRestart:
            setInstalling(false);
            setStatusMessage(
                QStringLiteral("Atualização concluída! Feche e abra o Tidvane para usar a nova versão."));
            break;
    }
}

void SelfUpdaterService::failInstallation(const QString& description, const std::string& pageURL) {
    setDownloading(false);
    setInstalling(false);
    setStatusMessage(QStringLiteral("Erro ao atualizar: ") + description);
    open(QUrl(qtText(pageURL)));
}

QCoro::Task<std::string> SelfUpdaterService::downloadPackage(const std::string& workFolder,
                                                             const UpdateManifest::Asset& asset,
                                                             const QUrl& url) {
    // The name on disk is the signed one, never what the server suggests.
    if (!isPlainFileName(asset.name)) {
        throw UpdateError("O nome do pacote (" + asset.name + ") não é um nome de arquivo simples.");
    }
    const std::string path = platform::appendPath(workFolder, asset.name);
    platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        throw UpdateError("Não foi possível criar o arquivo do pacote: " + platform::errnoDescription(errno) +
                          ".");

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(seams_.downloadIdleMilliseconds);
    const ReplyHolder reply(network_->get(request));

    std::optional<std::string> refusal;
    std::int64_t written = 0;
    auto refuse = [&](std::string sentence) {
        if (refusal) return;
        refusal = std::move(sentence);
        reply.abortSoon();
    };
    auto store = [&] {
        if (refusal) return;
        const QByteArray chunk = reply->readAll();
        if (chunk.size() > asset.size - written) {
            refuse("O servidor enviou mais dados que o tamanho assinado de " + asset.name +
                   "; o download foi interrompido.");
        } else if (!platform::writeAll(
                       file.get(),
                       std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())))) {
            refuse("Não foi possível gravar o pacote: " + platform::errnoDescription(errno) + ".");
        } else {
            written += chunk.size();
        }
    };
    connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) {
            refuse("O servidor de atualizações respondeu com o status " + std::to_string(status.toInt()) +
                   ".");
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > asset.size) {
            refuse("O servidor anunciou mais dados que o tamanho assinado de " + asset.name +
                   "; o download foi interrompido.");
        }
    });
    connect(reply.get(), &QNetworkReply::readyRead, reply.get(), store);
    connect(reply.get(), &QNetworkReply::downloadProgress, this, [&](qint64 received, qint64) {
        // Without a length sent by the server the progress cannot be told: halfway, also once the
        // body is complete (when Qt reports the received count as the total).
        const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        setDownloadProgress(total < 1 ? 0.5 : static_cast<double>(received) / static_cast<double>(total));
    });

    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply.get(), [&] {
        refuse("O download do pacote passou do limite de " + durationText(seams_.downloadTotalMilliseconds) +
               " e foi interrompido.");
    });
    deadline.start(seams_.downloadTotalMilliseconds);

    co_await reply.get();
    if (!reply) throw UpdateError("O download foi interrompido.");
    deadline.stop();
    store();
    if (refusal) throw UpdateError(*refusal);
    // Qt ends a transfer that stays idle too long as "canceled"; this
    // download cancels otherwise only with a refusal, handled above.
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        throw UpdateError("O servidor ficou " + durationText(seams_.downloadIdleMilliseconds) +
                          " sem enviar dados; o download foi interrompido.");
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw UpdateError("O download do pacote falhou: " + networkFailureText(*reply.get()).toStdString() +
                          ".");
    }
    if (::fsync(file.get()) != 0) {
        throw UpdateError("Não foi possível gravar o pacote: " + platform::errnoDescription(errno) + ".");
    }
    co_return path;
}

QCoro::Task<SelfUpdaterService::InstallOutcome> SelfUpdaterService::performAppInstallation(
    const std::string& target, const std::string& workFolder, const std::string& package,
    const UpdateManifest::Asset& asset, const std::string& version) {
    const PackageKind kind = packageKind(asset.name);
    if (kind == PackageKind::other) co_return InstallOutcome::noBundle;

    const std::string bundle = platform::appendPath(workFolder, "bundle");
    if (::mkdir(bundle.c_str(), 0700) != 0) {
        throw UpdateError(
            "Não foi possível criar a pasta de instalação: " + platform::errnoDescription(errno) + ".");
    }
    // Unpacking writes the whole package: off the main thread. The error comes back as text.
    const std::optional<std::string> unpackError = co_await runInBackground(
        *pool_, &unpackInto, package, kind, bundle, maxUnpackedBytes(asset.size));
    if (unpackError) throw UpdateError(*unpackError);
    if (!UpdateVerifier::holdsBundle(bundle)) co_return InstallOutcome::noBundle;

    const std::string expectedIdentifier = seams_.identity.bundleIdentifier.empty()
                                               ? std::string(kTidvaneBundleIdentifier)
                                               : seams_.identity.bundleIdentifier;
    UpdateVerifier::validateBundle(bundle, expectedIdentifier, version);

    InstallRequest request;
    request.pid = static_cast<int>(::getpid());
    request.startTime = processStartTime(request.pid).value_or("");
    request.waitSeconds = seams_.installWaitSeconds;
    request.target = target;
    request.workFolder = workFolder;
    if (request.startTime.empty()) throw UpdateError("Não foi possível identificar o processo do Tidvane.");
    const std::string script = writeInstallScript(workFolder);

    // The files are replaced while the app still runs (a running program
    // keeps the files it opened), so that success is only told once the new
    // version is in place, and a failure while the user is still here.
    const std::optional<std::string> replaceError =
        co_await runInBackground(*pool_, &replaceInstallation, target, bundle, workFolder, script);
    if (replaceError) throw UpdateError(*replaceError);
    try {
        startInstallScript(script, request, platform::SystemTools::current());
    } catch (const std::exception&) {
        co_return InstallOutcome::replacedWithoutRestart;
    }
    co_return InstallOutcome::scriptStarted;
}

}  // namespace tidvane
