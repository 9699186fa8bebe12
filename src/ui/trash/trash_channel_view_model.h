#pragma once

// What the Trash screen shows of the scanner's Trash state, and what its
// buttons do. Every text and rule of the screen is decided here; the QML
// only lays it out. The screen owns no data: each property is read again
// from the scanner on its change signals, and the properties signal only
// when one of them really changed.
//
// The rows are keyed by the item's path: every listing makes new item ids,
// while the path names the same item from one listing to the next, so a
// refresh keeps the rows that stayed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/foundation/keyed_list_model.h"

namespace tidvane {
class DiskScannerService;
struct TrashItem;
}  // namespace tidvane

namespace tidvane::ui {

struct TrashRow {
    QString path;      // the item inside the Trash; the key
    QString name;      // its file name
    QString sizeText;  // ByteFormatter's text of its size
    QString dateLine;  // "Adicionado em <date>", empty without a date
    QString symbol;    // "folder.fill" for a folder, else "doc.fill"

    bool operator==(const TrashRow&) const = default;
};

// One row per item of the Trash, in the scanner's order (largest first).
class TrashItemListModel : public KeyedListModel<TrashRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by TrashChannelViewModel")

public:
    enum Role { PathRole = FirstRowRole, NameRole, SizeTextRole, DateLineRole, SymbolRole };

    using KeyedListModel::KeyedListModel;

    static TrashRow rowOf(const TrashItem& item);

protected:
    QString keyOf(const TrashRow& row) const override { return row.path; }
    QVariant roleData(const TrashRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class TrashChannelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY stateChanged)
    // The header's figure: the Trash's size once a listing read it whole.
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY stateChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    // The Not verified state's description: the listing's problem, verbatim.
    Q_PROPERTY(QString notVerifiedDescription READ notVerifiedDescription NOTIFY stateChanged)
    Q_PROPERTY(QString pillText READ pillText NOTIFY stateChanged)
    Q_PROPERTY(QString holdTitle READ holdTitle NOTIFY stateChanged)
    Q_PROPERTY(bool holdDisabled READ holdDisabled NOTIFY stateChanged)
    // What the hold removes, for the alert of assistive technologies.
    Q_PROPERTY(QString holdSubject READ holdSubject NOTIFY stateChanged)
    Q_PROPERTY(tidvane::ui::TrashItemListModel* items READ items CONSTANT)

public:
    // What the content area shows; the first that holds, in this order.
    enum ContentState {
        Reading,      // a listing runs (a quiet one too): only the spinner
        NotVerified,  // no listing yet, or the last one had a problem
        Empty,        // read whole, and nothing in it
        List,
    };
    Q_ENUM(ContentState)

    // Over the app's scanner (appServices()).
    explicit TrashChannelViewModel(QObject* parent = nullptr);
    // Over `scanner`; without one, the state of a scanner that has not listed
    // the Trash yet, and every action does nothing.
    explicit TrashChannelViewModel(DiskScannerService* scanner, QObject* parent = nullptr);

    ContentState contentState() const { return state_.content; }
    QString badgeText() const { return state_.badge; }
    QString actionTitle() const { return state_.actionTitle; }
    bool isLoading() const { return state_.loading; }
    QString notVerifiedDescription() const { return state_.description; }
    QString pillText() const { return state_.pill; }
    QString holdTitle() const { return state_.holdTitle; }
    bool holdDisabled() const { return state_.holdDisabled; }
    QString holdSubject() const { return state_.holdSubject; }
    TrashItemListModel* items() { return &items_; }

    // The screen was shown: lists the Trash when nothing is listed and no
    // listing runs; an earlier list stays as it is.
    Q_INVOKABLE void appear();
    // The header's button: lists the Trash again, reporting a problem in the
    // status banner.
    Q_INVOKABLE void refresh();
    // The hold button completed: deletes the listed items for good. Nothing
    // while the hold button is disabled.
    Q_INVOKABLE void emptyTrash();
    // "Abrir a pasta da Lixeira": the desktop's Trash view.
    Q_INVOKABLE void openTrash();
    // "Ver na Lixeira": the item selected in the file manager, where it can be
    // restored. Only a path the list shows.
    Q_INVOKABLE void revealItem(const QString& path);

signals:
    void stateChanged();

private:
    struct State {
        ContentState content = NotVerified;
        QString badge;
        QString actionTitle;
        bool loading = false;
        QString description;
        QString pill;
        QString holdTitle;
        bool holdDisabled = true;
        QString holdSubject;

        bool operator==(const State&) const = default;
    };
    void readState();
    void readItems();

    QPointer<DiskScannerService> scanner_;
    State state_;
    TrashItemListModel items_;
};

}  // namespace tidvane::ui
