#include <QApplication>
#include <QFontDatabase>
#include <QQuickStyle>
#include <gtest/gtest.h>

#include <QtQml/QQmlExtensionPlugin>

#include "support/program_private_root.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/button_keys.h"

Q_IMPORT_QML_PLUGIN(TidvanePlugin)

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    // Return presses the focused button in every window, as in the app.
    tidvane::ui::ButtonKeys::install(&app);
    // The controls' style is chosen once per process, by the first QML that
    // imports the controls unless named before: a screen test loaded first
    // would pick its style for every later window. The app's window, loaded
    // first in its process, gets the platform's default, named here for all.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QFontDatabase::addApplicationFont(QString::fromUtf8(tidvane::ui::kIconFontFile.data()));
    ::testing::InitGoogleTest(&argc, argv);
    // Chosen once, before a test points HOME at a home that goes away with it.
    const tidvane::test::ProgramPrivateRoot privateRoot;
    return RUN_ALL_TESTS();
}
