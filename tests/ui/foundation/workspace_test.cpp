#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/system_tools.h"
#include "services/workspace_opener.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/foundation/workspace.h"
#include "ui/support/private_bus.h"
#include "ui/support/recording_workspace.h"

namespace tidvane::ui {
namespace {

using test::RecordingWorkspace;
using test::TempDir;

// Each row is one kind of thing at a path; only a plain document is opened.
TEST(Workspace, OpensOnlyPlainDocumentsAndRevealsTheRest) {
    TempDir dir;
    const std::string plain = dir.path() + "/notes.txt";
    test::writeFile(plain, "texto\n", 0644);
    test::writeFile(dir.path() + "/run.sh", "#!/bin/sh\necho oi\n", 0755);
    test::writeFile(dir.path() + "/group-exec.bin", "x", 0650);
    test::writeFile(dir.path() + "/app.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n", 0644);
    test::writeFile(dir.path() + "/APP.DESKTOP", "nothing to see", 0644);
    test::writeFile(dir.path() + "/launcher", "# comment\n\n[Desktop Entry]\nExec=xterm\n", 0644);
    test::writeFile(dir.path() + "/mentions.txt", "Title\n[Desktop Entry]\n", 0644);
    ASSERT_EQ(::symlink(plain.c_str(), (dir.path() + "/link.txt").c_str()), 0);
    ASSERT_EQ(::mkdir((dir.path() + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir.path() + "/pipe").c_str(), 0644), 0);

    struct Case {
        const char* name;
        FileOpening expected;
        const char* recorded;  // what openFile hands on; "" for nothing
    };
    const Case cases[] = {
        {"notes.txt", FileOpening::open, "launch"},
        {"mentions.txt", FileOpening::open, "launch"},  // a desktop group later in a text is just text
        {"run.sh", FileOpening::reveal, "reveal"},
        {"group-exec.bin", FileOpening::reveal, "reveal"},
        {"app.desktop", FileOpening::reveal, "reveal"},
        {"APP.DESKTOP", FileOpening::reveal, "reveal"},
        {"launcher", FileOpening::reveal, "reveal"},  // a desktop entry by its content, without the name
        {"link.txt", FileOpening::reveal, "reveal"},  // a link, even to a plain document
        {"folder", FileOpening::reveal, "reveal"},
        {"pipe", FileOpening::reveal, "reveal"},
        {"gone.txt", FileOpening::missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + "/" + c.name;
        EXPECT_EQ(fileOpening(path), c.expected);
        RecordingWorkspace workspace;
        const QString problem = workspace.openFile(QString::fromStdString(path));
        EXPECT_EQ(problem.isEmpty(), c.expected != FileOpening::missing) << problem.toStdString();
        const QStringList expected =
            *c.recorded
                ? QStringList{QString::fromUtf8(c.recorded) + QLatin1Char(' ') + QString::fromStdString(path)}
                : QStringList{};
        EXPECT_EQ(workspace.calls, expected);
    }
}

// A document no installed application opens is not handed to the desktop
// (which would show nothing): the user is told why instead.
TEST(Workspace, SaysWhenNoApplicationOpensADocument) {
    TempDir dir;
    const std::string plain = dir.path() + "/notes.txt";
    test::writeFile(plain, "texto\n", 0644);
    RecordingWorkspace workspace;
    workspace.applicationsOpenDocuments = false;
    EXPECT_EQ(workspace.openFile(QString::fromStdString(plain)).toStdString(),
              "Nenhum aplicativo instalado abre este tipo de arquivo.");
    EXPECT_TRUE(workspace.calls.isEmpty());
    // A folder is still shown, whatever opens documents.
    EXPECT_EQ(workspace.openFile(QString::fromStdString(dir.path())), QString());
    EXPECT_EQ(workspace.calls, QStringList{QStringLiteral("reveal ") + QString::fromStdString(dir.path())});
}

// Which installed applications open a document: the desktop entries of the
// data folders that name its type, or a type it derives from, and are not
// hidden.
TEST(Workspace, FindsTheApplicationsThatOpenADocument) {
    // A plain text, and a C++ source as the type database names it: a kind of C source, a kind of text.
    const QStringList text{QStringLiteral("text/plain")};
    const QStringList source{QStringLiteral("text/x-c++src"), QStringLiteral("text/x-csrc"),
                             QStringLiteral("text/plain")};
    struct Case {
        const char* where;  // "home" or "system"
        const char* entry;  // the desktop entry's content; empty: none
        bool opensText;
        bool opensSource;
        const char* fault;
    };
    const Case cases[] = {
        {"home", "", false, false, "an application is found where none is installed"},
        {"home", "[Desktop Entry]\nType=Application\nExec=editor %f\nMimeType=text/plain;\n", true, true,
         "a text editor does not open text, or a source file (a kind of text)"},
        {"system", "[Desktop Entry]\nType=Application\nExec=editor %f\nMimeType=image/png;text/plain\n", true,
         true, "an application of the system's data folders is missed"},
        {"home", "[Desktop Entry]\nType=Application\nExec=viewer %f\nMimeType=image/png;\n", false, false,
         "an image viewer is taken to open text"},
        {"home", "[Desktop Entry]\nType=Application\nExec=ide %f\nMimeType=text/x-c++src;\n", false, true,
         "a source editor is taken to open any text"},
        {"home", "[Desktop Entry]\nType=Application\nHidden=true\nExec=editor %f\nMimeType=text/plain;\n",
         false, false, "a removed (hidden) entry still counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TempDir data;
        const std::string home = data.path() + "/home";
        const std::string system = data.path() + "/system";
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((home + "/applications").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(system.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((system + "/applications").c_str(), 0755), 0);
        if (*c.entry)
            test::writeFile((std::string(c.where) == "home" ? home : system) + "/applications/app.desktop",
                            c.entry, 0644);
        EXPECT_EQ(Workspace::applicationOpens(text, {home, system}), c.opensText);
        EXPECT_EQ(Workspace::applicationOpens(source, {home, system}), c.opensSource);
    }
}

TEST(Workspace, HandsOnlyWebLinksToTheBrowser) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/downloads?a=1", true},
        {"http://example.org", true},
        {"HTTPS://example.org/x", true},
        {"file:///etc/passwd", false},
        {"file:///home/al/run.desktop", false},
        {"javascript:alert(1)", false},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles", false},
        {"-n", false},
        {"https://", false},
        {"/etc/passwd", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        RecordingWorkspace workspace;
        EXPECT_EQ(workspace.openURL(QString::fromUtf8(url)), allowed) << url;
        EXPECT_EQ(workspace.calls.size(), allowed ? 1 : 0) << url;
    }
}

class RecordingOpener final : public WorkspaceOpener {
public:
    void openURL(const std::string& url) override { opened.push_back(url); }
    bool openApplication(const std::string& bundlePath) override {
        opened.push_back(bundlePath);
        return true;
    }
    std::vector<std::string> opened;
};

// The file manager's side of org.freedesktop.FileManager1, recording calls.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    QStringList folders;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown << uris;
    }
    void ShowFolders(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        folders << uris;
    }
};

TEST(Workspace, RevealsThroughTheFileManagerElseOpensTheFolder) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not start";
    QDBusConnection fileManagerSide = bus.connect(QStringLiteral("file-manager"));
    QDBusConnection appSide = bus.connect(QStringLiteral("app"));
    ASSERT_TRUE(fileManagerSide.isConnected() && appSide.isConnected());

    FileManagerStandIn fileManager;
    ASSERT_TRUE(fileManagerSide.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                               QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fileManagerSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    auto opener = std::make_shared<RecordingOpener>();
    Workspace workspace(Workspace::Options{.opener = opener, .readings = {}, .bus = appSide});
    workspace.reveal(QStringLiteral("/home/al/Área de trabalho/a b.txt"));
    EXPECT_TRUE(tidvane::test::waitFor([&] { return !fileManager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fileManager.shown,
              QStringList{QStringLiteral("file:///home/al/%C3%81rea%20de%20trabalho/a%20b.txt")});
    EXPECT_TRUE(opener->opened.empty());

    // No file manager on the bus: the folder holding the item opens.
    ASSERT_TRUE(fileManagerSide.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
    workspace.reveal(QStringLiteral("/home/al/Downloads/setup.run"));
    EXPECT_TRUE(tidvane::test::waitFor([&] { return !opener->opened.empty(); }, 5000));
    EXPECT_EQ(opener->opened, std::vector<std::string>{"/home/al/Downloads"});
    EXPECT_EQ(fileManager.shown.size(), 1);
}

// The Trash view is the file manager's "trash:///"; an item of the Trash is
// shown selected. Without a file manager both open the Trash's files/ folder,
// and nothing but an absolute path is ever handed to the opener.
TEST(Workspace, ShowsTheTrashThroughTheFileManagerElseOpensItsFolder) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not start";
    QDBusConnection fileManagerSide = bus.connect(QStringLiteral("trash-file-manager"));
    QDBusConnection appSide = bus.connect(QStringLiteral("trash-app"));
    ASSERT_TRUE(fileManagerSide.isConnected() && appSide.isConnected());
    FileManagerStandIn fileManager;
    ASSERT_TRUE(fileManagerSide.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                               QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fileManagerSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QString files = QStringLiteral("/home/al/.local/share/Trash/files");
    auto opener = std::make_shared<RecordingOpener>();
    // Each call here is a request of its own, however close to the last.
    Workspace workspace(Workspace::Options{
        .opener = opener, .readings = {}, .bus = appSide, .repeatWindow = std::chrono::milliseconds(0)});
    workspace.showTrash(files);
    workspace.revealInTrash(files + QStringLiteral("/velho rascunho.odt"), files);
    EXPECT_TRUE(tidvane::test::waitFor(
        [&] { return !fileManager.folders.isEmpty() && !fileManager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(fileManager.folders, QStringList{QStringLiteral("trash:///")});
    EXPECT_EQ(fileManager.shown,
              QStringList{QStringLiteral("file:///home/al/.local/share/Trash/files/velho%20rascunho.odt")});
    EXPECT_TRUE(opener->opened.empty());

    ASSERT_TRUE(fileManagerSide.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
    workspace.showTrash(files);
    workspace.revealInTrash(files + QStringLiteral("/a.txt"), files);
    workspace.showTrash(QStringLiteral("-relative"));
    workspace.revealInTrash(QStringLiteral("a.txt"), files);
    EXPECT_TRUE(tidvane::test::waitFor([&] { return opener->opened.size() >= 2; }, 5000));
    QTest::qWait(200);  // anything more would have arrived by now
    EXPECT_EQ(opener->opened, (std::vector<std::string>{files.toStdString(), files.toStdString()}));
    EXPECT_EQ(fileManager.folders.size(), 1);
    EXPECT_EQ(fileManager.shown.size(), 1);
}

// The portal's file chooser: answers OpenFile with a request handle and then
// the request's Response, carrying `uris`.
class FileChooserStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit FileChooserStandIn(QDBusConnection bus) : bus_(std::move(bus)) {}
    QStringList uris;
    QString title;
    QVariantMap options;
public slots:
    QDBusObjectPath OpenFile(const QString& parent, const QString& title, const QVariantMap& options,
                             const QDBusMessage& message) {
        Q_UNUSED(parent);
        this->title = title;
        this->options = options;
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The answer goes out before the reply, as a quick portal's may.
        QDBusMessage response = QDBusMessage::createSignal(
            handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << uint(0) << QVariantMap{{QStringLiteral("uris"), uris}};
        bus_.send(response);
        return QDBusObjectPath(handle);
    }

private:
    QDBusConnection bus_;
};

TEST(Workspace, ChoosesFoldersThroughThePortal) {
    test::PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not start";
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    QDBusConnection appSide = bus.connect(QStringLiteral("app"));
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.path() + "/Projetos 2026").c_str(), 0755), 0);
    test::writeFile(dir.path() + "/nota.txt", "x", 0644);

    FileChooserStandIn chooser(portalSide);
    chooser.uris = {QString::fromStdString("file://" + dir.path() + "/Projetos%202026"),
                    QString::fromStdString("file://" + dir.path() + "/nota.txt"),  // a file: not a folder
                    QStringLiteral("https://example.org/")};
    ASSERT_TRUE(portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &chooser,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    Workspace workspace(
        Workspace::Options{.opener = std::make_shared<RecordingOpener>(), .readings = {}, .bus = appSide});
    std::optional<QStringList> chosen;
    workspace.chooseFolders(QStringLiteral("Pastas para analisar"), true,
                            [&](QStringList paths) { chosen = paths; });
    ASSERT_TRUE(tidvane::test::waitFor([&] { return chosen.has_value(); }, 5000));
    EXPECT_EQ(*chosen, QStringList{QString::fromStdString(dir.path() + "/Projetos 2026")});
    EXPECT_EQ(chooser.title, QStringLiteral("Pastas para analisar"));
    EXPECT_TRUE(chooser.options.value(QStringLiteral("directory")).toBool());
    EXPECT_TRUE(chooser.options.value(QStringLiteral("multiple")).toBool());
    EXPECT_FALSE(chooser.options.contains(QStringLiteral("accept_label")));

    // With a message, the message titles the chooser and the prompt names its button.
    chosen.reset();
    workspace.chooseFolders(QStringLiteral("Proteger"),
                            QStringLiteral("Nada dentro das pastas escolhidas será sugerido."), true,
                            [&](QStringList paths) { chosen = paths; });
    ASSERT_TRUE(tidvane::test::waitFor([&] { return chosen.has_value(); }, 5000));
    EXPECT_EQ(chooser.title, QStringLiteral("Nada dentro das pastas escolhidas será sugerido."));
    EXPECT_EQ(chooser.options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Proteger"));
}

TEST(Workspace, QmlReachesTheInstanceTheAppSet) {
    TempDir dir;
    const std::string plain = dir.path() + "/a.txt";
    test::writeFile(plain, "x", 0644);
    RecordingWorkspace workspace;
    workspace.chosenFolders = {QStringLiteral("/home/al/Projetos"), QStringLiteral("/home/al/Fotos")};
    workspace.applications = {{.id = 42,
                               .name = "Editor",
                               .identifier = "org.example.Editor",
                               .icon = {},
                               .memoryBytes = 1024,
                               .processes = {{42, 7}, {43, 8}}}};
    Workspace::setInstance(&workspace);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(import QtQuick
        import Tidvane
        QtObject {
            property var chosen: []
            property string firstApp: Workspace.runningApplicationList()[0].name
            function run(path) {
                Workspace.openFile(path)
                Workspace.chooseFolders("Escolha as pastas", true, function(paths) { chosen = paths })
                return Workspace.quitApplicationById(42) && !Workspace.quitApplicationById(7)
            }
        })"),
                      QUrl(QStringLiteral("qrc:/workspace_test.qml")));
    std::unique_ptr<QObject> root(component.create());
    Workspace::setInstance(nullptr);
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QVariant quit;
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "run", Q_RETURN_ARG(QVariant, quit),
                                          Q_ARG(QVariant, QString::fromStdString(plain))));
    EXPECT_TRUE(quit.toBool());
    EXPECT_EQ(root->property("firstApp").toString(), QStringLiteral("Editor"));
    EXPECT_EQ(root->property("chosen").toStringList(), workspace.chosenFolders);
    EXPECT_EQ(workspace.calls, (QStringList{QStringLiteral("launch ") + QString::fromStdString(plain),
                                            QStringLiteral("chooseFolders Escolha as pastas (several)"),
                                            QStringLiteral("quit 42")}));
}

// A key held on "Ver na Lixeira" or "Mostrar na pasta", or a burst of
// presses, asks for the same window again and again: it opens once until the
// repeat window has passed, while another request opens at once.
TEST(Workspace, ARepeatedRequestOpensOneWindow) {
    auto opener = std::make_shared<RecordingOpener>();
    // No session bus here: every request falls back to the opener at once.
    Workspace workspace(Workspace::Options{.opener = opener,
                                           .readings = {},
                                           .bus = QDBusConnection(QStringLiteral("tidvane-no-bus")),
                                           .repeatWindow = std::chrono::milliseconds(400)});
    ASSERT_FALSE(QDBusConnection(QStringLiteral("tidvane-no-bus")).isConnected());
    const QString files = QStringLiteral("/home/al/.local/share/Trash/files");
    for (int i = 0; i < 10; ++i) {
        workspace.showTrash(files);
        workspace.reveal(QStringLiteral("/home/al/Downloads/a.iso"));
        EXPECT_TRUE(workspace.openURL(QStringLiteral("https://example.org/ajuda")));
    }
    EXPECT_EQ(opener->opened,
              (std::vector<std::string>{files.toStdString(), "/home/al/Downloads", "https://example.org/ajuda"}));

    // Another item opens at once; the same one again once the window passed.
    workspace.reveal(QStringLiteral("/home/al/Videos/b.mkv"));
    EXPECT_EQ(opener->opened.size(), 4u);
    QTest::qWait(500);
    workspace.showTrash(files);
    EXPECT_EQ(opener->opened.size(), 5u);
    EXPECT_EQ(opener->opened.back(), files.toStdString());
}

// The desktop's opener returns while xdg-open still runs: the interface
// never waits for the opener to start or end, and the opener gets the path as
// its one argument.
TEST(Workspace, TheDesktopOpenerNeverWaitsForXdgOpen) {
    TempDir dir;
    const std::string args = dir / "args";
    const std::string go = dir / "go";
    const std::string late = dir / "late";
    // Waits up to ten seconds for the test to say "go": a caller that waited
    // for it to end would find "late" written.
    test::writeFile(dir / "xdg-open",
                    "#!/bin/sh\nprintf '%s' \"$1\" > '" + args + "'\ni=0\nwhile [ ! -e '" + go +
                        "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n[ -e '" + go +
                        "' ] || : > '" + late + "'\n",
                    0755);
    platform::SystemTools tools = platform::SystemTools::current();
    tools.xdgOpen = dir / "xdg-open";
    platform::ScopedSystemTools scoped(tools);

    Workspace workspace(Workspace::Options{
        .opener = {}, .readings = {}, .bus = QDBusConnection(QStringLiteral("tidvane-no-bus"))});
    workspace.reveal(QStringLiteral("/home/al/Downloads/a b.iso"));
    test::writeFile(go, "");
    ASSERT_TRUE(tidvane::test::waitFor([&] { return test::exists(args); }, 10000));
    EXPECT_EQ(test::readFile(args), "/home/al/Downloads");
    QTest::qWait(300);
    EXPECT_FALSE(test::exists(late)) << "the opener was waited for";

    // A tool that is missing is refused at once, nothing started.
    tools.xdgOpen = dir / "missing";
    platform::ScopedSystemTools missing(tools);
    EXPECT_FALSE(WorkspaceOpener::desktop()->tryOpenURL("https://example.org"));
}

}  // namespace
}  // namespace tidvane::ui

#include "workspace_test.moc"
