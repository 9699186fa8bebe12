/*
 * Builds the rows of the large file list, decides which of them a filter shows and in what order,
 * and turns them into display values. LargeFileRow::from works out the calendar moment of the last
 * access, which passesFilter and accessAgeText later compare with a present supplied by the
 * caller. filteredLargeFiles combines passesFilter and shownBefore into a list of positions,
 * leaving the rows where they are.
 */
#include "ui/largefiles/large_file_list.h"

#include <algorithm>

#include "ui/foundation/texts.h"

namespace tidvane::ui {

// The row is a snapshot: a later change to the item, a tick included, appears only once a new row
// is made from it.
LargeFileRow LargeFileRow::from(const LargeFileItem& item) {
    return LargeFileRow{
        .key = QString::fromStdString(item.id.text()),
        .id = item.id,
        .path = item.url,
        .name = item.name,
        .sizeBytes = item.sizeBytes,
        .lastAccessed = item.lastAccessed,
        .accessMoment = localCalendarMoment(item.lastAccessed),
        .category = item.category,
        .isSelected = item.isSelected,
    };
}

bool passesFilter(const LargeFileRow& row, const LargeFileFilter& filter,
                  const std::optional<LocalCalendarMoment>& now) {
    if (filter.category != LargeFileCategory::all && row.category != filter.category) return false;
    // Returns before any date is looked at, so a row without a calendar moment still shows when no
    // age is asked for.
    if (filter.age == FileAgeFilter::any) return true;
    if (!now || !row.accessMoment) return false;
    return wholeDaysBetween(*row.accessMoment, *now) >= minimumDays(filter.age);
}

// Falling back to the position makes this a strict total order, as std::sort needs. Sizes 5, 9, 5
// at positions 0, 1, 2 come out as 1, 0, 2 with the largest first.
bool shownBefore(std::span<const LargeFileRow> rows, int a, int b, bool oldestFirst) {
    const LargeFileRow& left = rows[static_cast<std::size_t>(a)];
    const LargeFileRow& right = rows[static_cast<std::size_t>(b)];
    if (oldestFirst) {
        // Compares the exact dates, not whole days, so files opened on the same day are still
        // ordered and a row without a calendar moment has its place too.
        if (left.lastAccessed != right.lastAccessed) return left.lastAccessed < right.lastAccessed;
    } else if (left.sizeBytes != right.sizeBytes) {
        return left.sizeBytes > right.sizeBytes;
    }
    return a < b;
}

std::vector<int> filteredLargeFiles(std::span<const LargeFileRow> rows, const LargeFileFilter& filter,
                                    const std::optional<LocalCalendarMoment>& now) {
    std::vector<int> shown;
    shown.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (passesFilter(rows[i], filter, now)) shown.push_back(static_cast<int>(i));
    // The positions break ties, so this order is total and equals a stable sort by the key.
    std::sort(shown.begin(), shown.end(),
              [&](int a, int b) { return shownBefore(rows, a, b, filter.oldestFirst); });
    return shown;
}

QString accessAgeText(const LargeFileRow& row, const std::optional<LocalCalendarMoment>& now) {
    // A missing present or access moment counts as zero days and so reads the same as a file
    // opened today.
    const std::int64_t days = now && row.accessMoment ? wholeDaysBetween(*row.accessMoment, *now) : 0;
    if (days <= 0) return QStringLiteral("Aberto hoje");
    return QStringLiteral("Há ") + dayCount(days);
}

LargeFileList::LargeFileList(QObject* parent)
    : KeyedListModel<LargeFileRow>(parent), clock_([] { return platform::now(); }) {}

QVariant LargeFileList::roleData(const LargeFileRow& row, int role) const {
    switch (role) {
        case FileIdRole:
            return row.key;
        case NameRole:
            return QString::fromStdString(row.name);
        case PathRole:
            return QString::fromStdString(row.path);
        case DisplayPathRole:
            return homeRelativePath(QString::fromStdString(row.path));
        case SymbolRole:
            // The length is passed along, so the symbol's text need not end in a null character.
            return QString::fromUtf8(symbol(row.category).data(), symbol(row.category).size());
        case AgeTextRole:
            // Worked out at each read, so the text follows the clock and not the time the row was
            // made.
            return accessAgeText(row, localCalendarMoment(clock_()));
        case SizeTextRole:
            return byteText(row.sizeBytes);
        case IsSelectedRole:
            return row.isSelected;
        default:
            return {};
    }
}

// These names are how QML delegates reach the roles. A new role needs an entry here and a case in
// roleData, which otherwise answers with an invalid QVariant.
QHash<int, QByteArray> LargeFileList::rowRoleNames() const {
    return {{FileIdRole, "fileId"},     {NameRole, "name"},
            {PathRole, "path"},         {DisplayPathRole, "displayPath"},
            {SymbolRole, "symbol"},     {AgeTextRole, "ageText"},
            {SizeTextRole, "sizeText"}, {IsSelectedRole, "isSelected"}};
}

}  // namespace tidvane::ui
