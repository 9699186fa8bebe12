/*
 * Turns storage findings into the figures, order and texts of the developer screen.
 * developerFindings builds the items once per report; evaluate then runs over them with the
 * current view state and returns a DevRules whose lists hold indexes into that same vector, so the
 * two must be used together. The items point back at the findings they were made from, which
 * therefore have to stay in place as long as the items do. The selection helpers take a set and
 * return the changed one, and the badge, size and menu helpers read a single finding. No state is
 * kept between calls beyond the constant tables.
 */
#include "dev_junk_rules.h"

#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <numeric>

#include "model/cleanup_plan.h"
#include "model/cleanup_preferences.h"
#include "model/finding_presentation.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

// This is the order the pills are offered in. devFilterPillFromLabel searches only this table, so
// a pill missing here could not be chosen by its label.
constexpr std::array<DevFilterPill, 7> kPills{
    DevFilterPill::all,    DevFilterPill::safe,     DevFilterPill::projects,    DevFilterPill::ai,
    DevFilterPill::mobile, DevFilterPill::packages, DevFilterPill::heavyweights};

// look() indexes this table by slot(group), so an entry's position decides which group it
// describes; reordering the groups means reordering these entries too.
constexpr std::array<DevGroupLook, developerJunkGroupCount> kLooks{{
    {"Xcode e iOS", "DerivedData, iOS DeviceSupport, Previews e caches. O Xcode recria tudo quando compilar.",
     "hammer.fill", "blue"},
    {"Android e Gradle", "Caches do Gradle, Android Studio e build-cache.", "iphone.gen3", "mint"},
    {"Claude Code e Desktop",
     "Caches, versões antigas de claude-code, logs e conversas de projetos apagados ou parados.", "sparkle",
     "orange"},
    {"OpenAI Codex", "Caches, runtimes, logs SQLite, temporários e sessões antigas.",
     "terminal.fill", "teal"},
    {"Antigravity e Agentes IA",
     "Antigravity (AGY), Cursor Agent, Gemini CLI e Continue: logs, scratch, índices e históricos antigos.",
     "brain.head.profile", "purple"},
    {"Artefatos de projetos (Node, Rust, Python, Gradle)",
     "node_modules, .venv, build, dist, __pycache__, target e tmp/log do Rails ignorados pelo Git.",
     "shippingbox.fill", "green"},
    {"Pacotes, Runtimes e Versões (mise, Ruby, Node)",
     "mise (Ruby/Node), Bundler, Gem, npm, pnpm, Yarn, Bun, Cargo, Go e conda.",
     "archivebox.fill", "brown"},
    {"Editores e IDEs",
     "Caches de GPU, código e extensões de VS Code, Cursor, Windsurf, Antigravity e Kiro; arquivos de "
     "kernels e servidores Jupyter encerrados.",
     "chevron.left.forwardslash.chevron.right", "indigo"},
    {"Modelos e datasets de IA (Hugging Face, Ollama, LM Studio)",
     "Hugging Face, Ollama, LM Studio e Keras: o que sai é baixado de novo quando for usado.",
     "cpu.fill", "pink"},
}};

// An empty optional equals none of these values, so a finding without a tier gives false, as does
// the choose tier.
bool isSafeTier(const std::optional<CleanupTier>& tier) {
    return tier == CleanupTier::safe || tier == CleanupTier::idle || tier == CleanupTier::unused;
}

// What "Seguros e parados há N+ dias" says: a safe tier, and unchanged for
// at least the idle days as far as anything tells. A cache its tool wrote
// today is safe to remove but not idle, and one whose age is unknown is not
// known to be idle.
bool isRecommended(const std::optional<CleanupTier>& tier, const std::optional<std::int64_t>& days,
                   std::int64_t idleDays) {
    // The test of days comes before its dereference. With idleDays at 30, a finding unchanged for
    // 30 days passes and one at 29 does not.
    return isSafeTier(tier) && days && *days >= idleDays;
}

bool passesPill(DevFilterPill pill, const DevFinding& item, bool recommended) {
    using G = DeveloperJunkGroup;
    switch (pill) {
        case DevFilterPill::all:
        // The heavyweights pill filters no finding out here; DevJunkModel::showsGroups is what
        // turns the groups off while it is active.
        case DevFilterPill::heavyweights:
            return true;
        case DevFilterPill::safe:
            return recommended;
        case DevFilterPill::projects:
            return item.group == G::projects;
        case DevFilterPill::ai:
            return item.group == G::claude || item.group == G::codex || item.group == G::otherAI ||
                   item.group == G::models;
        case DevFilterPill::mobile:
            return item.group == G::xcode || item.group == G::android;
        case DevFilterPill::packages:
            return item.group == G::packages || item.group == G::editors;
    }
    return true;
}

// `folded` is the search text case-folded: the same containment as a
// case-insensitive one, without folding every text on every keystroke.
bool passesSearch(const QString& folded, const DevFinding& item) {
    if (folded.isEmpty()) return true;
    return item.foldedTitle.contains(folded) || item.foldedKey.contains(folded) ||
           item.foldedReason.contains(folded);
}

}  // namespace

QString label(DevFilterPill pill) {
    switch (pill) {
        case DevFilterPill::all:
            return QStringLiteral("Tudo");
        case DevFilterPill::safe:
            return QStringLiteral("Recomendados");
        case DevFilterPill::projects:
            return QStringLiteral("Projetos");
        case DevFilterPill::ai:
            return QStringLiteral("Agentes de IA");
        case DevFilterPill::mobile:
            return QStringLiteral("Android");
        case DevFilterPill::packages:
            return QStringLiteral("Pacotes e runtimes");
        case DevFilterPill::heavyweights:
            return QStringLiteral("Pesos pesados");
    }
    return {};
}

// The match is exact, including case and accents, against the text shown on the pill. Changing a
// label therefore also changes the value that the model's activeFilter accepts.
std::optional<DevFilterPill> devFilterPillFromLabel(const QString& text) {
    for (DevFilterPill pill : kPills)
        if (label(pill) == text) return pill;
    return std::nullopt;
}

std::span<const DevFilterPill> allDevFilterPills() { return kPills; }

// The reference is to a static table and stays valid for the whole run; at() throws for a slot
// outside it.
const DevGroupLook& look(DeveloperJunkGroup group) { return kLooks.at(slot(group)); }

// Findings that classifyDeveloperJunk puts in no group are dropped and the rest keep the report's
// order, which the index lists of evaluate later follow. Each item stores the address of its
// finding, so moving or freeing the span's elements leaves the items dangling.
std::vector<DevFinding> developerFindings(std::span<const StorageFinding> findings, const std::string& home,
                                          const FileDateReader& modified) {
    std::vector<DevFinding> result;
    for (const StorageFinding& finding : findings) {
        const auto group = classifyDeveloperJunk(finding, home);
        if (!group) continue;
        DevFinding item{&finding,
                        *group,
                        fromUtf8(finding.url),
                        fromUtf8(displayTitle(finding)),
                        fromUtf8(finding.reason),
                        {},
                        {},
                        {},
                        std::nullopt};
        // The date is read only where daysUnchanged would need it: idleDays wins over a date when
        // present. For project artifacts the date stays empty, so one without idleDays has an
        // unknown age and is never recommended. An empty reader is skipped because calling it
        // would throw.
        if (modified && !finding.idleDays && finding.category != JunkCategory::projectArtifacts)
            item.modified = modified(finding.url);
        // These copies must be made with the same folding that evaluate applies to the search
        // text, and made again if the title, key or reason changes, or searches would miss.
        item.foldedTitle = item.title.toCaseFolded();
        item.foldedKey = item.key.toCaseFolded();
        item.foldedReason = item.reason.toCaseFolded();
        result.push_back(std::move(item));
    }
    return result;
}

std::optional<std::int64_t> daysUnchanged(const StorageFinding& finding,
                                          const std::optional<platform::Date>& modified, platform::Date now) {
    if (finding.idleDays) return finding.idleDays;
    if (!modified) return std::nullopt;
    // Integer division keeps only full days: 47 hours are 169,200 seconds, which gives 1. A date
    // less than a day in the future gives 0, and a later one a negative count.
    return std::chrono::duration_cast<std::chrono::seconds>(now - *modified).count() / 86'400;
}

bool isSelectable(const StorageFinding& finding) { return isReviewable(finding); }

// One pass decides what can be selected and what passes the filters; a second, by group, sorts the
// rows and settles which groups are open. The idle limit is read once before the loop, so all
// findings are judged by the same value.
DevRules evaluate(const std::vector<DevFinding>& findings, const DevViewState& state, platform::Date now) {
    DevRules rules;
    const std::size_t count = findings.size();
    rules.selectable.resize(count);
    rules.tiers.resize(count);
    std::vector<bool> recommended(count);
    const std::int64_t idleDays = CleanupPreferences::idleDays();
    // Counts only rows that pass the filters and can be selected, so the order of the groups
    // changes with the search and the pill.
    std::array<std::int64_t, developerJunkGroupCount> groupSize{};
    const QString search = state.search.toCaseFolded();
    for (std::size_t i = 0; i < count; ++i) {
        const DevFinding& item = findings[i];
        const int index = static_cast<int>(i);
        const bool selectable = isSelectable(*item.finding);
        rules.selectable[i] = selectable;
        // A finding that cannot be selected has no tier either (the tier asks
        // the same and more), so the never-clean list is not read twice.
        if (selectable) rules.tiers[i] = tier(*item.finding);
        if (selectable) {
            recommended[i] =
                isRecommended(rules.tiers[i], daysUnchanged(*item.finding, item.modified, now), idleDays);
            // These three lists are filled before the blocked, search and pill checks below. A
            // marked finding that the current filter hides thus stays in chosen, and available
            // does not shrink while the user types.
            rules.available.push_back(index);
            if (recommended[i]) rules.safeAvailable.push_back(index);
            if (state.selection.contains(item.key)) rules.chosen.push_back(index);
        }
        if (!(state.showBlocked || selectable)) continue;
        if (!passesSearch(search, item)) continue;
        if (!passesPill(state.activeFilter, item, recommended[i])) continue;
        rules.visible.push_back(index);
        rules.rows[slot(item.group)].push_back(index);
        // A blocked row is listed but adds nothing: a group with 3 GB selectable and 5 GB blocked
        // weighs 3 GB.
        if (selectable) groupSize[slot(item.group)] += measuredBytesOf(*item.finding);
    }

    auto groups = allDeveloperJunkGroups();
    std::copy(groups.begin(), groups.end(), rules.groupsBySize.begin());
    // Largest group first. The sort is stable, so groups of equal size, such as several empty
    // ones, keep their fixed order instead of swapping places between runs.
    std::stable_sort(
        rules.groupsBySize.begin(), rules.groupsBySize.end(),
        [&](DeveloperJunkGroup a, DeveloperJunkGroup b) { return groupSize[slot(a)] > groupSize[slot(b)]; });

    // A search or a pill other than "Tudo" opens the groups by default, and only those in
    // collapsed stay shut. Without either, collapsed is not consulted and a group is open only if
    // it is in expanded; membership in expanded opens it in both cases.
    const bool opensAll = !state.search.isEmpty() || state.activeFilter != DevFilterPill::all;
    for (DeveloperJunkGroup group : groups) {
        auto& rows = rules.rows[slot(group)];
        // Rows go from largest to smallest by allocated bytes, blocked ones included; equal sizes
        // keep the report's order.
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return findings[static_cast<std::size_t>(a)].finding->measurement.allocatedBytes >
                   findings[static_cast<std::size_t>(b)].finding->measurement.allocatedBytes;
        });
        rules.selectableBytes[slot(group)] = groupSize[slot(group)];
        // At least 1, so it can serve as a divisor for a row's share; selectableBytes keeps the
        // true figure, which may be 0.
        rules.groupTotal[slot(group)] = std::max<std::int64_t>(groupSize[slot(group)], 1);
        rules.open[slot(group)] =
            (opensAll && !state.collapsed.contains(group)) || state.expanded.contains(group);
    }
    const DevFilterPill pill = state.activeFilter;
    rules.showsHeavyweights = pill == DevFilterPill::all || pill == DevFilterPill::ai ||
                              pill == DevFilterPill::mobile || pill == DevFilterPill::heavyweights;
    return rules;
}

// Drops keys whose finding is gone or can no longer be selected, for example after a new report.
// The rules must come from evaluate over these same findings, since their indexes are used
// unchecked.
QSet<QString> keepAvailable(const QSet<QString>& selection, const std::vector<DevFinding>& findings,
                            const DevRules& rules) {
    QSet<QString> kept;
    for (int index : rules.available) {
        const QString& key = findings[static_cast<std::size_t>(index)].key;
        if (selection.contains(key)) kept.insert(key);
    }
    return kept;
}

// With 2 marked of 5 selectable the text is "2 de 5 marcados" and highlighted. With none marked it
// counts items instead, so 7 gives "7 itens" without the highlight.
DevHeaderCount headerCount(int marked, int selectableCount, int items) {
    if (marked >= 1) return {QStringLiteral("%1 de %2 marcados").arg(marked).arg(selectableCount), true};
    return {items == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 itens").arg(items), false};
}

// Only the given keys change; marks in other groups survive. Adding a key already present or
// removing an absent one has no effect.
QSet<QString> switchHeader(QSet<QString> selection, const QStringList& selectableKeys, bool on) {
    for (const QString& key : selectableKeys) {
        if (on)
            selection.insert(key);
        else
            selection.remove(key);
    }
    return selection;
}

// The first matching rule wins, from the tier down to the disposition, so the order of the checks
// decides the text when several apply.
DevBadge badge(const StorageFinding& finding, std::optional<CleanupTier> tier, bool selectable) {
    if (tier) {
        switch (*tier) {
            case CleanupTier::safe:
                return {QStringLiteral("Seguro"), QStringLiteral("green")};
            case CleanupTier::idle:
                return {QStringLiteral("Projeto parado"), QStringLiteral("teal")};
            case CleanupTier::unused:
                return {QStringLiteral("Sem uso · apaga os dados dele"), QStringLiteral("teal")};
            case CleanupTier::choose:
                if (finding.category == JunkCategory::projectArtifacts && finding.rebuildable)
                    return {QStringLiteral("Recriável · você escolhe"), QStringLiteral("orange")};
                return {QStringLiteral("Você escolhe"), QStringLiteral("orange")};
        }
    }
    if (finding.removal.kind() != RemovalMethod::Kind::file && selectable)
        return {QStringLiteral("Usado há pouco · você escolhe"), QStringLiteral("orange")};
    // The color depends on the disposition alone while the text comes from the checks below: an
    // in-use finding that was only partly read shows "Leitura parcial" in blue.
    const QString color = finding.disposition == StorageDisposition::inUse ? QStringLiteral("blue")
                                                                           : QStringLiteral("secondary");
    if (finding.blockedBy) return {QStringLiteral("Em uso · ") + fromUtf8(*finding.blockedBy), color};
    if (!finding.measurement.complete) return {QStringLiteral("Leitura parcial"), color};
    if (isExcludedByUser(finding)) return {QStringLiteral("Protegido por você"), color};
    switch (finding.disposition) {
        case StorageDisposition::candidate:
            return {QStringLiteral("Sem uso detectado"), color};
        case StorageDisposition::review:
            return {QStringLiteral("Exige sua revisão"), color};
        case StorageDisposition::inUse:
            return {QStringLiteral("Em uso · bloqueado"), color};
        case StorageDisposition::protected_:
            return {QStringLiteral("Preservado"), color};
        case StorageDisposition::unverified:
            break;
    }
    return {QStringLiteral("Uso não verificado"), color};
}

std::optional<QString> inactivityBadge(const StorageFinding& finding, const FileDateReader& modified,
                                       platform::Date now) {
    if (finding.idleDays) {
        const std::int64_t n = *finding.idleDays;
        // For file removals the idle days speak of the project, with 0 worded as changed today;
        // other removal kinds speak of use.
        if (finding.removal.kind() == RemovalMethod::Kind::file)
            return n == 0 ? QStringLiteral("Projeto alterado hoje")
                          : QStringLiteral("Projeto parado há ") + dayCount(n);
        return QStringLiteral("Sem uso há ") + dayCount(n);
    }
    // A project's idle age is read once, by its files' times: when that gave
    // none, the artifact folder's own time (which a cleanup and its undo
    // change) is no second reading of it.
    if (finding.category == JunkCategory::projectArtifacts) return std::nullopt;
    const auto date = modified ? modified(finding.url) : std::nullopt;
    if (!date) return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *date).count();
    const std::int64_t d = seconds / 86'400;  // truncated toward zero
    // Covers anything under 24 hours old and also dates in the future. A change 49 hours ago gives
    // d = 2.
    if (d <= 0) return QStringLiteral("Alterado hoje");
    return QStringLiteral("Há ") + dayCount(d);
}

QString sizeText(const StorageMeasurement& measurement) {
    const QString bytes = byteText(measurement.allocatedBytes);
    if (measurement.complete) return bytes + QString::fromStdString(freedSizeNote(measurement));
    // An incomplete reading that found nothing says nothing about the size, while one that found
    // something is a lower bound and gets the "≥" sign below.
    if (measurement.allocatedBytes <= 0) return QStringLiteral("Desconhecido");
    return QStringLiteral("≥ ") + bytes;
}

// The lower bound keeps a small row's bar from vanishing: 5 of 1000 is 0.005 and becomes 0.03. The
// upper bound matters when a row exceeds the total, as a blocked row can, because evaluate leaves
// blocked bytes out of the group's total.
double share(std::int64_t bytes, std::int64_t groupTotal) {
    const double ratio =
        static_cast<double>(bytes) / static_cast<double>(std::max<std::int64_t>(groupTotal, 1));
    return std::clamp(ratio, 0.03, 1.0);
}

QSet<QString> switchRow(QSet<QString> selection, const QString& key, bool selectable, bool on) {
    // Asking to mark a row that cannot be selected falls to the other branch and removes its key,
    // so a stale mark does not survive the request.
    if (on && selectable)
        selection.insert(key);
    else
        selection.remove(key);
    return selection;
}

QVariantList contextMenu(const StorageFinding& finding) {
    auto entry = [](const char* kind, const QString& text, const QString& path) {
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                           {QStringLiteral("text"), menuText(text)},
                           {QStringLiteral("path"), path}};
    };
    const QString path = fromUtf8(finding.url);
    QVariantList menu{entry("reveal", QStringLiteral("Mostrar na pasta"), path)};
    // A finding the user has already excluded gets only the reveal entry, as there is nothing left
    // to protect.
    if (isExcludedByUser(finding)) return menu;
    menu.append(entry("divider", {}, {}));
    menu.append(entry("protect", QStringLiteral("Nunca limpar esta pasta"), path));
    if (finding.category == JunkCategory::projectArtifacts) {
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        // For "/work/app/node_modules" the cut is at 9, giving the parent "/work/app" and the name
        // "app". A cut of 0 or -1 means the path sits directly under the root or has no slash, and
        // the parent becomes "/".
        const QString parent = cut <= 0 ? QStringLiteral("/") : path.left(cut);
        const QString name = parent.section(QLatin1Char('/'), -1);
        menu.append(entry("protect", QStringLiteral("Nunca limpar nada em “%1”").arg(name), parent));
    }
    return menu;
}

}  // namespace tidvane::ui
