/*
 * Turns storage findings into what the inventory screen lists, groups and counts, without keeping
 * state between calls. inventoryFindings prepares one item per finding, with its tool, group and
 * case-folded texts; evaluate then sorts those items into index lists for the current view state,
 * and withRecommendedOfFilter reads these lists to extend a selection. The indexes mean something
 * only together with the vector that evaluate was given. Selections travel by value and come back
 * changed, so the caller decides what to store.
 */
#include "ui/inventory/inventory_rules.h"

#include "ui/foundation/texts.h"

namespace tidvane::ui {

std::vector<InventoryFinding> inventoryFindings(std::span<const StorageFinding> findings,
                                                const std::string& home) {
    std::vector<InventoryFinding> result;
    result.reserve(findings.size());
    for (const StorageFinding& finding : findings) {
        // The item points into `findings` instead of copying, so the storage behind the span must
        // outlive the returned vector and must not be reallocated.
        InventoryFinding item{.finding = &finding,
                              .environment = classifyEnvironment(finding, home),
                              .group = reviewGroupOf(finding),
                              .key = fromUtf8(finding.url),
                              .title = fromUtf8(displayTitle(finding)),
                              .foldedTitle = {},
                              .foldedKey = {}};
        item.foldedTitle = item.title.toCaseFolded();
        item.foldedKey = item.key.toCaseFolded();
        result.push_back(std::move(item));
    }
    return result;
}

ReviewGroup reviewGroupOf(const StorageFinding& finding) {
    // Tested before the disposition, so a candidate whose measurement is incomplete is not listed
    // as recommended.
    if (!finding.measurement.complete) return ReviewGroup::unknown;
    switch (finding.disposition) {
        case StorageDisposition::candidate:
            return ReviewGroup::recommended;
        case StorageDisposition::review:
            return ReviewGroup::attention;
        case StorageDisposition::inUse:
        case StorageDisposition::protected_:
            return ReviewGroup::preserved;
        case StorageDisposition::unverified:
            break;
    }
    return ReviewGroup::unknown;
}

bool passesTool(std::optional<StorageEnvironment> filter, std::optional<StorageEnvironment> environment) {
    if (!filter) return true;
    // An empty optional never equals a set filter, so a finding without a tool gets past this line
    // only when it fails, and the last line decides: with the filter at docker it is dropped, with
    // the filter at other it is kept.
    if (environment == filter) return true;
    return *filter == StorageEnvironment::other && !environment;
}

// Only `search` is folded here, on every call; `folded` must arrive folded already or matches that
// differ in case are missed.
bool containsSearch(const QString& folded, const QString& search) {
    return search.isEmpty() || folded.contains(search.toCaseFolded());
}

// `selectable` runs parallel to `findings` and is indexed without a bounds check, so it needs at
// least as many entries. state.expanded is not read: collapsing a group changes none of these
// lists.
InventoryRules evaluate(const std::vector<InventoryFinding>& findings, const std::vector<bool>& selectable,
                        const InventoryViewState& state) {
    InventoryRules rules;
    // Folded once per change, not once per finding.
    const QString search = state.search.toCaseFolded();
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const InventoryFinding& item = findings[i];
        const int index = static_cast<int>(i);
        // Decided before the filters, so a ticked finding stays chosen while the tool or the
        // search hides it. A key still in the selection whose finding can no longer be ticked is
        // not counted.
        if (selectable[i] && state.selection.contains(item.key)) rules.chosen.push_back(index);
        if (!passesTool(state.environment, item.environment)) continue;
        if (!search.isEmpty() && !item.foldedTitle.contains(search) && !item.foldedKey.contains(search))
            continue;
        rules.items.push_back(index);
        rules.members[slot(item.group)].push_back(index);
    }
    return rules;
}

QSet<QString> withRecommendedOfFilter(QSet<QString> selection, const std::vector<InventoryFinding>& findings,
                                      const std::vector<bool>& selectable, const InventoryRules& rules) {
    // Walks the filtered items only, yet ticks made earlier outside the filter survive because
    // keys are only added. `rules` must come from evaluate over these same findings.
    for (int index : rules.items) {
        const auto i = static_cast<std::size_t>(index);
        if (selectable[i] && findings[i].finding->disposition == StorageDisposition::candidate)
            selection.insert(findings[i].key);
    }
    return selection;
}

QSet<QString> switchCheck(QSet<QString> selection, const QString& key, bool selectable, bool on) {
    // Switching on a finding that cannot be ticked takes the else branch, so it also clears a key
    // left over from when it could be.
    if (on && selectable)
        selection.insert(key);
    else
        selection.remove(key);
    return selection;
}

std::vector<DevelopmentResource> developmentItems(const std::vector<DevelopmentResource>& resources,
                                                  std::optional<StorageEnvironment> environment,
                                                  const QString& search) {
    using Kind = DevelopmentResource::Kind;
    auto passesKind = [environment](Kind kind) {
        if (!environment) return true;
        switch (*environment) {
            case StorageEnvironment::xcode:
                return kind == Kind::ios;
            case StorageEnvironment::android:
                return kind == Kind::android;
            case StorageEnvironment::other:
                return kind == Kind::worktree || kind == Kind::agent;
            case StorageEnvironment::chrome:
            // No kind of resource belongs to these two tools, so choosing either one gives an
            // empty list.
            case StorageEnvironment::docker:
                break;
        }
        return false;
    };
    std::vector<DevelopmentResource> result;
    for (const DevelopmentResource& resource : resources) {
        if (!passesKind(resource.kind)) continue;
        // A match in the title or in the url is enough. The url is optional and is tested before
        // it is read; an empty search already passes on the title.
        if (!containsSearch(fromUtf8(resource.title).toCaseFolded(), search) &&
            !(resource.url && containsSearch(fromUtf8(*resource.url).toCaseFolded(), search)))
            continue;
        result.push_back(resource);
    }
    return result;
}

QString selectedCountText(int count) {
    // Zero takes the plural form along with everything above one.
    return count == 1 ? QStringLiteral("1 item selecionado")
                      : QStringLiteral("%1 itens selecionados").arg(groupedInteger(count));
}

QString reviewButtonTitle(int count) {
    return count == 1 ? QStringLiteral("Revisar 1 item")
                      : QStringLiteral("Revisar %1 itens").arg(groupedInteger(count));
}

// The number stands without a noun, so this text needs no singular form.
QString groupHeaderText(ReviewGroup group, int members) {
    return fromUtf8(title(group)) + QStringLiteral(" · %1").arg(groupedInteger(members));
}

}  // namespace tidvane::ui
