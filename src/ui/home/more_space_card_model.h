#pragma once

// "Quer liberar mais?": what could free more space outside the recommended
// cleanup — the Trash, what the user chooses, data held by open
// applications, the known heavy developer folders, Chrome's update copies —
// and the way into the disk map. Most rows only switch the section; the
// Chrome row opens a review; a chip of the open applications can quit its
// application (after the user confirms) and analyse again 3 s later.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

#include "ui/foundation/keyed_list_model.h"
#include "ui/home/home_model.h"

namespace tidvane::ui {

struct MoreSpaceRow {
    QString key;   // "trash", "choose", "blocked", "heavyweights", "chrome", "map"
    QString kind;  // "action", or "blocked" for the open applications' row
    QString symbol;
    QString tone;
    QString title;
    QString detail;
    QString bytesText;  // empty when the row shows no size
    QString button;
    bool last = false;
    bool operator==(const MoreSpaceRow&) const = default;
};

class MoreSpaceRowList : public KeyedListModel<MoreSpaceRow> {
    Q_OBJECT

public:
    enum Role {
        KeyRole = FirstRowRole,
        KindRole,
        SymbolRole,
        ToneRole,
        TitleRole,
        DetailRole,
        BytesTextRole,
        ButtonRole,
        LastRole
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const MoreSpaceRow& row) const override { return row.key; }
    QVariant roleData(const MoreSpaceRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

struct BlockedChip {
    QString owner;
    QString bytesText;
    bool canQuit = false;  // a running application answers to the owner's name
    bool operator==(const BlockedChip&) const = default;
};

class BlockedChipList : public KeyedListModel<BlockedChip> {
    Q_OBJECT

public:
    enum Role { OwnerRole = FirstRowRole, BytesTextRole, CanQuitRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const BlockedChip& row) const override { return row.owner; }
    QVariant roleData(const BlockedChip& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class MoreSpaceCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tidvane::ui::HomeModel* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    // The open applications' row: its total (all groups) and the first eight chips.
    Q_PROPERTY(QString blockedTotalText READ blockedTotalText NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* chips READ chips CONSTANT)
    // The buttons that review or analyse; navigation and "Fechar" never wait.
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
    // The application a "Fechar" asks about, while its confirmation shows.
    Q_PROPERTY(bool quitPending READ quitPending NOTIFY quitChanged)
    Q_PROPERTY(QString pendingQuitName READ pendingQuitName NOTIFY quitChanged)

public:
    // Runs `work` after `delay` (tests hand a fake clock).
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;
    static constexpr std::chrono::milliseconds analyseAfterQuit{3000};

    explicit MoreSpaceCardModel(QObject* parent = nullptr);

    HomeModel* home() const { return home_; }
    void setHome(HomeModel* home);
    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

    bool shown() const { return rows_.count() > 0; }
    QAbstractItemModel* rows() { return &rows_; }
    const MoreSpaceRowList& rowList() const { return rows_; }
    QString blockedTotalText() const { return blockedTotalText_; }
    QAbstractItemModel* chips() { return &chips_; }
    const BlockedChipList& chipList() const { return chips_; }
    bool actionsEnabled() const { return actionsEnabled_; }
    bool quitPending() const { return !pendingQuit_.isEmpty(); }
    QString pendingQuitName() const { return pendingQuit_; }

    // The row's button: a section, or the review of the Chrome copies or of
    // every item to choose.
    Q_INVOKABLE void activate(const QString& key);
    // "Analisar de novo" of the open applications' row.
    Q_INVOKABLE void analyzeAgain();
    // "Fechar" asks first: on Linux the request is a SIGTERM, which gives
    // the application no chance to save.
    Q_INVOKABLE void requestQuit(const QString& owner);
    Q_INVOKABLE void confirmQuit();
    Q_INVOKABLE void cancelQuit();
    // Reads the running applications again for the chips' "Fechar".
    Q_INVOKABLE void refreshRunningApplications();

signals:
    void homeChanged();
    void changed();
    void quitChanged();

private:
    void read();
    void readBusy();

    QPointer<HomeModel> home_;
    Scheduler scheduler_;
    MoreSpaceRowList rows_;
    BlockedChipList chips_;
    QString blockedTotalText_;
    bool actionsEnabled_ = false;
    QString pendingQuit_;
};

}  // namespace tidvane::ui
