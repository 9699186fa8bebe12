// No QML file of the screens is a Connections with handlers at its root. The
// engine runs those handlers in the context of the file that uses the
// component, where a name the handler means as its own property may be that
// file's id, and it keeps where it found a name for every later run, in any
// file: a second screen using the component read the first one's place in
// its own ids, another object or past their end (a crash while its list was
// made). Handlers belong in a Connections inside the component's root.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace tidvane::ui {
namespace {

// The type of the file's root object: the first line that opens one.
QString rootType(const QString& text) {
    static const QRegularExpression opening(QStringLiteral(R"re(^\s*([A-Z][A-Za-z0-9_.]*)\s*\{)re"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const auto match = opening.match(line);
        if (match.hasMatch()) return match.captured(1);
    }
    return {};
}

TEST(ComponentFiles, NoRootConnectionsHasHandlers) {
    const QString root = QStringLiteral(TIDVANE_UI_SOURCE_DIR);
    ASSERT_TRUE(QFile::exists(root + QStringLiteral("/components/KeepHeaderTopInView.qml"))) << root.toStdString();
    static const QRegularExpression handler(QStringLiteral(R"re(\bfunction\s+on[A-Z])re"));
    QStringList offending;
    int files = 0;
    for (QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        ++files;
        if (rootType(text) == QStringLiteral("Connections") && handler.match(text).hasMatch())
            offending << QDir(root).relativeFilePath(path);
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(offending.isEmpty()) << offending.join(QLatin1Char('\n')).toStdString();
}

// The rule above finds what it looks for: the file as it was.
TEST(ComponentFiles, RootTypeIsTheFirstObjectOpened) {
    EXPECT_EQ(rootType(QStringLiteral("import QtQuick\n\n// A comment { with a brace\nConnections {\n"
                                      "    function onContentYChanged() {}\n}\n"))
                  .toStdString(),
              "Connections");
    EXPECT_EQ(rootType(QStringLiteral("import QtQuick\nQtObject {\n    readonly property Connections c: "
                                      "Connections {\n    }\n}\n"))
                  .toStdString(),
              "QtObject");
}

}  // namespace
}  // namespace tidvane::ui
