#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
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

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/system_readings.h"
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


void nameTheApp() {
    QCoreApplication::setApplicationName("Tidvane");
    QCoreApplication::setOrganizationName("Tidvane");
    QCoreApplication::setApplicationVersion(QString::fromStdString(tidvane::AppIdentity::running().version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(tidvane::ui::SingleInstance::kServiceName));
}

// The app's options, with their texts in the app's language. Qt's own
// help option would describe itself in English.
struct Options {
    Options() {
        parser.setApplicationDescription(
            QStringLiteral("Mostra o que ocupa o disco e remove só o que você confirmou."));
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const QCommandLineOption* option : all()) parser.addOption(*option);
    }

    // Every option, in the order the help lists them.
    std::array<const QCommandLineOption*, 4> all() const { return {&help, &version, &capture, &firstFrame}; }

    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda e encerra.")};
    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Mostra a versão e encerra.")};
    // Tools for people and benches only: they watch the first frame and quit.
    const QCommandLineOption capture{
        QStringLiteral("capture"),
        QStringLiteral("Salva os primeiros quadros da janela principal como PNG em <arquivo> e encerra."),
        QStringLiteral("arquivo")};
    const QCommandLineOption firstFrame{
        QStringLiteral("first-frame-report"),
        QStringLiteral("Imprime o instante do primeiro quadro e a memória residente e encerra.")};
};

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString helpText(const Options& options) {
    QString text = QStringLiteral("Uso: tidvane [opções]\n") + options.parser.applicationDescription() +
                   QStringLiteral("\n\nOpções:\n");
    for (const QCommandLineOption* option : options.all()) {
        QStringList names;
        for (const QString& name : option->names()) {
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        }
        QString left = names.join(QStringLiteral(", "));
        if (!option->valueName().isEmpty())
            left += QStringLiteral(" <") + option->valueName() + QLatin1Char('>');
        text += QStringLiteral("  ") + left.leftJustified(28) + QLatin1Char(' ') + option->description() +
                QLatin1Char('\n');
    }
    return text;
}

// An option nobody knows, as it was written, or an empty text for a
// missing value; nothing when the line is sound. Options given with one dash
// are left to Qt before the application starts (`ownOnly`): it takes its own
// (-platform, -style...) out of the line, and those it does not know come
// back here afterwards.
std::optional<QString> refusedOption(const QCommandLineParser& parser, const QStringList& arguments,
                                     bool ownOnly) {
    for (const QString& name : parser.unknownOptionNames()) {
        for (const QString& dashes : {QStringLiteral("--"), QStringLiteral("-")}) {
            if (ownOnly && dashes.size() == 1) continue;
            const QString written = dashes + name;
            const bool found =
                std::any_of(arguments.begin() + 1, arguments.end(), [&](const QString& argument) {
                    return argument == written || argument.startsWith(written + QLatin1Char('='));
                });
            if (found) return written;
        }
    }
    if (parser.unknownOptionNames().isEmpty() && !parser.errorText().isEmpty()) return QString();
    return std::nullopt;
}

// The options with one dash that QGuiApplication and QApplication take
// themselves, and whether each takes the next word as its value; any other
// such option is unknown to both of us.
struct QtOwnOption {
    QStringView name;
    bool takesValue;
};
constexpr QtOwnOption kQtOwnOptions[] = {
    {u"platform", true},       {u"platformpluginpath", true}, {u"platformtheme", true}, {u"plugin", true},
    {u"qmljsdebugger", false}, {u"qwindowgeometry", true},    {u"qwindowicon", true},   {u"qwindowtitle", true},
    {u"reverse", false},       {u"session", true},            {u"style", true},         {u"stylesheet", true},
    {u"widgetcount", false},   {u"display", true},            {u"geometry", true},      {u"title", true},
    {u"name", true},           {u"nograb", false},            {u"dograb", false},       {u"visual", true},
    {u"ncols", true},          {u"cmap", false},              {u"testability", false}};

const QtOwnOption* qtOwnOption(const QString& name) {
    for (const QtOwnOption& option : kQtOwnOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}
bool isQtOwnOption(const QString& name) { return qtOwnOption(name) != nullptr; }

// An option with one dash that neither we nor Qt know, as written: refused
// before Qt looks for a display, so the answer is the same with one or without.
std::optional<QString> unknownToQtToo(const QCommandLineParser& parser, const QStringList& arguments) {
    for (const QString& name : parser.unknownOptionNames()) {
        if (isQtOwnOption(name)) continue;
        const QString written = QLatin1Char('-') + name;
        const bool found = std::any_of(arguments.begin() + 1, arguments.end(), [&](const QString& argument) {
            return argument == written || argument.startsWith(written + QLatin1Char('='));
        });
        if (found) return written;
    }
    return std::nullopt;
}


// A word on the line that is neither an option nor an option's value, as
// written: the app takes no file or command, and a word it would ignore
// (`tidvane foo`) may be a mistake the user should hear of.
std::optional<QString> strayWord(const Options& options, const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) return arguments.value(i + 1, argument);
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() == 1) return argument;
        if (argument.contains(QLatin1Char('='))) continue;
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const QtOwnOption* qt = qtOwnOption(name);
        if ((qt && qt->takesValue) || options.capture.names().contains(name)) ++i;
    }
    return std::nullopt;
}

[[noreturn]] void refuse(const QString& option) {
    print(stderr, option.isEmpty()
                      ? QStringLiteral("tidvane: falta o <arquivo> depois de --capture.\n")
                      : QStringLiteral("tidvane: opção desconhecida: ") + option + QLatin1Char('\n'));
    print(stderr, QStringLiteral("Use “tidvane --help” para ver as opções.\n"));
    std::exit(2);
}

[[noreturn]] void refuseWord(const QString& word) {
    print(stderr, QStringLiteral("tidvane: argumento desconhecido: ") + word + QLatin1Char('\n'));
    print(stderr, QStringLiteral("Use “tidvane --help” para ver as opções.\n"));
    std::exit(2);
}

// Qt ends the process with abort (status 134 and an English hint about
// reinstalling) when no window system answers. Someone who started the app
// from a terminal without a graphical session reads one line instead, and
// the status says it failed. The platform plugin's own warnings are held
// back until it is known whether they were what failed.
QtMessageHandler standardHandler = nullptr;
QList<std::tuple<QtMsgType, QByteArray, QString>> heldBack;

void refuseWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray category(context.category ? context.category : "");
    if (type == QtFatalMsg) {
        const bool noDisplayNamed = qEnvironmentVariableIsEmpty("DISPLAY") &&
                                    qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                                    qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
        if (noDisplayNamed) {
            print(stderr,
                  QStringLiteral("tidvane: o Tidvane precisa de uma sessão gráfica (X11 ou Wayland), e "
                                 "nenhuma foi encontrada.\n"));
        } else {
            // Ours first, then what the window system said, for whoever looks further.
            print(stderr,
                  QStringLiteral("tidvane: não foi possível abrir uma janela na sessão gráfica (DISPLAY=") +
                      qEnvironmentVariable("DISPLAY") + QStringLiteral(", WAYLAND_DISPLAY=") +
                      qEnvironmentVariable("WAYLAND_DISPLAY") + QStringLiteral(").\n"));
            for (const auto& [heldType, heldCategory, heldMessage] : heldBack) {
                print(stderr, heldMessage + QLatin1Char('\n'));
            }
        }
        std::_Exit(1);
    }
    if (category.startsWith("qt.qpa")) {
        heldBack.append({type, category, message});
        return;
    }
    standardHandler(type, context, message);
}


// The tray icon with its label and popover, wired to the window and the app.
struct Tray {
    Tray(QQmlEngine& engine, QQuickWindow* window) : popover(&engine) {
        QObject::connect(&icon, &tidvane::ui::TrayIcon::openRequested, window,
                         [window] { tidvane::ui::MainShell::present(window); });
        QObject::connect(&icon, &tidvane::ui::TrayIcon::quitRequested, qApp, &QCoreApplication::quit);
        // Trays that say nothing of where their icon is (StatusNotifierItem)
        // get the popover at the pointer.
        QObject::connect(&icon, &tidvane::ui::TrayIcon::popoverRequested, &popover,
                         [this] { popover.toggle(icon.systemTrayIcon().geometry(), QCursor::pos()); });
        QObject::connect(&popover, &tidvane::ui::TrayPopover::windowRequested, window,
                         [window] { tidvane::ui::MainShell::present(window); });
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
    // The options are read before any window system is: --help and
    // --version print and quit without a display, and so does a mistyped
    // option, where a QApplication would first try to reach a display.
    Options options;
    QCommandLineParser& parser = options.parser;
    const QStringList arguments = argumentsOf(argc, argv);
    (void)parser.parse(arguments);
    // What nobody knows is refused before --help or --version is answered:
    // `tidvane --version --bogus` must not pass for a sound line.
    if (const auto option = refusedOption(parser, arguments, true)) refuse(*option);
    if (const auto option = unknownToQtToo(parser, arguments)) refuse(*option);
    if (const auto word = strayWord(options, arguments)) refuseWord(*word);
    if (parser.isSet(options.help) || parser.isSet(options.version)) {
        QCoreApplication textOnly(argc, argv);
        nameTheApp();
        print(stdout,
              parser.isSet(options.help)
                  ? helpText(options)
                  : QStringLiteral("Tidvane ") + QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return 0;
    }

    // The software renderer unless the user chose one: a GL context on a
    // machine without a GPU (llvmpipe) costs tens of MiB for a window of
    // lists and text.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    // Widgets, not just Gui: the tray icon and the fallback folder dialog
    // need a QApplication.
    standardHandler = qInstallMessageHandler(refuseWithoutDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(standardHandler);
    for (const auto& [type, category, message] : heldBack) {
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        standardHandler(type, context, message);
    }
    heldBack.clear();
    nameTheApp();
    tidvane::ui::ButtonKeys::install(&app);
    // The windows' icon (_NET_WM_ICON): the installed one, else the copy built in.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromLatin1(tidvane::ui::SingleInstance::kServiceName),
                         QIcon(QStringLiteral(":/icons/com.tidvane.Tidvane.svg"))));
    // Qt has taken its own options out of the line by now: what it left
    // and nobody knows is refused.
    if (!parser.parse(QCoreApplication::arguments())) {
        if (const auto option = refusedOption(parser, QCoreApplication::arguments(), false)) refuse(*option);
    }
    const QCommandLineOption& capture = options.capture;
    const QCommandLineOption& firstFrame = options.firstFrame;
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

    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window && parser.isSet(firstFrame)) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [] {
                std::printf("first_frame_monotonic_s=%.6f\nresident_kib=%ld\n", monotonicSeconds(),
                            tidvane::platform::ownResidentKiB());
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

    QObject::connect(&instance, &tidvane::ui::SingleInstance::showRequested, window,
                     [window] { tidvane::ui::MainShell::present(window); });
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
            if (!available && !window->isVisible()) tidvane::ui::MainShell::present(window);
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
                                 [window] { tidvane::ui::MainShell::present(window); });
                guardian->start();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return QApplication::exec();
    }
    return QApplication::exec();
}
