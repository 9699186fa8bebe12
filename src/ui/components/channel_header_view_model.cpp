/*
 * Turns a raw channel value and a few QML inputs into the texts, symbol and colour name a section
 * header displays. Setters store an input and emit the one shared changed signal, but only when
 * the value differs; getters derive their results afresh on each read, so no derived value can go
 * stale. A raw value that matches no channel yields empty texts and the blue accent.
 */
#include "ui/components/channel_header_view_model.h"

#include "model/sorvik_channel.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

// QML's undefined and null both mean "no text"; any other value is a text.
bool isSet(const QVariant& value) { return value.isValid() && !value.isNull(); }

}  // namespace

const char* systemColorName(SystemColor color) {
    switch (color) {
        case SystemColor::blue: return "blue";
        case SystemColor::orange: return "orange";
        case SystemColor::cyan: return "cyan";
        case SystemColor::purple: return "purple";
        case SystemColor::red: return "red";
        case SystemColor::indigo: return "indigo";
        case SystemColor::pink: return "pink";
        case SystemColor::green: return "green";
        case SystemColor::mint: return "mint";
        case SystemColor::yellow: return "yellow";
        case SystemColor::teal: return "teal";
    }
    // Reached only by a value outside the enumerators above; without a default case, compiler
    // switch warnings can still report a newly added colour.
    return "blue";
}

void ChannelHeaderViewModel::setChannel(int channel) {
    if (channel == channel_) return;
    channel_ = channel;
    emit changed();
}

void ChannelHeaderViewModel::setTrailingBadgeText(const QVariant& text) {
    // Comparing isSet as well keeps a switch between no text and an empty one from being dropped,
    // since showsBadge depends on it.
    if (text == badgeText_ && isSet(text) == isSet(badgeText_)) return;
    badgeText_ = text;
    emit changed();
}

void ChannelHeaderViewModel::setActionTitle(const QVariant& title) {
    if (title == actionTitle_ && isSet(title) == isSet(actionTitle_)) return;
    actionTitle_ = title;
    emit changed();
}

void ChannelHeaderViewModel::setHasActionHandler(bool has) {
    if (has == hasActionHandler_) return;
    hasActionHandler_ = has;
    emit changed();
}

void ChannelHeaderViewModel::setIsLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    emit changed();
}

QString ChannelHeaderViewModel::title() const {
    auto channel = sorvikChannelFromRawValue(channel_);
    // The tidvane:: qualifier is needed: plain title would find this method, which hides the free
    // function.
    return channel ? fromUtf8(tidvane::title(*channel)) : QString();
}

QString ChannelHeaderViewModel::subtitle() const {
    auto channel = sorvikChannelFromRawValue(channel_);
    return channel ? fromUtf8(tidvane::subtitle(*channel)) : QString();
}

QString ChannelHeaderViewModel::symbol() const {
    auto channel = sorvikChannelFromRawValue(channel_);
    return channel ? fromUtf8(tidvane::symbol(*channel)) : QString();
}

QString ChannelHeaderViewModel::accentColorName() const {
    auto channel = sorvikChannelFromRawValue(channel_);
    return QString::fromLatin1(systemColorName(channel ? accentColor(*channel) : SystemColor::blue));
}

bool ChannelHeaderViewModel::showsBadge() const { return isSet(badgeText_); }

QString ChannelHeaderViewModel::badgeText() const { return showsBadge() ? badgeText_.toString() : QString(); }

// isLoading_ plays no part: a loading button stays visible, and actionEnabled turns false instead.
bool ChannelHeaderViewModel::showsAction() const { return isSet(actionTitle_) && hasActionHandler_; }

QString ChannelHeaderViewModel::actionText() const { return showsAction() ? actionTitle_.toString() : QString(); }

QString ChannelHeaderViewModel::actionSymbol() const {
    return isLoading_ ? QString() : QStringLiteral("arrow.clockwise");
}

}  // namespace tidvane::ui
