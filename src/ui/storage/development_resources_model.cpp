/*
 * Turns developer resources and storage findings into the grouped cards a QML list shows.
 * setContent hands both lists to developmentGroups, which goes through the kinds in a fixed order
 * and builds a card for each matching resource; the card gets its size from
 * developmentResourceSizeText, which looks for a finding at the same path. The finished rows go to
 * the list model, which serves them by role. Besides the rows only the number of resources is
 * kept, and the title and isShown depend on it.
 */
#include "ui/storage/development_resources_model.h"

#include <QVariantMap>

#include <algorithm>
#include <array>

#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

using Kind = DevelopmentResource::Kind;
using State = DevelopmentResource::State;

// The order the groups are listed in, whatever the order of the resources.
constexpr std::array kKindOrder = {Kind::worktree, Kind::agent, Kind::ios, Kind::android};

// These strings go into the card's "state" entry, so renaming one changes what readers of the card
// must compare with. There is no default label, which lets a compiler that checks enum switches
// report a state added later.
QString stateName(State state) {
    switch (state) {
        case State::inUse:
            return QStringLiteral("inUse");
        case State::preserved:
            return QStringLiteral("preserved");
        case State::review:
            return QStringLiteral("review");
        case State::unknown:
            break;
    }
    return QStringLiteral("unknown");
}

// Everything is converted to Qt values here, so a card keeps no reference to the resource or to
// the findings.
QVariantMap card(const DevelopmentResource& resource, const std::vector<StorageFinding>& findings) {
    QStringList evidence;
    for (const auto& line : resource.evidence) evidence << QString::fromStdString(line);
    return {
        {QStringLiteral("id"), QString::fromStdString(resource.id())},
        {QStringLiteral("title"), QString::fromStdString(resource.title)},
        {QStringLiteral("sizeText"), developmentResourceSizeText(resource, findings).value_or(QString())},
        {QStringLiteral("badge"), fromUtf8(title(resource.state))},
        {QStringLiteral("state"), stateName(resource.state)},
        {QStringLiteral("path"), resource.url ? QString::fromStdString(*resource.url) : QString()},
        {QStringLiteral("evidence"), evidence},
        {QStringLiteral("guidance"), QString::fromStdString(resource.guidance)},
    };
}

}  // namespace

std::optional<QString> developmentResourceSizeText(const DevelopmentResource& resource,
                                                   const std::vector<StorageFinding>& findings) {
    if (!resource.url) return std::nullopt;
    // The first match wins. The search runs once per card over the whole list, so the cost grows
    // with resources times findings.
    const auto found = std::find_if(findings.begin(), findings.end(),
                                    [&](const StorageFinding& finding) { return finding.url == *resource.url; });
    if (found == findings.end()) return std::nullopt;
    const StorageMeasurement& measurement = found->measurement;
    const QString bytes = byteText(measurement.allocatedBytes);
    // Completeness is tested before the zero: a complete 0 is a real size and is shown as bytes,
    // while an incomplete 0 says nothing about the size.
    if (measurement.complete) return bytes;
    if (measurement.allocatedBytes == 0) return QStringLiteral("Não verificado");
    return QStringLiteral("Ao menos ") + bytes;
}

std::vector<DevelopmentGroupRow> developmentGroups(const std::vector<DevelopmentResource>& resources,
                                                   const std::vector<StorageFinding>& findings) {
    std::vector<DevelopmentGroupRow> groups;
    // A kind left out of kKindOrder would get no group, yet its resources would still count in the
    // title's total.
    for (Kind kind : kKindOrder) {
        QVariantList cards;
        for (const auto& resource : resources) {
            if (resource.kind == kind) cards << card(resource, findings);
        }
        if (cards.isEmpty()) continue;
        const QString kindTitle = fromUtf8(title(kind));
        // Braced initialisers run left to right, so cards.size() is read before the cards are
        // moved away. Three cards give the kind's title followed by " · 3".
        groups.push_back({kindTitle, kindTitle + QStringLiteral(" · %1").arg(cards.size()), std::move(cards)});
    }
    return groups;
}

QVariant DevelopmentGroupListModel::roleData(const DevelopmentGroupRow& row, int role) const {
    switch (role) {
        case KindRole:
            return row.kind;
        case TitleRole:
            return row.title;
        case CardsRole:
            return row.cards;
        default:
            return {};
    }
}

// A new role needs an entry here and a case in roleData; with only the entry, QML would read an
// invalid value.
QHash<int, QByteArray> DevelopmentGroupListModel::rowRoleNames() const {
    return {{KindRole, "kind"}, {TitleRole, "title"}, {CardsRole, "cards"}};
}

DevelopmentResourcesModel::DevelopmentResourcesModel(QObject* parent) : QObject(parent), groups_(this) {}

void DevelopmentResourcesModel::setContent(const std::vector<DevelopmentResource>& resources,
                                           const std::vector<StorageFinding>& findings) {
    const int count = static_cast<int>(resources.size());
    groups_.update(developmentGroups(resources, findings));
    // The signal covers only what depends on the count. Replacing two resources with two others
    // emits nothing here, and the new cards reach the view through groups_, updated just above.
    if (count == count_) return;
    count_ = count;
    emit changed();
}

QString DevelopmentResourcesModel::title() const {
    return QStringLiteral("Árvores de trabalho, agentes e emuladores · ") +
           amountOf(count_, {"item identificado", "itens identificados"});
}

QString DevelopmentResourcesModel::note() const {
    return QStringLiteral(
        "Incluído na análise automática. Sem uso detectado não significa descartável: projetos, sessões e dados "
        "de testes continuam protegidos.");
}

}  // namespace tidvane::ui
