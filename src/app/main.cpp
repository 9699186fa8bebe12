#include <QApplication>
#include <QCursor>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <ctime>
#include <memory>

#include "services/guardian/storage_guardian.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/button_keys.h"
#include "ui/foundation/color_scheme.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/workspace.h"
#include "ui/menubar/tray_popover.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_bar_label.h"
#include "ui/shell/single_instance.h"
#include "ui/shell/tray_host.h"
#include "ui/shell/tray_icon.h"
#include "update/app_identity.h"

Q_IMPORT_QML_PLUGIN(TidvanePlugin)

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Resident memory of this process in KiB, from /proc/self/status.
long residentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

void nameTheApp() {
    QCoreApplication::setApplicationName("Tidvane");
    QCoreApplication::setOrganizationName("Tidvane");
    QCoreApplication::setApplicationVersion(QString::fromStdString(tidvane::AppIdentity::running().version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(tidvane::ui::SingleInstance::kServiceName));
}

// Whether the command line asks only for the help or the version text. A
// line the parser refuses is left to the full start, which reports it.
bool asksOnlyForText(QCommandLineParser& parser, const QCommandLineOption& help, const QCommandLineOption& version,
                     int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments)) return false;
    return parser.isSet(help) || parser.isSet(version) || parser.isSet(QStringLiteral("help-all"));
}

void present(QQuickWindow* window) { tidvane::ui::MainShell::present(window); }

// The tray icon with its label and popover, wired to the window and the app.
struct Tray {
    Tray(QQmlEngine& engine, QQuickWindow* window) : popover(&engine) {
        QObject::connect(&icon, &tidvane::ui::TrayIcon::openRequested, window, [window] { present(window); });
        QObject::connect(&icon, &tidvane::ui::TrayIcon::quitRequested, qApp, &QCoreApplication::quit);
        // Trays that say nothing of where their icon is (StatusNotifierItem)
        // get the popover at the pointer.
        QObject::connect(&icon, &tidvane::ui::TrayIcon::popoverRequested, &popover,
                         [this] { popover.toggle(icon.systemTrayIcon().geometry(), QCursor::pos()); });
        QObject::connect(&popover, &tidvane::ui::TrayPopover::windowRequested, window, [window] { present(window); });
        QObject::connect(&popover, &tidvane::ui::TrayPopover::settingsRequested, window,
                         [window] { QMetaObject::invokeMethod(window, "openSettings"); });
        QObject::connect(&popover, &tidvane::ui::TrayPopover::applicationQuitRequested, qApp,
                         &QCoreApplication::quit);
        icon.systemTrayIcon().show();
    }

    tidvane::ui::MenuBarLabel label;
    tidvane::ui::TrayIcon icon{&label};
    tidvane::ui::TrayPopover popover;  // its window is made on the first click
};

}  // namespace

int main(int argc, char* argv[]) {
    // The options are known before any window system is: --help and
    // --version print and quit without a display, where a QApplication would
    // first try to connect to one and fail.
    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Tools for people and benches only: they watch the first frame and quit.
    QCommandLineOption capture("capture", "Saves the main window's first frames as a PNG at <file> and quits.", "file");
    QCommandLineOption firstFrame("first-frame-report",
                                  "Prints the monotonic time of the first frame and the resident memory, then quits.");
    parser.addOptions({capture, firstFrame});
    if (asksOnlyForText(parser, help, version, argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        nameTheApp();
        parser.process(textOnly);  // prints and exits
    }

    // The software renderer unless the user chose one: a GL context on a
    // machine without a GPU (llvmpipe) costs tens of MiB for a window of
    // lists and text.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    // Widgets, not just Gui: the tray icon and the fallback folder dialog
    // need a QApplication.
    QApplication app(argc, argv);
    nameTheApp();
    tidvane::ui::ButtonKeys::install(&app);
    // The windows' icon (_NET_WM_ICON): the installed one, else the copy built in.
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(tidvane::ui::SingleInstance::kServiceName),
                                                 QIcon(QStringLiteral(":/icons/com.tidvane.Tidvane.svg"))));
    parser.process(app);
    const bool oneShot = parser.isSet(capture) || parser.isSet(firstFrame);

    // One app per user: a second start brings the first one's window forward.
    tidvane::ui::SingleInstance instance(QDBusConnection::sessionBus());
    if (!oneShot && instance.claim() == tidvane::ui::SingleInstance::Claim::running) {
        return tidvane::ui::SingleInstance::askRunningToShow(QDBusConnection::sessionBus()) ? 0 : 1;
    }

    QFontDatabase::addApplicationFont(QString::fromUtf8(tidvane::ui::kIconFontFile.data()));

    tidvane::ui::Workspace workspace(nullptr);
    tidvane::ui::Workspace::setInstance(&workspace);
    tidvane::ui::Navigation navigation(nullptr);
    tidvane::ui::Navigation::setInstance(&navigation);
    tidvane::ui::ColorScheme colorScheme(nullptr);
    tidvane::ui::ColorScheme::setInstance(&colorScheme);
    // A picture or a timing of the window starts no analysis, guardian or update check.
    tidvane::ui::useStandardAppServices(!oneShot);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tidvane/Main.qml")));

    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window && parser.isSet(firstFrame)) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [] {
                std::printf("first_frame_monotonic_s=%.6f\nresident_kib=%ld\n", monotonicSeconds(), residentKiB());
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            },
            Qt::SingleShotConnection);
    }
    if (window && parser.isSet(capture)) {
        const QString file = parser.value(capture);
        // Some frames in, so fonts and images have landed.
        QTimer::singleShot(1500, window, [window, file] {
            const bool saved = window->grabWindow().save(file);
            QCoreApplication::exit(saved ? 0 : 2);
        });
    }
    if (!window) return 1;

    QObject::connect(&instance, &tidvane::ui::SingleInstance::showRequested, window, [window] { present(window); });
    if (!oneShot) {
        // With a tray the app lives on in it when its window closes. Without
        // one nothing would bring the window back, so closing it quits (the
        // autostart entry, when on, starts the guardian again at the next
        // login); a tray that goes away brings the hidden window back, one
        // that comes later gets the icon.
        std::unique_ptr<Tray> tray;
        tidvane::ui::TrayHost trayHost(QDBusConnection::sessionBus(),
                                       [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
        const auto followTray = [&](bool available) {
            QApplication::setQuitOnLastWindowClosed(!available);
            if (available && !tray) tray = std::make_unique<Tray>(engine, window);
            if (!available && !window->isVisible()) present(window);
        };
        QObject::connect(&trayHost, &tidvane::ui::TrayHost::availableChanged, &app, followTray);
        followTray(trayHost.available());

        // Launch finished, once the first frame is on screen: the guardian
        // starts (the window's start does it again, without effect), and a
        // click on its notification shows the window.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [window] {
                auto* guardian = tidvane::ui::appServices().guardian.data();
                if (!guardian) return;
                QObject::connect(guardian, &tidvane::StorageGuardian::mainWindowRequested, window,
                                 [window] { present(window); });
                guardian->start();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return QApplication::exec();
    }
    return QApplication::exec();
}
