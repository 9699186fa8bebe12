#pragma once

// The large files of the scanner's last scan as list rows, in the order the
// scanner publishes them (largest first), and the rule that picks and orders
// the rows a choice of kind, age and order shows.
//
// Each row reads its last access in the local calendar once, when it is
// made, so that filtering a long list costs no calendar work per row.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/file_cleaning_items.h"
#include "platform/date.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

struct LargeFileRow {
    QString key;  // the item's id as text
    platform::Uuid id{};
    std::string path;
    std::string name;
    std::int64_t sizeBytes = 0;
    platform::Date lastAccessed{};
    std::optional<LocalCalendarMoment> accessMoment;  // none when the calendar cannot place it
    LargeFileCategory category = LargeFileCategory::other;
    bool isSelected = false;

    static LargeFileRow from(const LargeFileItem& item);
    bool operator==(const LargeFileRow&) const = default;
};

struct LargeFileFilter {
    LargeFileCategory category = LargeFileCategory::all;
    FileAgeFilter age = FileAgeFilter::any;
    bool oldestFirst = false;

    bool operator==(const LargeFileFilter&) const = default;
};

// Whether `row` passes the kind and the age of `filter`, seen at `now`: the
// age counts whole days of the local calendar from the last access to now
// and passes at the age's minimum or more. A last access ahead of now counts
// negative days and fails every age but "Tanto faz", as does a moment the
// calendar cannot place.
bool passesFilter(const LargeFileRow& row, const LargeFileFilter& filter,
                  const std::optional<LocalCalendarMoment>& now);
// Whether the row at position `a` of the list is shown before the one at `b`:
// the oldest last access first, or the largest first; equal keys keep the
// list's order.
bool shownBefore(std::span<const LargeFileRow> rows, int a, int b, bool oldestFirst);
// The positions in `rows` of the rows `filter` shows, in the order shown.
std::vector<int> filteredLargeFiles(std::span<const LargeFileRow> rows, const LargeFileFilter& filter,
                                    const std::optional<LocalCalendarMoment>& now);

// "Há <n> dias" ("Há 1 dia"), from a year on "Há <n> anos" (dayCount), or,
// under one whole day (or ahead of now), "Aberto hoje".
QString accessAgeText(const LargeFileRow& row, const std::optional<LocalCalendarMoment>& now);

// Every large file, in the published order. Roles: fileId, name, path (the
// absolute path, to open or reveal), displayPath, symbol (the kind's),
// ageText, sizeText, isSelected.
class LargeFileList final : public KeyedListModel<LargeFileRow> {
    Q_OBJECT

public:
    enum Role {
        FileIdRole = FirstRowRole,
        NameRole,
        PathRole,
        DisplayPathRole,
        SymbolRole,
        AgeTextRole,
        SizeTextRole,
        IsSelectedRole
    };

    explicit LargeFileList(QObject* parent = nullptr);

    // The present, for the age texts; the system clock unless a test sets one.
    void setClock(std::function<platform::Date()> clock) { clock_ = std::move(clock); }
    platform::Date now() const { return clock_(); }

protected:
    QString keyOf(const LargeFileRow& row) const override { return row.key; }
    QVariant roleData(const LargeFileRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;

private:
    std::function<platform::Date()> clock_;
};

}  // namespace tidvane::ui
