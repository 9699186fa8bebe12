#pragma once

// What the startup items screen shows of the scanner's startup items, and what
// its buttons do. The screen's one piece of state, the chosen scope, lives
// here and starts at "all" each time the screen is made; everything else is
// read again from the scanner on its change signals. The chip counts and the
// header's totals are always over all jobs, whatever scope is chosen.
//
// Rows are keyed by the item's file, and a unit's also by its name (the
// instances of a template share its file): every listing makes new ids, while
// these name the same item from one listing to the next. An item paused or
// activated changes its one row in place.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "model/application_items.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

struct StartupAgentRow {
    QString itemKey;      // the file, and "/<unit>" after it for a unit
    QString vendorName;   // inferred from the label
    QString label;
    QString programText;  // "Binário: <programPath>"
    QString scopeBadge;   // "Usuário", "Global", "Serviço"
    bool keepAlive = false;
    bool loaded = false;
    QString statusText;      // "Ativo", "Pausado", "Mascarado", "Inválido", "Desconhecido"
    QString stateNote;       // why it starts or not, when the status alone does not say: empty otherwise
    QString toggleTitle;     // "Pausar" / "Ativar"
    bool canToggle = false;  // what starts or is paused, not the machine's units and services
    bool canTrash = false;   // the user's own files that may go

    bool operator==(const StartupAgentRow&) const = default;
};

class StartupAgentListModel : public KeyedListModel<StartupAgentRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by StartupItemsChannelViewModel")

public:
    enum Role {
        ItemKeyRole = FirstRowRole,
        VendorNameRole,
        LabelRole,
        ProgramTextRole,
        ScopeBadgeRole,
        KeepAliveRole,
        LoadedRole,
        StatusTextRole,
        StateNoteRole,
        ToggleTitleRole,
        CanToggleRole,
        CanTrashRole,
    };

    using KeyedListModel::KeyedListModel;

    static StartupAgentRow rowOf(const StartupAgentItem& item);
    static QString keyOf(const StartupAgentItem& item);

protected:
    QString keyOf(const StartupAgentRow& row) const override { return row.itemKey; }
    QVariant roleData(const StartupAgentRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class StartupItemsChannelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedScope READ selectedScope WRITE selectScope NOTIFY selectedScopeChanged)
    // The four chips in order: [{scope, text, selected}], "Todos" first.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY stateChanged)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY stateChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY stateChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY stateChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY stateChanged)
    // The jobs of the chosen scope, in the scanner's order.
    Q_PROPERTY(tidvane::ui::StartupAgentListModel* agents READ agents CONSTANT)

public:
    // The chips' scopes; AllScopes is "Todos".
    enum Scope { AllScopes = -1, UserAgent, GlobalAgent, SystemDaemon };
    Q_ENUM(Scope)
    enum ContentState { Reading, List, Empty };
    Q_ENUM(ContentState)

    // Over the app's scanner (appServices()).
    explicit StartupItemsChannelViewModel(QObject* parent = nullptr);
    // Over `scanner`; without one, no jobs, and every action does nothing.
    explicit StartupItemsChannelViewModel(DiskScannerService* scanner, QObject* parent = nullptr);

    int selectedScope() const;
    // A chip was tapped: AllScopes or one of the three scopes; anything else is ignored.
    Q_INVOKABLE void selectScope(int scope);

    QVariantList chips() const { return state_.chips; }
    int activeCount() const { return state_.active; }
    int totalCount() const { return state_.total; }
    QString badgeText() const { return state_.badge; }
    QString actionTitle() const { return state_.actionTitle; }
    bool isLoading() const { return state_.loading; }
    ContentState contentState() const { return state_.content; }
    StartupAgentListModel* agents() { return &agents_; }

    // The screen was shown: lists the jobs when none is listed and no listing runs.
    Q_INVOKABLE void appear();
    // "Atualizar serviços".
    Q_INVOKABLE void refresh();
    // "Pausar" / "Ativar" on the row of `itemKey`.
    Q_INVOKABLE void toggle(const QString& itemKey);
    // The trash button of a row of the user's own.
    Q_INVOKABLE void moveToTrash(const QString& itemKey);
    // "Mostrar o arquivo na pasta".
    Q_INVOKABLE void reveal(const QString& itemKey);

signals:
    void selectedScopeChanged();
    void stateChanged();

private:
    struct State {
        QVariantList chips;
        int active = 0;
        int total = 0;
        QString badge;
        QString actionTitle;
        bool loading = false;
        ContentState content = Empty;

        bool operator==(const State&) const = default;
    };
    void readState();
    void readAgents();
    void readAgent(int index);
    bool shown(const StartupAgentItem& item) const;
    // The listed item of this key, as the scanner has it now.
    std::optional<StartupAgentItem> listed(const QString& itemKey) const;

    QPointer<DiskScannerService> scanner_;
    std::optional<StartupAgentScope> selectedScope_;
    State state_;
    StartupAgentListModel agents_;
};

}  // namespace tidvane::ui
