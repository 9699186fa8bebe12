/*
 * Fills the dashboard's tool shortcuts and opens the section behind one. The constructor builds a
 * row for each featured channel, and the row carries the channel's raw number as its section. That
 * number is what open expects back; it is turned into a channel again, checked against the same
 * featured list and passed to Navigation. The rows are not rebuilt later, so their texts are those
 * of the moment of construction.
 */
#include "ui/home/dashboard_tools.h"

#include <QtQml/qqml.h>
#include <QQmlEngine>

#include <algorithm>

#include "ui/components/channel_header_view_model.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/texts.h"
#include "ui/home/home_rules.h"

namespace tidvane::ui {

// Prefers the app's instance and falls back on the engine that owns the object. The result may be
// null, so callers must check it.
Navigation* navigationFor(QObject* object) {
    if (Navigation* navigation = Navigation::instance()) return navigation;
    // Without the app's instance, the engine's own singleton is the one its
    // screens follow.
    if (QQmlEngine* engine = qmlEngine(object)) {
        const int type = qmlTypeId("Tidvane", 1, 0, "Navigation");
        // qmlTypeId gives a negative number when the type is not registered, which must not reach
        // singletonInstance.
        if (type >= 0) return engine->singletonInstance<Navigation*>(type);
    }
    return nullptr;
}

QString toolDescription(SorvikChannel channel) {
    // There is no default case, so compilers that check enum switches can point out a channel
    // added without a description. A value outside the enum falls through to the empty text at the
    // end.
    switch (channel) {
        case SorvikChannel::home:
            return QStringLiteral("Quanto espaço há, o que dá para liberar agora e onde está o resto");
        case SorvikChannel::systemJunk:
            return QStringLiteral("Caches de apps, logs, npm, pnpm, bun, Cargo e Gradle");
        case SorvikChannel::diskMap:
            return QStringLiteral("Mapa visual para explorar pastas e tamanhos");
        case SorvikChannel::largeAndOld:
            return QStringLiteral("Encontre arquivos por tamanho e idade");
        case SorvikChannel::uninstaller:
            return QStringLiteral("Revise apps e seus arquivos relacionados");
        case SorvikChannel::leftovers:
            return QStringLiteral("Revise arquivos deixados por aplicativos");
        case SorvikChannel::trash:
            return QStringLiteral("Confira os itens que já estão na Lixeira");
        case SorvikChannel::appUpdater:
            return QStringLiteral("Consulte atualizações dos seus aplicativos");
        case SorvikChannel::devAndAI:
            return QStringLiteral("Android, projetos, Claude, Codex, AGY e mise");
        case SorvikChannel::startupItems:
            return QStringLiteral("Veja os serviços iniciados com o computador");
        case SorvikChannel::duplicates:
            return QStringLiteral("Compare cópias e escolha quais manter");
        case SorvikChannel::developerStorage:
            return QStringLiteral("Inventário técnico completo (incluindo protegidos)");
        case SorvikChannel::history:
            return QStringLiteral("Acompanhe o crescimento, os resultados e as opções de restauração");
    }
    return {};
}

QVariant ToolShortcutList::roleData(const ToolShortcut& row, int role) const {
    switch (role) {
        case SectionRole:
            return row.section;
        case TitleRole:
            return row.title;
        case DescriptionRole:
            return row.description;
        case SymbolRole:
            return row.symbol;
        case ToneRole:
            return row.tone;
        default:
            return {};
    }
}

QHash<int, QByteArray> ToolShortcutList::rowRoleNames() const {
    return {{SectionRole, "section"},
            {TitleRole, "title"},
            {DescriptionRole, "description"},
            {SymbolRole, "symbol"},
            {ToneRole, "tone"}};
}

// Rows keep the order of featuredChannels, which therefore decides the order on screen.
DashboardTools::DashboardTools(QObject* parent) : QObject(parent) {
    std::vector<ToolShortcut> rows;
    for (SorvikChannel channel : featuredChannels) {
        // The raw number serves as section because QML can hand it back to open as a plain int.
        rows.push_back({.section = rawValue(channel),
                        .title = fromUtf8(title(channel)),
                        .description = toolDescription(channel),
                        .symbol = fromUtf8(symbol(channel)),
                        .tone = QString::fromLatin1(systemColorName(accentColor(channel)))});
    }
    shortcuts_.replace(std::move(rows));
}

// Three columns need 3 × 230 + 2 × 10 = 710 points.
int DashboardTools::columnCount(qreal width) const { return home::adaptiveColumnCount(width, 230, 10); }

void DashboardTools::open(int section) {
    const auto channel = sorvikChannelFromRawValue(section);
    // The number comes from outside, so it must name a known channel and also a featured one;
    // anything else is ignored. The empty check has to stand first, as the search reads the
    // channel's value.
    if (!channel ||
        std::find(featuredChannels.begin(), featuredChannels.end(), *channel) == featuredChannels.end())
        return;
    // With no Navigation to be found the call has no effect.
    if (Navigation* navigation = navigationFor(this)) navigation->setChannel(*channel);
}

}  // namespace tidvane::ui
