/*
 * Holds the numbering, texts, shortcuts, colours and sidebar groups of the thirteen SorvikChannel
 * values in place. The tests walk allSorvikChannels(), whose order must match the raw values. The
 * parser is tried at both ends of that range.
 */
#include "model/sorvik_channel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tidvane {
namespace {

TEST(SorvikChannel, RawValuesAreTheirPositions) {
    auto channels = allSorvikChannels();
    ASSERT_EQ(channels.size(), 13u);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        EXPECT_EQ(rawValue(channels[i]), static_cast<int>(i));
        // The parser returns an optional, which equals a channel only when it holds that channel,
        // so an empty result fails too.
        EXPECT_EQ(sorvikChannelFromRawValue(static_cast<int>(i)), channels[i]);
    }
}

TEST(SorvikChannel, OnlyKnownRawValuesMakeASection) {
    EXPECT_EQ(sorvikChannelFromRawValue(0), SorvikChannel::home);
    EXPECT_EQ(sorvikChannelFromRawValue(12), SorvikChannel::history);
    EXPECT_EQ(sorvikChannelFromRawValue(13), std::nullopt);
    EXPECT_EQ(sorvikChannelFromRawValue(-1), std::nullopt);
}

TEST(SorvikChannel, ShortcutsAreDistinctAndSingleCharacters) {
    std::string keys;
    std::set<char> distinct;
    for (SorvikChannel channel : allSorvikChannels()) {
        keys += shortcutKey(channel);
        distinct.insert(shortcutKey(channel));
    }
    // Joining the keys in channel order fixes which channel has which key: positions 0 to 9 have
    // their own digit, and 10, 11 and 12 have d, e and h.
    EXPECT_EQ(keys, "0123456789deh");
    EXPECT_EQ(distinct.size(), 13u);
}

TEST(SorvikChannel, TextsAndColours) {
    EXPECT_EQ(title(SorvikChannel::systemJunk), "Lixo do Sistema");
    EXPECT_EQ(title(SorvikChannel::startupItems), "Inicialização & Serviços");
    EXPECT_EQ(accentColor(SorvikChannel::diskMap), accentColor(SorvikChannel::developerStorage));
    EXPECT_EQ(accentColor(SorvikChannel::home), accentColor(SorvikChannel::history));
    EXPECT_NE(accentColor(SorvikChannel::home), accentColor(SorvikChannel::diskMap));

    // The set holds views, so title() must return text that lives at least as long as the set.
    std::set<std::string_view> titles;
    for (SorvikChannel channel : allSorvikChannels()) {
        titles.insert(title(channel));
        EXPECT_FALSE(subtitle(channel).empty());
        EXPECT_FALSE(symbol(channel).empty());
    }
    EXPECT_EQ(titles.size(), 13u);
}

TEST(SorvikChannel, SidebarGroupsDoNotOverlap) {
    std::set<SorvikChannel> primary(primaryChannels.begin(), primaryChannels.end());
    for (SorvikChannel channel : explorerChannels) EXPECT_FALSE(primary.contains(channel)) << title(channel);
    EXPECT_EQ(primaryChannels.front(), SorvikChannel::home);
    EXPECT_EQ(explorerChannels.front(), SorvikChannel::diskMap);
}

}  // namespace
}  // namespace tidvane
