#pragma once

// "Outras ferramentas": six shortcut tiles to other sections, each with the
// section's title, symbol and accent colour and a one-line description of
// its own. A tile only switches the main window's section (Navigation).

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <array>
#include <vector>

#include "model/sorvik_channel.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

class Navigation;

// The Navigation the screens of `object`'s engine follow: the app's, else
// that engine's own singleton; none outside QML without the app's.
Navigation* navigationFor(QObject* object);

// The sections the dashboard offers, in their order.
inline constexpr std::array<SorvikChannel, 6> featuredChannels{
    SorvikChannel::largeAndOld, SorvikChannel::duplicates, SorvikChannel::uninstaller,
    SorvikChannel::leftovers,   SorvikChannel::appUpdater, SorvikChannel::startupItems};

// The dashboard's one-line text of a section (every section has one).
QString toolDescription(SorvikChannel channel);

struct ToolShortcut {
    int section = 0;  // the SorvikChannel raw value
    QString title;
    QString description;
    QString symbol;
    QString tone;  // a Theme colour name
    bool operator==(const ToolShortcut&) const = default;
};

class ToolShortcutList : public KeyedListModel<ToolShortcut> {
    Q_OBJECT

public:
    enum Role { SectionRole = FirstRowRole, TitleRole, DescriptionRole, SymbolRole, ToneRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const ToolShortcut& row) const override { return QString::number(row.section); }
    QVariant roleData(const ToolShortcut& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class DashboardTools : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* shortcuts READ shortcuts CONSTANT)

public:
    explicit DashboardTools(QObject* parent = nullptr);

    QAbstractItemModel* shortcuts() { return &shortcuts_; }
    const ToolShortcutList& shortcutList() const { return shortcuts_; }

    // Columns of at least 230 points with 10 between them.
    Q_INVOKABLE int columnCount(qreal width) const;
    // Shows the section (a raw value of a featured one; others are refused).
    Q_INVOKABLE void open(int section);

private:
    ToolShortcutList shortcuts_;
};

}  // namespace tidvane::ui
