/*
 * Checks the symbol table against the icon font and against the places that use symbol names. The
 * first two tests look at the table itself: its codepoints must exist in the font, and its names
 * must be unique and resolve through glyphForSymbol. The other two go the opposite way, collecting
 * names from the model's enumerations and from the UI sources on disk and asking glyphForSymbol
 * for each. A lookup without a value is the failure they share.
 */
#include <QDirIterator>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/file_cleaning_items.h"
#include "model/sorvik_channel.h"
#include "model/storage_finding.h"
#include "ui/components/symbol_table.h"

namespace tidvane::ui {
namespace {

TEST(SymbolTable, EveryGlyphExistsInTheIconFont) {
    // A raw font is one physical font, so no fallback family can supply a glyph that the icon font
    // lacks.
    QRawFont font(QString::fromUtf8(kIconFontFile.data()), 24);
    ASSERT_TRUE(font.isValid()) << "icon font missing: " << kIconFontFile;
    for (const auto& entry : symbolTable()) {
        EXPECT_TRUE(font.supportsCharacter(QChar(entry.codepoint)))
            << entry.symbol << " -> " << entry.materialName << " has no glyph";
    }
}

TEST(SymbolTable, NamesAreUniqueAndResolve) {
    std::set<std::string_view> seen;
    for (const auto& entry : symbolTable()) {
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(seen.insert(entry.symbol).second) << "listed twice: " << entry.symbol;
        EXPECT_EQ(glyphForSymbol(entry.symbol), entry.codepoint);
    }
    // The coverage tests below depend on an unknown name giving no value.
    EXPECT_FALSE(glyphForSymbol("no.such.symbol").has_value());
}

// Every symbol the model names must be drawable.
TEST(SymbolTable, CoversEverySymbolTheModelNames) {
    for (SorvikChannel channel : allSorvikChannels()) {
        EXPECT_TRUE(glyphForSymbol(symbol(channel))) << "section symbol without glyph: " << symbol(channel);
    }
    for (JunkCategory category : allJunkCategories()) {
        EXPECT_TRUE(glyphForSymbol(symbol(category))) << "category symbol without glyph: " << symbol(category);
    }
    for (LargeFileCategory category : allLargeFileCategories()) {
        EXPECT_TRUE(glyphForSymbol(symbol(category))) << "file symbol without glyph: " << symbol(category);
    }
}

// Every symbol name written in the screens' sources: the quoted names on a
// QML line that sets a symbol (`symbol: open ? "a" : "b"`, `iconSymbol: "c"`,
// `Symbols.glyph("d")`) and `symbolName("...")` in C++.
TEST(SymbolTable, CoversEverySymbolTheScreensName) {
    const QString root = QStringLiteral(TIDVANE_UI_SOURCE_DIR);
    // With a wrong root the walk would find no files and the test would pass having checked
    // nothing.
    ASSERT_TRUE(QFile::exists(root + QStringLiteral("/components/Icon.qml"))) << root.toStdString();
    // The capture runs to the end of the line, so `symbol: open ? "a" : "b"` yields both a and b.
    // Any other quoted text after the marker on that line is taken for a symbol name too.
    static const QRegularExpression qmlLine(QStringLiteral(R"re((?:[sS]ymbol\s*:|Symbols\.glyph\()(.*))re"));
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]+)")re"));
    static const QRegularExpression cppMarker(QStringLiteral(R"re(symbolName\(\s*"([^"]+)"\s*\))re"));
    QDirIterator files(root, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    // Gathered first and reported after the walk, so one run lists every gap, sorted by name and
    // once per file.
    std::set<std::pair<std::string, std::string>> missing;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        auto check = [&](const QString& name) {
            if (!glyphForSymbol(name.toStdString()))
                missing.insert({name.toStdString(), QDir(root).relativeFilePath(path).toStdString()});
        };
        if (path.endsWith(QStringLiteral(".qml"))) {
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                const auto match = qmlLine.match(line);
                if (!match.hasMatch() || line.trimmed().startsWith(QStringLiteral("//"))) continue;
                for (auto names = quoted.globalMatch(match.captured(1)); names.hasNext();) check(names.next().captured(1));
            }
        } else {
            for (auto names = cppMarker.globalMatch(text); names.hasNext();) {
                const QString name = names.next().captured(1);
                if (name != QStringLiteral("...")) check(name);  // the marker's own comment
            }
        }
    }
    for (const auto& [name, file] : missing) ADD_FAILURE() << "symbol without glyph: " << name << " in " << file;
}

}  // namespace
}  // namespace tidvane::ui
