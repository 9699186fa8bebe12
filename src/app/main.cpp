#include <QApplication>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include "ui/components/symbol_table.h"

Q_IMPORT_QML_PLUGIN(TidvanePlugin)

int main(int argc, char* argv[]) {
    // Widgets, not just Gui: the tray icon needs a QApplication.
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tidvane");
    QApplication::setOrganizationName("Tidvane");

    QFontDatabase::addApplicationFont(QString::fromUtf8(tidvane::ui::kIconFontFile.data()));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tidvane/Main.qml")));
    return QApplication::exec();
}
