#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tidvane::ui {

// The app names its symbols by their SF Symbols names; on Linux each is drawn
// as one glyph of the Material Icons font.
struct SymbolGlyph {
    std::string_view symbol;        // SF Symbols name used in the code
    std::string_view materialName;  // the Material Icons ligature name, for people
    char16_t codepoint;
};

std::span<const SymbolGlyph> symbolTable();

// Marks a symbol name written in the C++ of the screens (a view model's
// `symbol` property): the glyph test finds every `symbolName("...")` in
// src/ui, as it finds every quoted name on a QML `symbol:` line.
constexpr std::string_view symbolName(std::string_view name) { return name; }
std::optional<char16_t> glyphForSymbol(std::string_view symbol);

inline constexpr std::string_view kIconFontFamily = "Material Icons";
inline constexpr std::string_view kIconFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

}  // namespace tidvane::ui
