#pragma once

// The app's sections, with every fixed text and presentation value the
// sidebar, the section headers, the menus and the dashboard show for them.

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tidvane {

// Named system colours; the UI layer maps each to its palette.
enum class SystemColor { blue, orange, cyan, purple, red, indigo, pink, green, mint, yellow, teal };

enum class SorvikChannel {
    home,
    systemJunk,
    diskMap,
    largeAndOld,
    uninstaller,
    leftovers,
    trash,
    appUpdater,
    devAndAI,
    startupItems,
    duplicates,
    developerStorage,
    history,
};

std::string_view title(SorvikChannel channel);
std::string_view subtitle(SorvikChannel channel);
std::string_view symbol(SorvikChannel channel);  // SF Symbols name, mapped to a glyph by the UI
SystemColor accentColor(SorvikChannel channel);
// The key paired with the Command modifier: "0" to "9", then "d", "e", "h".
char shortcutKey(SorvikChannel channel);

// The raw value is also the section's id.
constexpr int rawValue(SorvikChannel channel) { return static_cast<int>(channel); }
std::optional<SorvikChannel> sorvikChannelFromRawValue(int rawValue);
std::span<const SorvikChannel> allSorvikChannels();

// The sidebar's top group and its exploring group.
inline constexpr std::array<SorvikChannel, 4> primaryChannels{SorvikChannel::home, SorvikChannel::devAndAI,
                                                              SorvikChannel::trash, SorvikChannel::history};
inline constexpr std::array<SorvikChannel, 5> explorerChannels{
    SorvikChannel::diskMap, SorvikChannel::largeAndOld, SorvikChannel::duplicates, SorvikChannel::uninstaller,
    SorvikChannel::leftovers};

}  // namespace tidvane
