/*
 * Maps the symbol names used by the screens to code points of the icon font. One compile-time
 * array holds the pairings; symbolTable hands out a view of the whole array, while glyphForSymbol
 * searches it for one name and returns only the code point. Nothing is built at start-up and
 * nothing changes afterwards, so both functions can be called at any time, also during static
 * initialisation, and from several threads at once. The material name of an entry plays no part in
 * the lookup.
 */
#include "ui/components/symbol_table.h"

#include <algorithm>
#include <array>

namespace tidvane::ui {
namespace {

// The symbol column is the key and has to stay unique, since the lookup stops at the first match
// and a later entry with the same name would not be reached. The other two columns may repeat:
// "hammer.circle.fill" and "hammer.fill" both draw 0xe869, "lock.fill" and "lock" both draw
// 0xe897. The order of the entries has no effect on the result. Each entry spells out SymbolGlyph
// because the array's element type and length are deduced from the list, so a new line needs no
// count changed. A new glyph means changing material name and code point together.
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
    // Junk categories.
    SymbolGlyph{"memorychip", "memory", 0xe322},
    SymbolGlyph{"doc.text.magnifyingglass", "find_in_page", 0xe880},
    SymbolGlyph{"hammer.fill", "build", 0xe869},
    SymbolGlyph{"terminal.fill", "terminal", 0xeb8e},
    SymbolGlyph{"folder.badge.questionmark", "rule_folder", 0xf1c9},
    SymbolGlyph{"arrow.down.circle.dotted", "download", 0xf090},
    SymbolGlyph{"doc.on.doc", "content_copy", 0xe14d},
    SymbolGlyph{"opticaldisc", "album", 0xe019},
    SymbolGlyph{"brain.head.profile", "psychology", 0xea4a},
    SymbolGlyph{"chevron.left.forwardslash.chevron.right", "code", 0xe86f},
    SymbolGlyph{"shippingbox.fill", "inventory_2", 0xe1a1},
    // Large-file categories.
    SymbolGlyph{"tray.full.fill", "inbox", 0xe156},
    SymbolGlyph{"film.fill", "movie", 0xe02c},
    SymbolGlyph{"opticaldiscdrive.fill", "album", 0xe019},
    SymbolGlyph{"doc.zipper", "folder_zip", 0xeb2c},
    SymbolGlyph{"waveform", "graphic_eq", 0xe1b8},
    SymbolGlyph{"photo.fill", "photo", 0xe410},
    SymbolGlyph{"doc.richtext.fill", "article", 0xef42},
    SymbolGlyph{"doc.fill", "insert_drive_file", 0xe24d},
    // Shared components.
    SymbolGlyph{"trash", "delete_outline", 0xe92e},
    SymbolGlyph{"checkmark.shield.fill", "verified_user", 0xe8e8},
    SymbolGlyph{"arrow.clockwise", "refresh", 0xe5d5},
    SymbolGlyph{"chevron.right", "chevron_right", 0xe5cc},
    SymbolGlyph{"info.circle", "info_outline", 0xe88f},
    SymbolGlyph{"checkmark", "check", 0xe5ca},
    SymbolGlyph{"minus", "remove", 0xe15b},
    SymbolGlyph{"chevron.up", "expand_less", 0xe5ce},
    SymbolGlyph{"lock.fill", "lock", 0xe897},
    SymbolGlyph{"lock.shield", "security", 0xe32a},
    SymbolGlyph{"checkmark.circle", "check_circle_outline", 0xe92d},
    SymbolGlyph{"checkmark.circle.fill", "check_circle", 0xe86c},
    SymbolGlyph{"exclamationmark.shield.fill", "report_problem", 0xe8b2},
    // Scan controls, finding rows and the coverage summary.
    SymbolGlyph{"pause.fill", "pause", 0xe034},
    SymbolGlyph{"play.fill", "play_arrow", 0xe037},
    SymbolGlyph{"slider.horizontal.3", "tune", 0xe429},
    SymbolGlyph{"folder.badge.plus", "create_new_folder", 0xe2cc},
    SymbolGlyph{"xmark.circle.fill", "cancel", 0xe5c9},
    SymbolGlyph{"exclamationmark.circle", "error_outline", 0xe001},
    SymbolGlyph{"lock", "lock", 0xe897},
    SymbolGlyph{"chevron.up.chevron.down", "unfold_more", 0xe5d7},
    // File rows: open and reveal; the leftovers' empty state.
    SymbolGlyph{"eye", "visibility", 0xe8f4},
    SymbolGlyph{"magnifyingglass", "search", 0xe8b6},
    SymbolGlyph{"puzzlepiece.extension", "extension", 0xe87b},
    // The Trash and startup items screens.
    SymbolGlyph{"trash.slash", "delete_sweep", 0xe16c},
    SymbolGlyph{"hand.tap.fill", "touch_app", 0xe913},
    SymbolGlyph{"flame.fill", "local_fire_department", 0xef55},
    SymbolGlyph{"folder.fill", "folder", 0xe2c7},
    SymbolGlyph{"arrow.uturn.backward", "undo", 0xe166},
    SymbolGlyph{"bolt.horizontal.circle", "offline_bolt", 0xe932},
    // Developer groups and rows.
    SymbolGlyph{"iphone.gen3", "smartphone", 0xe32c},
    SymbolGlyph{"sparkle", "auto_awesome", 0xe65f},
    SymbolGlyph{"archivebox.fill", "archive", 0xe149},
    // The developer screen's toolbar and heavyweights panel.
    SymbolGlyph{"desktopcomputer", "computer", 0xe30a},
    SymbolGlyph{"dumbbell.fill", "fitness_center", 0xeb43},
    SymbolGlyph{"iphone", "phone_iphone", 0xe325},
    SymbolGlyph{"rectangle.compress.vertical", "unfold_less", 0xe5d6},
    SymbolGlyph{"rectangle.expand.vertical", "unfold_more", 0xe5d7},
    SymbolGlyph{"shippingbox.and.arrow.backward.fill", "unarchive", 0xe169},
    SymbolGlyph{"wand.and.stars", "auto_fix_high", 0xe663},
    SymbolGlyph{"checkmark.seal", "verified", 0xef76},
    // Cleanup history and app updater.
    SymbolGlyph{"checkmark.seal.fill", "verified", 0xef76},
    SymbolGlyph{"arrow.down.circle.fill", "arrow_circle_down", 0xf181},
    SymbolGlyph{"bolt.fill", "bolt", 0xea0b},
    // The home dashboard: live tiles, growth rows and the more-space card.
    SymbolGlyph{"arrow.up.right.circle.fill", "arrow_circle_up", 0xf182},
    SymbolGlyph{"battery.100", "battery_full", 0xe1a4},
    SymbolGlyph{"battery.100.bolt", "battery_charging_full", 0xe1a3},
    SymbolGlyph{"cpu.fill", "developer_board", 0xe30d},
    SymbolGlyph{"iphone.slash", "mobile_off", 0xe201},
    SymbolGlyph{"memorychip.fill", "memory", 0xe322},
    SymbolGlyph{"network", "lan", 0xeb2f},
    SymbolGlyph{"plus.circle.fill", "add_circle", 0xe147},
    SymbolGlyph{"powerplug.fill", "power", 0xe63c},
    // The main window's frame and the tray.
    SymbolGlyph{"ellipsis.circle", "more_horiz", 0xe5d3},
    SymbolGlyph{"gearshape", "settings", 0xe8b8},
    SymbolGlyph{"exclamationmark.triangle.fill", "warning", 0xe002},
    SymbolGlyph{"internaldrive.fill", "storage", 0xe1db},
    SymbolGlyph{"chevron.left", "chevron_left", 0xe5cb},
    SymbolGlyph{"xmark", "close", 0xe5cd},
    // The uninstaller screen.
    SymbolGlyph{"app.fill", "apps", 0xe5c3},
    SymbolGlyph{"bell.badge.fill", "notification_important", 0xe004},
    SymbolGlyph{"folder.badge.gearshape", "folder_special", 0xe617},
    SymbolGlyph{"folder.fill.badge.gearshape", "folder_special", 0xe617},
    SymbolGlyph{"square.stack.3d.up.slash", "layers_clear", 0xe53c},
    // The Disk Map.
    SymbolGlyph{"arrow.right.circle", "arrow_circle_right", 0xeaaa},
    SymbolGlyph{"folder", "folder_open", 0xe2c8},
    SymbolGlyph{"house.fill", "home", 0xe88a},
    // The settings window.
    SymbolGlyph{"arrow.triangle.2.circlepath", "sync", 0xe627},
    SymbolGlyph{"bell.slash", "notifications_off", 0xe7f6},
    SymbolGlyph{"chart.bar.fill", "bar_chart", 0xe26b},
    SymbolGlyph{"gauge.with.dots.needle.67percent", "speed", 0xe9e4},
    SymbolGlyph{"gearshape.fill", "settings", 0xe8b8},
    SymbolGlyph{"lock.shield.fill", "security", 0xe32a},
    SymbolGlyph{"plus", "add", 0xe145},
    SymbolGlyph{"shield.lefthalf.filled", "shield", 0xe9e0},
    // The tray popover.
    SymbolGlyph{"battery.75", "battery_5_bar", 0xebd4},
    SymbolGlyph{"macwindow", "web_asset", 0xe069},
};

}  // namespace

// The span points at the array itself and copies nothing. The array has static storage, as have
// the literals behind its string views, so the span and the names read through it stay valid for
// the whole run. Its elements are const: a caller can read the table but not alter it.
std::span<const SymbolGlyph> symbolTable() { return kSymbols; }

// Compares whole names, case included, and tries no shorter or similar one: "trash" gives 0xe92e,
// "trash.fill" gives 0xe872 and "Trash" gives nothing. The view is read only during the call, so
// it may refer to a temporary. The result is a single UTF-16 unit, which is enough because the
// table's code points all lie below 0x10000.
std::optional<char16_t> glyphForSymbol(std::string_view symbol) {
    // A linear scan from the top, which lets the entries be grouped by screen rather than sorted;
    // a name near the end, or an unknown one, costs a pass over the whole table.
    auto found = std::find_if(kSymbols.begin(), kSymbols.end(),
                              [&](const SymbolGlyph& entry) { return entry.symbol == symbol; });
    // No entry has an empty name, so an empty string ends here as well, like an unknown one. The
    // caller has to test the optional before using it.
    if (found == kSymbols.end()) return std::nullopt;
    return found->codepoint;
}

}  // namespace tidvane::ui
