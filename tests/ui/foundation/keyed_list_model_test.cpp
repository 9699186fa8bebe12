/*
 * Drives a small concrete list model through whole-list replacement, keyed updates and single-row
 * writes, and checks both the rows it exposes and the signals a view would receive. The concrete
 * model supplies only a key, role data and role names; the behaviour under test comes from the
 * base template. Where an update alone is to be counted, the spies are attached after the starting
 * list is loaded. The last test follows the expanded flag, which goes with a row's key, through
 * moves, removal, setData and replacement.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {
namespace {

// The path serves as the key and the size as content that can change under it, so {"/b", 2} and
// {"/b", 20} are the same row with new data.
struct Item {
    QString path;
    qint64 size = 0;
    bool operator==(const Item&) const = default;
};

class ItemModel final : public KeyedListModel<Item> {
public:
    // Row roles start at FirstRowRole because the base keeps a role of its own for the expanded
    // flag. The order here fixes the numbers that the role name test expects.
    enum Role { PathRole = FirstRowRole, SizeRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const Item& item) const override { return item.path; }
    QVariant roleData(const Item& item, int role) const override {
        switch (role) {
            case PathRole: return item.path;
            case SizeRole: return item.size;
            default: return {};
        }
    }
    QHash<int, QByteArray> rowRoleNames() const override { return {{PathRole, "path"}, {SizeRole, "size"}}; }
};

std::vector<Item> items(std::initializer_list<std::pair<const char*, qint64>> list) {
    std::vector<Item> result;
    for (const auto& [path, size] : list) result.push_back({QString::fromUtf8(path), size});
    return result;
}

// Reads through index() and data() as a view does, so the checks cover what the model exposes. The
// std::string results print readably when a comparison fails.
std::vector<std::string> paths(const ItemModel& model) {
    std::vector<std::string> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.push_back(model.data(model.index(row), ItemModel::PathRole).toString().toStdString());
    return result;
}

// Counting starts at construction, so create this after any setup whose signals should not count.
// Each spy entry is one emission, whatever number of rows it covers.
struct Spies {
    explicit Spies(ItemModel& model)
        : reset(&model, &QAbstractItemModel::modelReset),
          inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved),
          moved(&model, &QAbstractItemModel::rowsMoved),
          changed(&model, &QAbstractItemModel::dataChanged),
          count(&model, &KeyedListModelBase::countChanged) {}
    QSignalSpy reset, inserted, removed, moved, changed, count;
};

TEST(KeyedListModel, RolesStartAfterUserRoleWithCamelCaseNames) {
    ItemModel model;
    const auto names = model.roleNames();
    EXPECT_EQ(names.value(Qt::UserRole + 1), "expanded");
    EXPECT_EQ(names.value(Qt::UserRole + 2), "path");
    EXPECT_EQ(names.value(Qt::UserRole + 3), "size");
}

// Each row changes one kind of update; none may reset the view.
TEST(KeyedListModel, UpdatesAreKeyedNeverAReset) {
    struct Case {
        const char* name;
        std::vector<Item> after;
        std::vector<std::string> expected;
        // These count signals, not rows. Adding /x, /y and /z side by side is one insertion, while
        // removing /a and /c takes two removals because /b stays between them.
        int inserted, removed, moved, changed;
    };
    const std::vector<Item> before = items({{"/a", 1}, {"/b", 2}, {"/c", 3}, {"/d", 4}});
    // The row "everything at once" shows how the counts add up: /a and /c go in two removals, /d
    // moves ahead of /b, /y is inserted, and /b changes from 2 to 5, giving 1, 2, 1 and 1.
    const Case cases[] = {
        {"same list", before, {"/a", "/b", "/c", "/d"}, 0, 0, 0, 0},
        {"one size changed", items({{"/a", 1}, {"/b", 20}, {"/c", 3}, {"/d", 4}}), {"/a", "/b", "/c", "/d"}, 0, 0, 0, 1},
        {"one inserted", items({{"/a", 1}, {"/x", 9}, {"/b", 2}, {"/c", 3}, {"/d", 4}}),
         {"/a", "/x", "/b", "/c", "/d"}, 1, 0, 0, 0},
        {"a run inserted in one step", items({{"/a", 1}, {"/x", 7}, {"/y", 8}, {"/z", 9}, {"/b", 2}, {"/c", 3}, {"/d", 4}}),
         {"/a", "/x", "/y", "/z", "/b", "/c", "/d"}, 1, 0, 0, 0},
        {"runs at both ends", items({{"/x", 7}, {"/y", 8}, {"/a", 1}, {"/b", 2}, {"/c", 3}, {"/d", 4}, {"/z", 9}}),
         {"/x", "/y", "/a", "/b", "/c", "/d", "/z"}, 2, 0, 0, 0},
        {"new rows around a moved one", items({{"/x", 7}, {"/d", 4}, {"/y", 8}, {"/a", 1}, {"/b", 2}, {"/c", 3}}),
         {"/x", "/d", "/y", "/a", "/b", "/c"}, 2, 0, 1, 0},
        {"middle run removed", items({{"/a", 1}, {"/d", 4}}), {"/a", "/d"}, 0, 1, 0, 0},
        {"two apart removed", items({{"/b", 2}, {"/d", 4}}), {"/b", "/d"}, 0, 2, 0, 0},
        {"last moved first", items({{"/d", 4}, {"/a", 1}, {"/b", 2}, {"/c", 3}}), {"/d", "/a", "/b", "/c"}, 0, 0, 1, 0},
        {"moved and changed", items({{"/c", 30}, {"/a", 1}, {"/b", 2}, {"/d", 4}}), {"/c", "/a", "/b", "/d"}, 0, 0, 1, 1},
        {"everything at once", items({{"/y", 1}, {"/d", 4}, {"/b", 5}}), {"/y", "/d", "/b"}, 1, 2, 1, 1},
        {"emptied", {}, {}, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemModel model;
        // Checks the model's consistency as its signals arrive and aborts the test program on a
        // violation, so it must be attached before the model changes.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.replace(before);
        // Built after replace(), whose reset would otherwise break the zero reset count expected
        // below.
        Spies spies(model);
        model.update(c.after);
        EXPECT_EQ(paths(model), c.expected);
        EXPECT_EQ(spies.reset.count(), 0);
        EXPECT_EQ(spies.inserted.count(), c.inserted);
        EXPECT_EQ(spies.removed.count(), c.removed);
        EXPECT_EQ(spies.moved.count(), c.moved);
        EXPECT_EQ(spies.changed.count(), c.changed);
        // The count signal comes once per update and only if the size differs: 4 rows to 3 in
        // "everything at once" gives one, while "moved and changed" stays at 4 and gives none.
        EXPECT_EQ(spies.count.count(), c.after.size() != before.size() ? 1 : 0);
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row), ItemModel::SizeRole).toLongLong(), c.after[row].size);
    }
}

TEST(KeyedListModel, ReplaceResetsOnceAndSetRowChangesOneRow) {
    ItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Here the spies come before replace(), because its reset and count change are what is
    // checked.
    Spies spies(model);
    model.replace(items({{"/a", 1}, {"/b", 2}}));
    EXPECT_EQ(spies.reset.count(), 1);
    EXPECT_EQ(spies.count.count(), 1);

    EXPECT_TRUE(model.setRow({"/b", 7}));
    ASSERT_EQ(spies.changed.count(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index; both at row
    // 1 means that /b alone is reported.
    EXPECT_EQ(spies.changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(spies.changed.at(0).at(1).toModelIndex().row(), 1);
    EXPECT_TRUE(model.setRow({"/b", 7}));  // unchanged: no signal
    EXPECT_EQ(spies.changed.count(), 1);
    EXPECT_FALSE(model.setRow({"/gone", 1}));
    // The refused write for /gone left the row of /b as the earlier call set it.
    EXPECT_EQ(model.at(1).size, 7);
}

TEST(KeyedListModel, ExpandedFollowsTheRowNotItsPosition) {
    ItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.replace(items({{"/a", 1}, {"/b", 2}, {"/c", 3}}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setExpanded(1, true);
    ASSERT_EQ(changed.count(), 1);
    // The third argument lists the changed roles, so a view need not read the path and size again.
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{KeyedListModelBase::ExpandedRole});
    model.setExpanded(1, true);
    // Setting the state a row already has emits nothing, so the count stays at one.
    EXPECT_EQ(changed.count(), 1);

    // /b moves to the end and a row arrives before it: it stays open.
    model.update(items({{"/x", 0}, {"/a", 1}, {"/c", 3}, {"/b", 2}}));
    EXPECT_EQ(model.indexOfKey("/b"), 3);
    EXPECT_TRUE(model.isExpanded(3));
    EXPECT_TRUE(model.data(model.index(3), KeyedListModelBase::ExpandedRole).toBool());
    // Row 1 held /b when it was expanded and holds /a now; a flag kept by position would show up
    // here.
    EXPECT_FALSE(model.isExpanded(1));

    // Removed and back again: a new row, closed.
    model.update(items({{"/a", 1}}));
    model.update(items({{"/a", 1}, {"/b", 2}}));
    EXPECT_FALSE(model.isExpanded(1));

    // Through setData, as a delegate writes `model.expanded = true`.
    EXPECT_TRUE(model.setData(model.index(0), true, KeyedListModelBase::ExpandedRole));
    EXPECT_TRUE(model.isExpanded(0));
    model.toggleExpanded(0);
    EXPECT_FALSE(model.isExpanded(0));

    model.setExpanded(0, true);
    model.replace(items({{"/a", 1}}));  // another list: collapsed again
    // The key /a is in both lists, so it is replace() itself, unlike update(), that drops the
    // flag.
    EXPECT_FALSE(model.isExpanded(0));
    // With one row in the list, row 5 is out of range and reads as collapsed.
    EXPECT_FALSE(model.isExpanded(5));
}

}  // namespace
}  // namespace tidvane::ui
