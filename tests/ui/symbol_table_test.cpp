#include <QRawFont>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/symbol_table.h"

namespace tidvane::ui {
namespace {

TEST(SymbolTable, EveryGlyphExistsInTheIconFont) {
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
        EXPECT_TRUE(seen.insert(entry.symbol).second) << "listed twice: " << entry.symbol;
        EXPECT_EQ(glyphForSymbol(entry.symbol), entry.codepoint);
    }
    EXPECT_FALSE(glyphForSymbol("no.such.symbol").has_value());
}

}  // namespace
}  // namespace tidvane::ui
