/*
 * Checks the rules of the section header's view model without any QML: when the action button and
 * the badge appear, what loading changes, and which texts, symbol and accent a channel number
 * gives. The first two tests run tables of cases, each on a new view model so that no value
 * carries over.
 */
#include <gtest/gtest.h>

#include "ui/components/channel_header_view_model.h"

namespace tidvane::ui {
namespace {

// The title is a QVariant so that a case can leave it unset, as QVariant() does.
struct ActionCase {
    const char* name;
    QVariant actionTitle;
    bool hasHandler;
    bool showsAction;
};

const ActionCase kActionCases[] = {
    {"title and handler show the button", QStringLiteral("Atualizar Lixeira"), true, true},
    {"a title without a handler shows no button", QStringLiteral("Atualizar Lixeira"), false, false},
    {"a handler without a title shows no button", QVariant(), true, false},
    {"neither shows no button", QVariant(), false, false},
};

TEST(ChannelHeaderView, ButtonNeedsBothTitleAndAction) {
    for (const auto& c : kActionCases) {
        SCOPED_TRACE(c.name);
        ChannelHeaderViewModel header;
        header.setActionTitle(c.actionTitle);
        header.setHasActionHandler(c.hasHandler);
        EXPECT_EQ(header.showsAction(), c.showsAction);
        // Outside loading, a button that is shown is also enabled; the loading test covers the
        // state where the two differ.
        EXPECT_EQ(header.actionEnabled(), c.showsAction);
        EXPECT_EQ(header.actionText(), c.showsAction ? c.actionTitle.toString() : QString());
    }
}

struct HeaderBadgeCase {
    const char* name;
    QVariant text;
    bool showsBadge;
    const char* badgeText;
};

// What counts is whether a value is set, not whether it has characters: QVariant() and a null
// pointer hide the badge, while an empty string shows it with no text.
const HeaderBadgeCase kBadgeCases[] = {
    {"undefined hides the badge", QVariant(), false, ""},
    {"null hides the badge", QVariant::fromValue(nullptr), false, ""},
    {"an empty text still shows it", QString(""), true, ""},
    {"a text shows it", QStringLiteral("12,4 GB"), true, "12,4 GB"},
};

TEST(ChannelHeaderView, BadgeExactlyWhenATextIsSet) {
    for (const auto& c : kBadgeCases) {
        SCOPED_TRACE(c.name);
        ChannelHeaderViewModel header;
        header.setTrailingBadgeText(c.text);
        EXPECT_EQ(header.showsBadge(), c.showsBadge);
        EXPECT_EQ(header.badgeText().toStdString(), c.badgeText);
        // The caption stays the same even while the badge is hidden.
        EXPECT_EQ(header.badgeCaption().toStdString(), "MEDIÇÃO");
    }
}

TEST(ChannelHeaderView, LoadingKeepsTheTitleSwapsTheSymbolAndDisables) {
    ChannelHeaderViewModel header;
    header.setActionTitle(QStringLiteral("Lendo..."));
    header.setHasActionHandler(true);
    EXPECT_EQ(header.actionSymbol().toStdString(), "arrow.clockwise");
    // Set after the title and the handler, so the checks below show what loading alone changes:
    // the button stays visible with its text but is disabled and loses its symbol.
    header.setIsLoading(true);
    EXPECT_TRUE(header.showsAction());
    EXPECT_FALSE(header.actionEnabled());
    EXPECT_EQ(header.actionText().toStdString(), "Lendo...");
    EXPECT_EQ(header.actionSymbol().toStdString(), "");
}

TEST(ChannelHeaderView, SectionGivesTextsSymbolAndAccent) {
    ChannelHeaderViewModel header;
    header.setChannel(6);  // the Trash
    EXPECT_EQ(header.title().toStdString(), "Lixeira");
    EXPECT_EQ(header.subtitle().toStdString(), "O que está na Lixeira ainda ocupa o disco; esvazie para liberar");
    EXPECT_EQ(header.symbol().toStdString(), "trash.fill");
    EXPECT_EQ(header.accentColorName().toStdString(), "pink");
    header.setChannel(10);  // duplicates
    EXPECT_EQ(header.title().toStdString(), "Arquivos Duplicados");
    EXPECT_EQ(header.accentColorName().toStdString(), "teal");
}

}  // namespace
}  // namespace tidvane::ui
