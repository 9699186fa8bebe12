#pragma once

// What the screens hand to the desktop: revealing an item in the file
// manager, opening a web page or a file, choosing folders, and listing and
// quitting the user's running applications. One object for the app's life,
// set by the app (setInstance) and seen by QML as the `Workspace` singleton;
// tests set a recording subclass instead, so nothing reaches the desktop.
//
// The effects are virtual; the decisions (which files may be opened, which
// links go to the browser) are made here, before an effect runs. Opening goes
// through the services' WorkspaceOpener, the one place that starts xdg-open.

#include <QDBusConnection>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/running_applications.h"

class QQmlEngine;
class QJSEngine;

namespace tidvane {
class WorkspaceOpener;
namespace platform {
class SystemReadings;
}
}  // namespace tidvane

namespace tidvane::ui {

// What openFile does with a path, decided by lstat right before.
enum class FileOpening {
    open,    // a regular file that is neither executable nor a desktop entry
    reveal,  // anything else that exists: a folder, a link, a program, a launcher
    missing, // nothing at the path (or it cannot be examined)
};
// Blocks on one lstat and, for a regular file, one read of its first bytes.
FileOpening fileOpening(const std::string& path);

class Workspace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Options {
        std::shared_ptr<WorkspaceOpener> opener;                  // WorkspaceOpener::desktop() when empty
        std::shared_ptr<const platform::SystemReadings> readings;  // the running system when empty
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The same request again within this time opens nothing more: a key
        // held on a button, or a burst of presses, opens one window.
        std::chrono::milliseconds repeatWindow{2000};
    };
    // No default constructor: QML makes its singleton through create(), so
    // that it is the instance the app or the test set.
    explicit Workspace(QObject* parent);
    explicit Workspace(Options options, QObject* parent = nullptr);
    ~Workspace() override;

    // The object QML's `Workspace` is; the app or a test sets it before the
    // first QML engine asks. Without one, each engine gets a desktop one.
    static void setInstance(Workspace* workspace);
    static Workspace* instance();
    static Workspace* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Shows `path` selected in the file manager (org.freedesktop.FileManager1
    // ShowItems); when no file manager answers, opens the folder holding it.
    Q_INVOKABLE virtual void reveal(const QString& path);
    // The desktop's Trash view: asks the file manager to show "trash:///"
    // (FileManager1 ShowFolders); when none answers, opens `filesFolder`, the
    // Trash's files/ folder, as a folder.
    Q_INVOKABLE virtual void showTrash(const QString& filesFolder);
    // Shows an item of the Trash selected in the file manager, where it can be
    // restored; when no file manager answers, the Trash view as showTrash opens it.
    Q_INVOKABLE virtual void revealInTrash(const QString& path, const QString& filesFolder);
    // Hands an http or https link to the user's browser; any other scheme
    // (file:, a desktop-specific one) is refused: false.
    Q_INVOKABLE virtual bool openURL(const QString& url);
    // Opens a plain document in its application. A folder, a link, a program
    // or a desktop entry is revealed instead, never run; a missing path does
    // nothing, nor does a document no installed application opens. Returns
    // what the user is told: empty when something was done, else why not.
    Q_INVOKABLE QString openFile(const QString& path);
    // Whether an installed application says it opens documents of `path`'s
    // kind (its type, or one it derives from, in the MimeType of a desktop
    // entry of the data folders' applications/). Reads those entries: a few
    // milliseconds.
    virtual bool hasApplicationFor(const QString& path) const;
    // Whether an application of `dataFolders` (each holding an applications/
    // folder) opens one of the document types `kinds`.
    static bool applicationOpens(const QStringList& kinds, const std::vector<std::string>& dataFolders);
    // The types of `path`'s content as the desktop's type database names
    // them: its own, its aliases and those it derives from ("text/x-c++src",
    // "text/x-csrc", "text/plain").
    static QStringList documentKinds(const QString& path);

    // Lets the user choose folders (several when `multiple`); `done` gets the
    // absolute paths, empty when cancelled. Asks the desktop portal's file
    // chooser, else shows Qt's own dialog. `prompt` titles the dialog.
    void chooseFolders(const QString& prompt, bool multiple, std::function<void(QStringList)> done);
    // The same with a `message` that says what the choice does: it titles the
    // dialog then, and `prompt` names the button that accepts the choice.
    virtual void chooseFolders(const QString& prompt, const QString& message, bool multiple,
                               std::function<void(QStringList)> done);
    // QML form: `Workspace.chooseFolders("Escolha pastas", true, function(paths) {...})`.
    Q_INVOKABLE void chooseFolders(const QString& prompt, bool multiple, const QJSValue& done);

    // The user's desktop applications running now, with their memory; reads
    // /proc (a few milliseconds per hundred processes).
    virtual std::vector<platform::RunningApplication> runningApplications() const;
    // Asks the application to quit (SIGTERM through a pidfd to each of its
    // processes still the same). Returns how many processes were reached.
    virtual int quitApplication(const platform::RunningApplication& application);
    // The command names (/proc/<pid>/comm) of the application's processes;
    // a process that ended gives none.
    virtual std::vector<std::string> commandNames(const platform::RunningApplication& application) const;
    // The first running application, in the listing's order, that `name`
    // names: its desktop name exactly, or the command name of one of its
    // processes (how the usage snapshot names owners). This process's
    // application and the protected identifiers never answer.
    std::optional<platform::RunningApplication> runningApplicationNamed(const std::string& name) const;
    // The same among `running` (one listing asked once for several names).
    std::optional<platform::RunningApplication> runningApplicationNamed(
        const std::string& name, const std::vector<platform::RunningApplication>& running) const;
    // QML forms: a list of {id, name, identifier, icon, memoryBytes}, and
    // quitting by id (the id of a listing); false for an unknown id.
    Q_INVOKABLE QVariantList runningApplicationList() const;
    Q_INVOKABLE bool quitApplicationById(int id);

signals:
    // A reveal could not reach a file manager and the folder was opened instead.
    void revealFellBack(const QString& path);

protected:
    // Starts the desktop's handler for an absolute path or an allowed URL.
    virtual void launch(const QString& target);

private:
    // Whether the request named `key` ("reveal /a") was made within the
    // repeat window; otherwise notes it now.
    bool isRepeat(const QString& key);
    void showTrashView(const QString& filesFolder);
    void showFolderOf(const QString& path);
    // Calls `method` of org.freedesktop.FileManager1 with `uris`; `fallback`
    // runs when no file manager answers (or there is no session bus).
    void askFileManager(const QString& method, const QStringList& uris, std::function<void()> fallback);
    void chooseWithDialog(const QString& prompt, const QString& message, bool multiple,
                          std::function<void(QStringList)> done);

    std::shared_ptr<WorkspaceOpener> opener_;
    // Made on first use: building it reads the installed applications.
    mutable std::shared_ptr<const platform::SystemReadings> readings_;
    QDBusConnection bus_;
    std::chrono::milliseconds repeatWindow_;
    std::map<QString, std::chrono::steady_clock::time_point> recentRequests_;
};

}  // namespace tidvane::ui
