/*
 * Flattens duplicate groups into header and copy rows and turns their fields into the texts a view
 * asks for by role. show rebuilds all rows and chooses between changing the list in place and
 * resetting it, while showCopy rebuilds just the two rows that a changed mark touches. Both build
 * rows with groupHeaderRow and copyRow, so a row has the same key and flags whichever way it was
 * made. Amounts are stored in the rows as numbers and become text only in roleData or groupText.
 */
#include "ui/duplicates/duplicate_group_list.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

QString uuidText(const platform::Uuid& id) { return QString::fromStdString(id.text()); }

// The same text as GroupIdRole returns, which lets groupText use a group id directly as a key.
QString headerKey(const platform::Uuid& groupId) { return uuidText(groupId); }

// The slash does not occur in a UUID's text, so a copy's key cannot equal a header's key.
QString copyKey(const platform::Uuid& groupId, const platform::Uuid& fileId) {
    return uuidText(groupId) + QLatin1Char('/') + uuidText(fileId);
}

}  // namespace

// The mark is tested first, so the newest copy, once marked, shows the red badge and not the green
// one.
std::optional<CopyBadge> copyBadge(bool markedForRemoval, bool newest) {
    if (markedForRemoval) return CopyBadge{QStringLiteral("Remover cópia"), QStringLiteral("red")};
    if (newest) return CopyBadge{QStringLiteral("Manter (Mais recente)"), QStringLiteral("green")};
    return std::nullopt;
}

QString groupNote(bool newestTied) {
    if (!newestTied) return {};
    return QStringLiteral("Cópias com a mesma data e hora: nenhuma é a mais recente. Escolha qual manter.");
}

QString groupTitle(std::size_t copies, std::int64_t eachFileSizeBytes) {
    return QStringLiteral("%1 cópias idênticas · %2 cada").arg(copies).arg(byteText(eachFileSizeBytes));
}

QString groupSelectedText(std::int64_t selectedBytes) {
    return QStringLiteral("Selecionado: ") + byteText(selectedBytes);
}

// A group without files is not called tied, although it has no newest copy either. selectedBytes
// is taken from the group at this moment, so the header row must be built again after any mark
// changes.
DuplicateRow groupHeaderRow(const DuplicateGroup& group, bool lastGroup) {
    return DuplicateRow{
        .key = headerKey(group.id),
        .groupId = group.id,
        .fileId = std::nullopt,
        .lastGroup = lastGroup,
        .copies = group.files.size(),
        .eachFileSizeBytes = group.eachFileSizeBytes,
        .selectedBytes = group.selectedReclaimableBytes(),
        .newestTied = !group.files.empty() && !group.newestCopy(),
    };
}

// `fileIndex` must be below group.files.size(); it is not checked here, and both callers ensure
// it.
DuplicateRow copyRow(const DuplicateGroup& group, std::size_t fileIndex, bool lastGroup) {
    const DuplicateFileEntry& file = group.files[fileIndex];
    return DuplicateRow{
        .key = copyKey(group.id, file.id),
        .groupId = group.id,
        .fileId = file.id,
        .lastGroup = lastGroup,
        .position = static_cast<int>(fileIndex),
        .newest = group.newestCopy() == fileIndex,
        .lastCopy = fileIndex + 1 == group.files.size(),
        .path = file.url,
        .name = file.name,
        .modified = file.modifiedDate,
        .marked = file.isSelectedForRemoval,
    };
}

// Two groups of 2 and 3 copies give 2 + 5 = 7 rows: header, 2 copies, header, 3 copies. Every row
// of the second group carries lastGroup, not just its final one.
std::vector<DuplicateRow> duplicateRows(const std::vector<DuplicateGroup>& groups) {
    std::size_t count = groups.size();
    for (const auto& group : groups) count += group.files.size();
    std::vector<DuplicateRow> rows;
    rows.reserve(count);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const bool last = g + 1 == groups.size();
        rows.push_back(groupHeaderRow(groups[g], last));
        for (std::size_t f = 0; f < groups[g].files.size(); ++f) rows.push_back(copyRow(groups[g], f, last));
    }
    return rows;
}

// The key of a copy row is also answered with an empty text, since only a header holds the count
// and the amounts.
QString DuplicateGroupList::groupText(const QString& groupId) const {
    const int row = indexOfKey(groupId);
    if (row < 0 || !at(row).isHeader()) return {};
    const DuplicateRow& header = at(row);
    return groupTitle(header.copies, header.eachFileSizeBytes) + QStringLiteral(" · ") +
           groupSelectedText(header.selectedBytes);
}

void DuplicateGroupList::show(const std::vector<DuplicateGroup>& groups) {
    std::vector<DuplicateRow> next = duplicateRows(groups);
    // A new search's groups all have new ids: one reset instead of a removal
    // and an insertion per row. Marks of the whole list (keeping the newest)
    // or copies gone after a cleanup keep the ids and change rows in place.
    QSet<QString> shownGroups;
    for (const auto& row : rows())
        if (row.isHeader()) shownGroups.insert(row.key);
    // One common group is enough: going from groups A and B to B and C updates in place. The first
    // fill and an empty result share nothing, so they take the reset.
    const bool shared = std::any_of(groups.begin(), groups.end(), [&](const DuplicateGroup& group) {
        return shownGroups.contains(headerKey(group.id));
    });
    if (shared) {
        update(std::move(next));
    } else {
        replace(std::move(next));
    }
}

// Indexes outside the groups or their files are ignored. The test for negative values must come
// before the cast, which would turn -1 into a huge index.
void DuplicateGroupList::showCopy(const std::vector<DuplicateGroup>& groups, int groupIndex, int fileIndex) {
    if (groupIndex < 0 || groupIndex >= static_cast<int>(groups.size())) return;
    const DuplicateGroup& group = groups[static_cast<std::size_t>(groupIndex)];
    if (fileIndex < 0 || fileIndex >= static_cast<int>(group.files.size())) return;
    // Worked out as in duplicateRows; a wrong value would change the card's flag along with the
    // mark.
    const bool last = groupIndex + 1 == static_cast<int>(groups.size());
    setRow(copyRow(group, static_cast<std::size_t>(fileIndex), last));
    // The header follows because its selected amount depends on the marks of the group's copies.
    setRow(groupHeaderRow(group, last));
}

// Roles that belong to the other kind of row give an empty string, so a delegate can bind a text
// to any of them. Name, path and mark need no header test, because a header row keeps their empty
// or false defaults.
QVariant DuplicateGroupList::roleData(const DuplicateRow& row, int role) const {
    switch (role) {
        case IsHeaderRole:
            return row.isHeader();
        case GroupIdRole:
            return uuidText(row.groupId);
        case FileIdRole:
            return row.fileId ? uuidText(*row.fileId) : QString();
        case IsLastGroupRole:
            return row.lastGroup;
        case TitleRole:
            return row.isHeader() ? groupTitle(row.copies, row.eachFileSizeBytes) : QString();
        case SelectedTextRole:
            return row.isHeader() ? groupSelectedText(row.selectedBytes) : QString();
        case NameRole:
            return QString::fromStdString(row.name);
        case PathRole:
            return QString::fromStdString(row.path);
        case DisplayPathRole:
            return row.isHeader() ? QString() : homeRelativePath(QString::fromStdString(row.path));
        case DateTextRole:
            // Without the header test, the default date of a header row would be formatted as if
            // it were real.
            return row.isHeader() ? QString() : abbreviatedDate(dateTimeOf(row.modified));
        case BadgeTextRole:
        // Both roles share one lookup, so the text and the colour come from the same badge.
        case BadgeTintRole: {
            const auto badge = row.isHeader() ? std::nullopt : copyBadge(row.marked, row.newest);
            if (!badge) return QString();
            return role == BadgeTextRole ? badge->text : badge->tint;
        }
        case IsMarkedRole:
            return row.marked;
        case IsLastCopyRole:
            return row.lastCopy;
        case NoteRole:
            return row.isHeader() ? groupNote(row.newestTied) : QString();
        default:
            return {};
    }
}

// These names are what QML delegates bind to, so renaming one breaks its bindings without a C++
// compile error.
QHash<int, QByteArray> DuplicateGroupList::rowRoleNames() const {
    return {{IsHeaderRole, "isHeader"},
            {GroupIdRole, "groupId"},
            {FileIdRole, "fileId"},
            {IsLastGroupRole, "isLastGroup"},
            {TitleRole, "title"},
            {SelectedTextRole, "selectedText"},
            {NameRole, "name"},
            {PathRole, "path"},
            {DisplayPathRole, "displayPath"},
            {DateTextRole, "dateText"},
            {BadgeTextRole, "badgeText"},
            {BadgeTintRole, "badgeTint"},
            {IsMarkedRole, "isMarked"},
            {IsLastCopyRole, "isLastCopy"},
            {NoteRole, "note"}};
}

}  // namespace tidvane::ui
