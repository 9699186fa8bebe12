#include <QRawFont>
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

}  // namespace
}  // namespace tidvane::ui
