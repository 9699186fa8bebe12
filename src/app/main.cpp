#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <ctime>

#include "ui/components/symbol_table.h"
#include "ui/foundation/color_scheme.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/workspace.h"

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

// Follows the desktop's colour scheme: the Theme singleton's `dark` is set
// from ColorScheme now and on every change.
void followColorScheme(QQmlEngine& engine, tidvane::ui::ColorScheme& scheme) {
    const int themeType = qmlTypeId("Tidvane", 1, 0, "Theme");
    QObject* theme = themeType >= 0 ? engine.singletonInstance<QObject*>(themeType) : nullptr;
    if (!theme) return;
    theme->setProperty("dark", scheme.dark());
    QObject::connect(&scheme, &tidvane::ui::ColorScheme::darkChanged, theme,
                     [theme, &scheme] { theme->setProperty("dark", scheme.dark()); });
}

}  // namespace

int main(int argc, char* argv[]) {
    // Widgets, not just Gui: the tray icon and the fallback folder dialog
    // need a QApplication.
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tidvane");
    QApplication::setOrganizationName("Tidvane");

    // Tools for people and benches only: they watch the first frame and quit.
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption capture("capture", "Saves the main window's first frames as a PNG at <file> and quits.", "file");
    QCommandLineOption firstFrame("first-frame-report",
                                  "Prints the monotonic time of the first frame and the resident memory, then quits.");
    parser.addOptions({capture, firstFrame});
    parser.process(app);

    QFontDatabase::addApplicationFont(QString::fromUtf8(tidvane::ui::kIconFontFile.data()));

    tidvane::ui::Workspace workspace(nullptr);
    tidvane::ui::Workspace::setInstance(&workspace);
    tidvane::ui::Navigation navigation(nullptr);
    tidvane::ui::Navigation::setInstance(&navigation);
    tidvane::ui::ColorScheme colorScheme;

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    followColorScheme(engine, colorScheme);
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
    return QApplication::exec();
}
