/*
 * Maps symbol names to glyph code points through one constant table. symbolTable() hands out a
 * view of the whole table, while glyphForSymbol() searches it front to back for a single name;
 * nothing is built or changed at run time.
 */
#include "ui/symbol_table.h"

#include <algorithm>
#include <array>

namespace tidvane::ui {
namespace {

// The element count is deduced from the list, so a new row needs no other edit.
constexpr std::array kSymbols = {
    // Sections of the app.
    SymbolGlyph{"sparkles", "auto_awesome", 0xe65f},
    SymbolGlyph{"internaldrive.trianglebadge.exclamationmark", "storage", 0xe1db},
    SymbolGlyph{"circle.hexagongrid.fill", "donut_large", 0xe917},
    SymbolGlyph{"doc.badge.clock", "history_toggle_off", 0xf17d},
    SymbolGlyph{"square.stack.3d.up.slash.fill", "layers_clear", 0xe53c},
    SymbolGlyph{"puzzlepiece.extension.fill", "extension", 0xe87b},
    SymbolGlyph{"trash.fill", "delete", 0xe872},
    SymbolGlyph{"arrow.triangle.2.circlepath.circle.fill", "autorenew", 0xe863},
    SymbolGlyph{"hammer.circle.fill", "build", 0xe869},
    SymbolGlyph{"bolt.horizontal.circle.fill", "bolt", 0xea0b},
    SymbolGlyph{"doc.on.doc.fill", "file_copy", 0xe173},
    SymbolGlyph{"checklist", "checklist", 0xe6b1},
    SymbolGlyph{"clock.arrow.circlepath", "history", 0xe889},
};

}  // namespace

std::span<const SymbolGlyph> symbolTable() { return kSymbols; }

std::optional<char16_t> glyphForSymbol(std::string_view symbol) {
    auto found = std::find_if(kSymbols.begin(), kSymbols.end(),
                              [&](const SymbolGlyph& entry) { return entry.symbol == symbol; });
    // Names match whole: "trash.fill" gives 0xe872, while "trash" gives an empty optional.
    if (found == kSymbols.end()) return std::nullopt;
    return found->codepoint;
}

}  // namespace tidvane::ui
