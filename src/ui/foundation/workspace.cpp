/*
 * Carries out what the screens ask of the desktop, mostly over D-Bus, and falls back to a local
 * way when that call fails. A request first passes a check of its path or link, then the repeat
 * filter, and only then reaches the file manager or launch(). File manager and portal answers
 * arrive later through the event loop, so results and fallbacks travel as callbacks rather than
 * return values. Files are examined by fileOpening before they can be launched, and whatever does
 * not pass is revealed. The application queries at the end share one lazily made readings object.
 */
#include "ui/foundation/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileDialog>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <array>
#include <QMimeDatabase>
#include <string_view>

#include "model/system_sampling.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"
#include "platform/system_readings.h"
#include "services/workspace_opener.h"

namespace tidvane::ui {
namespace {

// A QPointer turns null by itself when the object is destroyed, so create() then makes a new one
// instead of handing QML a dangling pointer.
QPointer<Workspace> g_workspace;

// A desktop entry is recognised by its name or by its first group, as the
// desktop's own type detection does; either way xdg-open would start it.
bool looksLikeDesktopEntry(const std::string& path, int descriptor) {
    // The search runs over the whole path, but a dot in a folder name does no harm:
    // "/a.desktop/notes" gives the suffix ".desktop/notes", which equals neither name.
    std::string_view name(path);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string suffix(name.substr(dot));
        for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (suffix == ".desktop" || suffix == ".directory") return true;
    }
    // The name did not settle it, so the content does. pread takes an explicit offset and leaves
    // the descriptor's position alone.
    std::array<char, 4096> head{};
    const ssize_t count = ::pread(descriptor, head.data(), head.size(), 0);
    if (count <= 0) return false;
    std::string_view text(head.data(), static_cast<std::size_t>(count));
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // The last line may lack a newline; substr then runs to the end of what was read, and the
        // loop stops after judging it.
        std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.starts_with("[Desktop Entry]")) return true;
        // Blank lines, comments and the lone carriage return of a CRLF blank line are passed over.
        // With "# note", an empty line and "[Desktop Entry]", the third line answers true; with
        // "hello" first, the answer is false at once.
        if (!line.empty() && line.front() != '#' && line.front() != '\r')
            return false;  // first real line decides
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

// Opens the portal's file chooser and calls `done` with its answer; `failed`
// when there is no portal to ask.
class PortalFolderRequest : public QObject {
    Q_OBJECT
public:
    // Exactly one of the two callbacks is meant to answer a request: `done` after a Response,
    // `failed` when the OpenFile call itself returns an error. The object then deletes itself, so
    // the caller must not keep or delete the pointer.
    PortalFolderRequest(QDBusConnection bus, std::function<void(QStringList)> done,
                        std::function<void()> failed)
        : bus_(std::move(bus)), done_(std::move(done)), failed_(std::move(failed)) {}

    void start(const QString& prompt, const QString& message, bool multiple) {
        static const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
        // The random number gives requests made at the same time different object paths, so one
        // does not receive another's Response.
        const QString token = QStringLiteral("tidvane%1").arg(QRandomGenerator::global()->generate());
        // The reply names the request object, but its Response may arrive
        // before the reply does: listen on the path the portal will use.
        QString sender = bus_.baseService();
        // The portal builds the path from the caller's unique bus name without its colon and with
        // dots turned into underscores: ":1.42" becomes "1_42", and the path ends in
        // "request/1_42/tidvane" plus the random number.
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        path_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        listen(path_);

        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("OpenFile"));
        QVariantMap options{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("directory"), true},
                            {QStringLiteral("multiple"), multiple},
                            {QStringLiteral("modal"), true}};
        // With a message, the message takes the title and the prompt moves to the accept button;
        // without one, the prompt is the title and the portal keeps its own button text.
        if (!message.isEmpty()) options.insert(QStringLiteral("accept_label"), prompt);
        call << QString() << (message.isEmpty() ? prompt : message) << options;
        // The timeout is in milliseconds, ten minutes here. This reply carries only the request's
        // handle; the chosen folders come separately in the Response signal. As a child of this
        // object, the watcher goes away with it.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 10 * 60 * 1000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *call;
            if (reply.isError()) {
                fail();
                return;
            }
            const QString handle = reply.value().path();
            // path_ must name the path being listened on, because finish() disconnects that one.
            // So the old match is dropped before the field changes.
            if (handle != path_) {  // an older portal chose its own path
                unlisten(path_);
                path_ = handle;
                listen(path_);
            }
        });
    }

public slots:
    void onResponse(uint response, const QVariantMap& results) {
        QStringList paths;
        // Zero means the user accepted. Other codes, such as a cancel, leave the list empty, and
        // `done` still runs so the caller learns that the request ended.
        if (response == 0) {
            for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) {
                // Portals older than the folder option let the user pick files.
                auto path = platform::pathFromFileUrl(uri.toStdString());
                // A URI that is not a file URL, or does not lead to a folder, is dropped silently,
                // so the list can be shorter than the selection or empty.
                if (path && QFileInfo(QString::fromStdString(*path)).isDir())
                    paths << QString::fromStdString(*path);
            }
        }
        // Listening stops before the callback runs, so a second Response cannot call it again.
        // deleteLater postpones the deletion to the event loop, which keeps done_ valid for the
        // next line.
        finish();
        done_(paths);
    }

private:
    void listen(const QString& path) {
        // QDBusConnection::connect takes the slot by its string signature. The text must match
        // onResponse's parameter types exactly, and the class needs its moc data, which is why the
        // .moc is included at the end.
        bus_.connect(QString(), path, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    }
    void unlisten(const QString& path) {
        bus_.disconnect(QString(), path, QStringLiteral("org.freedesktop.portal.Request"),
                        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    }
    void finish() {
        unlisten(path_);
        deleteLater();
    }
    void fail() {
        finish();
        failed_();
    }

    // A copy of the connection handle, which refers to the same underlying bus connection.
    QDBusConnection bus_;
    std::function<void(QStringList)> done_;
    std::function<void()> failed_;
    // The request path currently listened on; it starts as the predicted one and may be replaced
    // by the handle in the reply.
    QString path_;
};

}  // namespace

// Answers in order of cost: lstat alone settles missing paths, links, folders and executables, and
// only a plain file is opened and read. Mode 0644 goes on to the content check, while 0755, or a
// single execute bit for the group, ends in reveal. Failures after the lstat also end in reveal,
// so `open` needs every check to succeed.
FileOpening fileOpening(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::lstat(path.c_str(), &status) != 0) return FileOpening::missing;
    if (!S_ISREG(status.st_mode)) return FileOpening::reveal;
    if ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return FileOpening::reveal;
    // Read through a descriptor that cannot follow a link put in its place
    // since the lstat, and is still the file that was examined.
    // Looking into it is not opening it: its access time stays the user's.
    const int descriptor =
        platform::openForReading(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC).release();
    // The file exists but cannot be read, or was replaced by a link, so its content stays unknown
    // and it is only revealed.
    if (descriptor < 0) return FileOpening::reveal;
    struct stat opened {};
    // Device and inode together identify a file, so a different file put at the path between lstat
    // and open is noticed. S_ISREG is asked again on the descriptor itself.
    const bool same = ::fstat(descriptor, &opened) == 0 && opened.st_dev == status.st_dev &&
                      opened.st_ino == status.st_ino && S_ISREG(opened.st_mode);
    // The content is read only when the descriptor is the examined file; otherwise the answer is
    // already reveal.
    const bool entry = same && looksLikeDesktopEntry(path, descriptor);
    ::close(descriptor);
    return same && !entry ? FileOpening::open : FileOpening::reveal;
}

Workspace::Workspace(QObject* parent) : Workspace(Options{}, parent) {}

// An empty opener is replaced here, but empty readings stay empty until a method first needs them.
Workspace::Workspace(Options options, QObject* parent)
    : QObject(parent),
      opener_(options.opener ? std::move(options.opener) : WorkspaceOpener::desktop()),
      readings_(std::move(options.readings)),
      bus_(std::move(options.bus)),
      repeatWindow_(options.repeatWindow) {}

Workspace::~Workspace() = default;

void Workspace::setInstance(Workspace* workspace) { g_workspace = workspace; }

Workspace* Workspace::instance() { return g_workspace; }

// An instance that was set belongs to C++ code, and without CppOwnership the QML engine would
// delete it along with itself. The fallback object is instead a child of the engine, and is not
// stored in g_workspace.
Workspace* Workspace::create(QQmlEngine* engine, QJSEngine*) {
    if (g_workspace) {
        QJSEngine::setObjectOwnership(g_workspace, QJSEngine::CppOwnership);
        return g_workspace;
    }
    return new Workspace(engine);
}

bool Workspace::isRepeat(const QString& key) {
    const auto now = std::chrono::steady_clock::now();
    // Expired entries go first, otherwise an old key would block its request forever and the map
    // would keep growing.
    std::erase_if(recentRequests_, [&](const auto& request) { return now - request.second >= repeatWindow_; });
    // try_emplace leaves an existing entry untouched, so a repeat does not extend the window. With
    // 2000 ms, requests at 0, 1500 and 2100 ms give new, repeat, new: at 2100 the entry from 0 has
    // already been erased.
    return !recentRequests_.try_emplace(key, now).second;
}

void Workspace::reveal(const QString& path) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return;
    if (isRepeat(QStringLiteral("reveal ") + path)) return;
    const QString uri = QString::fromStdString(platform::fileUrlFromPath(path.toStdString()));
    askFileManager(QStringLiteral("ShowItems"), {uri}, [this, path] { showFolderOf(path); });
}

void Workspace::showTrash(const QString& filesFolder) {
    if (isRepeat(QStringLiteral("showTrash ") + filesFolder)) return;
    showTrashView(filesFolder);
}

// Kept apart from showTrash so that revealInTrash can fall back to it without the repeat filter; a
// showTrash made a moment earlier would otherwise swallow the fallback.
void Workspace::showTrashView(const QString& filesFolder) {
    askFileManager(QStringLiteral("ShowFolders"), {QStringLiteral("trash:///")}, [this, filesFolder] {
        if (filesFolder.startsWith(QLatin1Char('/'))) launch(filesFolder);
    });
}

void Workspace::revealInTrash(const QString& path, const QString& filesFolder) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return;
    if (isRepeat(QStringLiteral("revealInTrash ") + path)) return;
    const QString uri = QString::fromStdString(platform::fileUrlFromPath(path.toStdString()));
    askFileManager(QStringLiteral("ShowItems"), {uri}, [this, filesFolder] { showTrashView(filesFolder); });
}

void Workspace::askFileManager(const QString& method, const QStringList& uris,
                               std::function<void()> fallback) {
    // Without a bus the fallback runs before this method returns; in the other case it runs later
    // from the event loop.
    if (!bus_.isConnected()) {
        fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    call << uris << QString();
    // Waits at most 5 seconds without blocking the screen. The watcher and the connection both
    // belong to this object, so a fallback that captured `this` cannot run after its destruction.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [fallback = std::move(fallback)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (call->isError()) fallback();
            });
}

void Workspace::showFolderOf(const QString& path) {
    launch(QString::fromStdString(platform::parentPath(path.toStdString())));
    emit revealFellBack(path);
}

bool Workspace::openURL(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Strict parsing rejects malformed text instead of repairing it, and a web link without a host
    // is refused too.
    if (!parsed.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        parsed.host().isEmpty())
        return false;
    const QString link = QString::fromUtf8(parsed.toEncoded());
    // The encoded form serves as both key and target. A repeat starts nothing but still returns
    // true, because the link itself was acceptable.
    if (!isRepeat(QStringLiteral("openURL ") + link)) launch(link);
    return true;
}

QString Workspace::openFile(const QString& path) {
    const QString missing = QStringLiteral("O arquivo não está mais neste lugar.");
    if (!path.startsWith(QLatin1Char('/'))) return missing;
    switch (fileOpening(path.toStdString())) {
        case FileOpening::open:
            // Asked before the repeat filter, so a file without an application gives the same
            // message on every press.
            if (!hasApplicationFor(path))
                return QStringLiteral("Nenhum aplicativo instalado abre este tipo de arquivo.");
            if (!isRepeat(QStringLiteral("openFile ") + path)) launch(path);
            return {};
        case FileOpening::reveal:
            // reveal() applies its own repeat filter under a different key, so this branch needs
            // none.
            reveal(path);
            return {};
        case FileOpening::missing:
            return missing;
    }
    return missing;
}

bool Workspace::hasApplicationFor(const QString& path) const {
    return applicationOpens(documentKinds(path), platform::dataDirectories());
}

QStringList Workspace::documentKinds(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // Ancestors matter because an application that declares only "text/plain" also counts for
    // source files, whose type derives from it.
    QStringList kinds = type.allAncestors();
    kinds.prepend(type.name());
    kinds += type.aliases();
    return kinds;
}

bool Workspace::applicationOpens(const QStringList& kinds, const std::vector<std::string>& dataFolders) {
    for (const std::string& folder : dataFolders) {
        for (const auto& entry : platform::readDesktopEntries(folder + "/applications")) {
            // Hidden=true in a desktop entry means it is to be treated as deleted, so its types do
            // not count.
            if (entry.keys.isTrue("Hidden")) continue;
            const auto types = entry.keys.value("MimeType");
            if (!types) continue;
            // MimeType is a list that usually ends in a semicolon: "text/plain;text/html;" yields
            // two kinds, the empty last part being skipped.
            for (const QString& kind :
                 QString::fromStdString(*types).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (kinds.contains(kind.trimmed())) return true;
            }
        }
    }
    return false;
}

void Workspace::launch(const QString& target) { opener_->openURL(target.toStdString()); }

void Workspace::chooseFolders(const QString& prompt, bool multiple, std::function<void(QStringList)> done) {
    chooseFolders(prompt, QString(), multiple, std::move(done));
}

void Workspace::chooseFolders(const QString& prompt, const QString& message, bool multiple,
                              std::function<void(QStringList)> done) {
    if (!bus_.isConnected()) {
        chooseWithDialog(prompt, message, multiple, std::move(done));
        return;
    }
    // Both callbacks need `done`, which can be moved only once, so they share one copy; whichever
    // runs uses it.
    auto shared = std::make_shared<std::function<void(QStringList)>>(std::move(done));
    QPointer<Workspace> self(this);
    auto* request = new PortalFolderRequest(
        bus_, [shared](QStringList paths) { (*shared)(std::move(paths)); },
        [self, prompt, message, multiple, shared] {
            if (self) self->chooseWithDialog(prompt, message, multiple, *shared);
        });
    // As a child, a request still waiting for its answer is deleted together with the workspace,
    // and `done` is then not called.
    request->setParent(this);
    request->start(prompt, message, multiple);
}

void Workspace::chooseFolders(const QString& prompt, bool multiple, const QJSValue& done) {
    QJSValue callback = done;
    // The choice may come long after the call, when the engine is already gone; the QPointer shows
    // that, and the answer is then dropped.
    QPointer<QJSEngine> engine = qjsEngine(this);
    chooseFolders(prompt, multiple, [callback, engine](QStringList paths) mutable {
        if (!callback.isCallable() || !engine) return;
        callback.call({engine->toScriptValue(paths)});
    });
}

void Workspace::chooseWithDialog(const QString& prompt, const QString& message, bool multiple,
                                 std::function<void(QStringList)> done) {
    // Qt's own dialog: the native one of a desktop without a portal picks
    // one folder only.
    auto* dialog = new QFileDialog(nullptr, message.isEmpty() ? prompt : message);
    if (!message.isEmpty()) dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    if (multiple) {
        // QFileDialog's Directory mode selects a single folder, so the selection mode is changed
        // on its inner views. They exist as child widgets only because the native dialog is turned
        // off above.
        for (auto* view : dialog->findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    auto shared = std::make_shared<std::function<void(QStringList)>>(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, shared](int result) {
        (*shared)(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    // open() returns at once, so `done` runs later, from the finished signal. The dialog deletes
    // itself on closing.
    dialog->open();
}

std::vector<platform::RunningApplication> Workspace::runningApplications() const {
    // The field is mutable so that this const method can fill it; later calls reuse the same
    // object.
    if (!readings_) readings_ = std::make_shared<platform::LinuxSystemReadings>();
    return readings_->runningApplications();
}

int Workspace::quitApplication(const platform::RunningApplication& application) {
    if (!readings_) readings_ = std::make_shared<platform::LinuxSystemReadings>();
    return readings_->quit(application);
}

std::vector<std::string> Workspace::commandNames(const platform::RunningApplication& application) const {
    std::vector<std::string> names;
    for (const platform::ProcessIdentity& process : application.processes) {
        // The kernel keeps only the first 15 bytes of a command name here, so a longer program
        // name appears cut.
        const platform::FileRead read =
            platform::readWholeFile("/proc/" + std::to_string(process.pid) + "/comm");
        if (!read) continue;
        const std::string_view name = platform::withoutTrailingNewline(read.content);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

std::optional<platform::RunningApplication> Workspace::runningApplicationNamed(
    const std::string& name) const {
    if (name.empty()) return std::nullopt;
    return runningApplicationNamed(name, runningApplications());
}

std::optional<platform::RunningApplication> Workspace::runningApplicationNamed(
    const std::string& name, const std::vector<platform::RunningApplication>& running) const {
    if (name.empty()) return std::nullopt;
    const int self = static_cast<int>(::getpid());
    // Name and command names are tried per application before moving on, so an earlier application
    // with a matching command wins over a later one whose desktop name matches.
    for (const platform::RunningApplication& application : running) {
        const bool holdsThisProcess =
            application.id == self ||
            std::any_of(application.processes.begin(), application.processes.end(),
                        [&](const platform::ProcessIdentity& process) { return process.pid == self; });
        // Skipped before any comparison, so a caller that goes on to quit the result does not end
        // this program or a protected one.
        if (holdsThisProcess || protectedBundleIDs().contains(application.identifier)) continue;
        if (application.name == name) return application;
        const std::vector<std::string> commands = commandNames(application);
        if (std::find(commands.begin(), commands.end(), name) != commands.end()) return application;
    }
    return std::nullopt;
}

QVariantList Workspace::runningApplicationList() const {
    QVariantList list;
    for (const auto& app : runningApplications()) {
        list << QVariantMap{
            {QStringLiteral("id"), app.id},
            {QStringLiteral("name"), QString::fromStdString(app.name)},
            {QStringLiteral("identifier"), QString::fromStdString(app.identifier)},
            {QStringLiteral("icon"), QString::fromStdString(app.icon.value_or(std::string()))},
            {QStringLiteral("memoryBytes"), static_cast<qint64>(app.memoryBytes)}};
    }
    return list;
}

bool Workspace::quitApplicationById(int id) {
    for (const auto& app : runningApplications()) {
        // The id is looked up in a fresh listing, not the one QML showed. False therefore also
        // covers an application that has ended since, or one none of whose processes could be
        // reached.
        if (app.id == id) return quitApplication(app) > 0;
    }
    return false;
}

}  // namespace tidvane::ui

#include "workspace.moc"
