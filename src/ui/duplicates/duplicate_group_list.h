#pragma once

// The duplicate groups of the scanner as one flat list, so that a view builds
// only the rows it shows: a header row per group ("<n> cópias idênticas ·
// <size> cada", "Selecionado: <bytes>"), then one row per copy, in the
// scanner's order. A group's rows together draw its card; each row knows
// where in the card it sits.
//
// Keys: a header row is keyed by its group's id, a copy row by its group's
// and its own id, so a mark changes one copy row (and its header's amount)
// and a new search replaces the list. Main thread only.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/file_cleaning_items.h"
#include "platform/date.h"
#include "platform/uuid.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

// The badge beside a copy: the text and the name of its Theme colour.
struct CopyBadge {
    QString text;
    QString tint;

    bool operator==(const CopyBadge&) const = default;
};

// By the copy's mark and whether it is its group's newest copy (the only
// one with the latest time: DuplicateGroup::newestCopy): "Remover cópia" in
// red when marked, "Manter (Mais recente)" in green for the unmarked newest,
// none otherwise; of a tie none is the newest.
std::optional<CopyBadge> copyBadge(bool markedForRemoval, bool newest);
// "<n> cópias idênticas · <size> cada".
QString groupTitle(std::size_t copies, std::int64_t eachFileSizeBytes);
// "Selecionado: <bytes>", also "0 MB".
QString groupSelectedText(std::int64_t selectedBytes);
// Under the title of a group whose newest copies tie: why keeping the newest
// selects nothing there. Empty for the others.
QString groupNote(bool newestTied);

struct DuplicateRow {
    QString key;
    platform::Uuid groupId{};
    std::optional<platform::Uuid> fileId;  // none for the group's header
    bool lastGroup = false;                // no gap after this group's card
    // Header rows.
    std::size_t copies = 0;
    std::int64_t eachFileSizeBytes = 0;
    std::int64_t selectedBytes = 0;
    bool newestTied = false;  // no copy is the newest: two or more share the latest time
    // Copy rows.
    int position = 0;
    bool newest = false;  // the group's only newest copy
    bool lastCopy = false;
    std::string path{};
    std::string name{};
    platform::Date modified{};
    bool marked = false;

    bool isHeader() const { return !fileId.has_value(); }
    bool operator==(const DuplicateRow&) const = default;
};

// The header row of `group` and the row of its copy at `fileIndex`;
// `lastGroup` when it is the last group of the list.
DuplicateRow groupHeaderRow(const DuplicateGroup& group, bool lastGroup);
DuplicateRow copyRow(const DuplicateGroup& group, std::size_t fileIndex, bool lastGroup);
std::vector<DuplicateRow> duplicateRows(const std::vector<DuplicateGroup>& groups);

// Roles: isHeader, groupId, fileId ("" on a header), isLastGroup; on a
// header title, selectedText and note ("" unless the newest copies tie);
// on a copy name, path (absolute, to open or
// reveal), displayPath ("~" for the home folder), dateText (abbreviated,
// no time), badgeText ("" when none), badgeTint (a Theme colour name),
// isMarked, isLastCopy.
class DuplicateGroupList final : public KeyedListModel<DuplicateRow> {
    Q_OBJECT

public:
    enum Role {
        IsHeaderRole = FirstRowRole,
        GroupIdRole,
        FileIdRole,
        IsLastGroupRole,
        TitleRole,
        SelectedTextRole,
        NameRole,
        PathRole,
        DisplayPathRole,
        DateTextRole,
        BadgeTextRole,
        BadgeTintRole,
        IsMarkedRole,
        IsLastCopyRole,
        NoteRole
    };

    using KeyedListModel<DuplicateRow>::KeyedListModel;

    // The group's title and selected size as its header shows them, for a
    // screen reader beside each copy's box; "" for a group not shown.
    Q_INVOKABLE QString groupText(const QString& groupId) const;

    // The groups as they are now: a list sharing no group with the shown one
    // (a new search) replaces it in one reset; otherwise the rows that
    // changed change in place.
    void show(const std::vector<DuplicateGroup>& groups);
    // The copy at `fileIndex` of the group at `groupIndex` changed its mark:
    // its row and its group's header row change, nothing else.
    void showCopy(const std::vector<DuplicateGroup>& groups, int groupIndex, int fileIndex);

protected:
    QString keyOf(const DuplicateRow& row) const override { return row.key; }
    QVariant roleData(const DuplicateRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

}  // namespace tidvane::ui
