#include <QApplication>
#include <QFontDatabase>
#include <gtest/gtest.h>

#include <QtQml/QQmlExtensionPlugin>

#include "ui/components/symbol_table.h"

Q_IMPORT_QML_PLUGIN(TidvanePlugin)

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QString::fromUtf8(tidvane::ui::kIconFontFile.data()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
