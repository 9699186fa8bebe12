#pragma once

// What the duplicates screen shows and does, over the scanner service: the
// header's badge, title and spinner, the partial-read warning, which of the
// busy view, the groups and the three empty views fills the main area, the
// groups as one flat list (DuplicateGroupList) and the review button. Marks
// live in the scanner's groups; a checkbox asks the scanner and shows what
// the scanner then holds, so a refused mark (the last kept copy of a group)
// never shows as ticked.
//
// Main thread only. Everything is read again once per change signal of the
// service; a property signals only when its value changed.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ui/duplicates/duplicate_group_list.h"

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

// What the screen's texts and switches are made from.
struct DuplicatesInputs {
    bool hasScannedDuplicates = false;
    bool isScanningDuplicates = false;
    std::size_t groupCount = 0;
    std::size_t issueCount = 0;
    std::int64_t selectedBytes = 0;  // selectedDuplicatesReclaimableBytes
    bool isScanningJunk = false;
    bool isCleaningJunk = false;
    bool isRestoring = false;
    QStringList defaultFolders{};  // how the texts name the default folders this home has
};

enum class DuplicatesContent { Busy, Groups, Empty };

struct DuplicatesView {
    QString introText;  // what is searched: the default folders by name
    std::optional<QString> headerBadge;  // none before the first finished search
    QString actionTitle;
    bool showsKeepNewest = false;  // "Selecionar cópias mais antigas"
    bool showsWarning = false;
    QString warningLabel;  // "Busca parcial · <n> aviso(s) de leitura"
    DuplicatesContent content = DuplicatesContent::Empty;
    QString emptyTitle;  // "" unless the content is Empty
    QString emptyDescription;
    QString reviewTitle;  // "Revisar cópias (<bytes>)"
    bool reviewEnabled = false;

    bool operator==(const DuplicatesView&) const = default;
};

DuplicatesView duplicatesView(const DuplicatesInputs& inputs);

class DuplicatesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The groups' header and copy rows (roles of DuplicateGroupList).
    Q_PROPERTY(QAbstractItemModel* groups READ groups CONSTANT)
    // The header's badge text; undefined before the first finished search.
    Q_PROPERTY(QString introText READ introText NOTIFY viewChanged)
    Q_PROPERTY(QVariant headerBadge READ headerBadge NOTIFY viewChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY viewChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY viewChanged)
    Q_PROPERTY(bool showsKeepNewest READ showsKeepNewest NOTIFY viewChanged)
    Q_PROPERTY(bool showsWarning READ showsWarning NOTIFY viewChanged)
    Q_PROPERTY(QString warningLabel READ warningLabel NOTIFY viewChanged)
    // The read problems of the last search, each line as the scanner wrote it.
    Q_PROPERTY(QStringList issues READ issues NOTIFY issuesChanged)
    Q_PROPERTY(Content content READ content NOTIFY viewChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY viewChanged)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY viewChanged)
    Q_PROPERTY(QString reviewTitle READ reviewTitle NOTIFY viewChanged)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY viewChanged)

public:
    enum class Content { Busy = static_cast<int>(DuplicatesContent::Busy),
                         Groups = static_cast<int>(DuplicatesContent::Groups),
                         Empty = static_cast<int>(DuplicatesContent::Empty) };
    Q_ENUM(Content)

    // Over the app's scanner (appServices()); shows nothing without one.
    explicit DuplicatesModel(QObject* parent = nullptr);
    explicit DuplicatesModel(DiskScannerService* scanner, QObject* parent = nullptr);

    QAbstractItemModel* groups() { return &groups_; }
    const DuplicateGroupList& groupList() const { return groups_; }
    const DuplicatesView& view() const { return view_; }
    QString introText() const { return view_.introText; }
    QVariant headerBadge() const { return view_.headerBadge ? QVariant(*view_.headerBadge) : QVariant(); }
    bool isScanning() const { return view_.content == DuplicatesContent::Busy; }
    QString actionTitle() const { return view_.actionTitle; }
    bool showsKeepNewest() const { return view_.showsKeepNewest; }
    bool showsWarning() const { return view_.showsWarning; }
    QString warningLabel() const { return view_.warningLabel; }
    QStringList issues() const { return issues_; }
    Content content() const { return static_cast<Content>(view_.content); }
    QString emptyTitle() const { return view_.emptyTitle; }
    QString emptyDescription() const { return view_.emptyDescription; }
    QString reviewTitle() const { return view_.reviewTitle; }
    bool reviewEnabled() const { return view_.reviewEnabled; }

    // The screen was shown: searches only when no search has finished and
    // none runs, so the first visit searches once and later ones show the
    // last result.
    Q_INVOKABLE void appeared();
    // "Buscar duplicados": a new search of the chosen folders.
    Q_INVOKABLE void search();
    // "Selecionar cópias mais antigas": every group keeps its newest copy.
    Q_INVOKABLE void keepNewest();
    // A copy's checkbox: asks the scanner to mark or keep the copy; the row
    // then shows whatever the scanner holds.
    Q_INVOKABLE void setMarked(const QString& groupId, const QString& fileId, bool marked);
    // "Revisar cópias": asks the scanner to prepare the review of the marked
    // copies; nothing while the button is disabled.
    Q_INVOKABLE void review();

signals:
    void viewChanged();
    void issuesChanged();

private:
    void readGroups();
    void readCopy(int groupIndex, int fileIndex);
    void readIssues();
    void readView();
    // The default folders are decided when a search starts.
    void readFolders();

    QPointer<DiskScannerService> scanner_;
    QStringList folders_;
    DuplicateGroupList groups_;
    QStringList issues_;
    DuplicatesView view_;
};

}  // namespace tidvane::ui
