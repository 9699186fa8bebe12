#include <gtest/gtest.h>
#include <QApplication>

#include <QtQml/QQmlExtensionPlugin>

#include "support/program_private_root.h"
#include "ui/support/demo_app_window.h"

Q_IMPORT_QML_PLUGIN(TidvanePlugin)

int main(int argc, char** argv) {
    tidvane::test::prepareScreensPlatform();
    QApplication app(argc, argv);
    tidvane::test::prepareScreensApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    // Chosen once, before a test points HOME at a home that goes away with it.
    const tidvane::test::ProgramPrivateRoot privateRoot;
    return RUN_ALL_TESTS();
}
