#pragma once

// The review sheet's state and every rule it shows: which identifiers may be
// ticked, the initial selection and destination, the toggles, the totals and
// captions, the permanent-only rule, the tier groups under a search, which
// confirm control shows and when controls are disabled, the confirmation, and
// the outcome. QML lays these out; nothing here is drawn.
//
// The request is fixed for the model's life: QML's default construction takes
// the scanner's current request once, as the sheet opens for it. Derived
// values are recomputed from the request and the selection on every change,
// except the selectable set, which follows the never-clean folders through the
// scanner's cleanupPreferencesChanged and is read again when confirming.
//
// Main thread only. The confirmation and the undo run as tasks that outlive
// the model when the sheet closes early; they touch it only while it exists.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QCoroTask>

#include "model/cleanup_records.h"
#include "model/cleanup_request.h"
#include "review_rows.h"
#include "review_texts.h"

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

class ReviewSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Every scalar below changes with `changed()`.
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString target READ target CONSTANT)  // "files", "images", "buildCache"
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString countCaption READ countCaption NOTIFY changed)
    // The total and its caption as one text, for a screen reader to hear
    // with the review's controls ("103,4 MB, 53 itens selecionados").
    Q_PROPERTY(QString spokenTotal READ spokenTotal NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString selectAllTitle READ selectAllTitle NOTIFY changed)
    Q_PROPERTY(bool showsSearch READ showsSearch CONSTANT)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    // The destination the chosen items go to: permanent also while nothing
    // chosen can go to the Trash, whatever was picked before.
    Q_PROPERTY(bool permanent READ permanent WRITE setPermanent NOTIFY changed)
    // The Trash can be picked: false while every chosen item is removed for
    // good by its own tool; then the reason says so.
    Q_PROPERTY(bool trashAvailable READ trashAvailable NOTIFY changed)
    Q_PROPERTY(QString trashUnavailableReason READ trashUnavailableReason NOTIFY changed)
    Q_PROPERTY(QString destinationCaption READ destinationCaption NOTIFY changed)
    Q_PROPERTY(bool destinationWarning READ destinationWarning NOTIFY changed)
    Q_PROPERTY(bool selectsPermanentOnly READ selectsPermanentOnly NOTIFY changed)
    // Which tools remove the selected items that skip the Trash.
    Q_PROPERTY(QString permanentOnlyNote READ permanentOnlyNote NOTIFY changed)
    Q_PROPERTY(bool usesHoldButton READ usesHoldButton NOTIFY changed)
    Q_PROPERTY(QString holdTitle READ holdTitle NOTIFY changed)
    Q_PROPERTY(QString holdSubject READ holdSubject NOTIFY changed)
    Q_PROPERTY(QString holdConfirmTitle READ holdConfirmTitle NOTIFY changed)
    Q_PROPERTY(QString moveTitle READ moveTitle NOTIFY changed)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY changed)
    Q_PROPERTY(bool selectionBarEnabled READ selectionBarEnabled NOTIFY changed)
    Q_PROPERTY(bool cleaning READ cleaning NOTIFY changed)
    Q_PROPERTY(bool scanningJunk READ scanningJunk NOTIFY changed)
    Q_PROPERTY(QString cleanupProgress READ cleanupProgress NOTIFY changed)
    Q_PROPERTY(QVariantMap tierHeaders READ tierHeaders NOTIFY changed)
    Q_PROPERTY(int blockedCount READ blockedCount NOTIFY changed)
    Q_PROPERTY(QString blockedLabel READ blockedLabel NOTIFY changed)
    Q_PROPERTY(bool showBlocked READ showBlocked WRITE setShowBlocked NOTIFY changed)
    Q_PROPERTY(bool showsEmptyText READ showsEmptyText NOTIFY changed)
    Q_PROPERTY(bool showsDockerRows READ showsDockerRows NOTIFY changed)
    // The Docker header's box (a Qt::CheckState): a dash while part of it is chosen.
    Q_PROPERTY(int dockerCheckState READ dockerCheckState NOTIFY changed)
    Q_PROPERTY(QString dockerCountText READ dockerCountText NOTIFY changed)
    Q_PROPERTY(QString buildCacheLabel READ buildCacheLabel CONSTANT)
    Q_PROPERTY(bool buildCacheAllowed READ buildCacheAllowed CONSTANT)
    Q_PROPERTY(bool buildCacheSelected READ buildCacheSelected NOTIFY changed)
    // The outcome, once the confirmed cleanup returned.
    Q_PROPERTY(bool hasOutcome READ hasOutcome NOTIFY changed)
    Q_PROPERTY(bool outcomeRemovedSomething READ outcomeRemovedSomething NOTIFY changed)
    // Some item went only in part: the headline warns instead of confirming.
    Q_PROPERTY(bool outcomeRemovedInPart READ outcomeRemovedInPart NOTIFY changed)
    Q_PROPERTY(QString outcomeHeadline READ outcomeHeadline NOTIFY changed)
    Q_PROPERTY(QString outcomeDetail READ outcomeDetail NOTIFY changed)
    Q_PROPERTY(bool showsTrashHint READ showsTrashHint NOTIFY changed)
    Q_PROPERTY(bool showsUndo READ showsUndo NOTIFY changed)
    Q_PROPERTY(QObject* findings READ findings CONSTANT)
    Q_PROPERTY(QObject* dockerRows READ dockerRows CONSTANT)
    Q_PROPERTY(QObject* resultRows READ resultRows CONSTANT)

public:
    using FreeSpace = std::function<std::optional<std::int64_t>()>;

    // The app's scanner and its current request; `valid` is false without them.
    explicit ReviewSheetModel(QObject* parent = nullptr);
    // `freeSpace` reads the home volume's free bytes (nothing: unknown);
    // empty: the real volume's.
    ReviewSheetModel(DiskScannerService* scanner, CleanupRequest request, FreeSpace freeSpace = {},
                     QObject* parent = nullptr);
    ~ReviewSheetModel() override;

    bool valid() const { return valid_; }
    QString title() const;
    QString target() const;
    QString totalText() const { return totalText_; }
    QString countCaption() const { return countCaption_; }
    QString spokenTotal() const;
    bool hasSelection() const { return !selection_.empty(); }
    QString selectAllTitle() const;
    bool showsSearch() const;
    QString search() const { return search_; }
    void setSearch(const QString& search);
    bool permanent() const { return runMode() == RemovalMode::permanent; }
    // Ignored while the Trash is not available: the picked mode comes back
    // with the first chosen item that may go there.
    void setPermanent(bool permanent);
    bool trashAvailable() const { return !selectsToolsOnly_; }
    QString trashUnavailableReason() const;
    RemovalMode mode() const { return mode_; }
    QString destinationCaption() const { return QString::fromStdString(destinationCaption_.text); }
    bool destinationWarning() const { return destinationCaption_.tone == review::CaptionTone::warning; }
    bool selectsPermanentOnly() const { return selectsPermanentOnly_; }
    QString permanentOnlyNote() const;
    bool usesHoldButton() const;
    QString holdTitle() const;
    QString holdSubject() const;
    QString holdConfirmTitle() const;
    QString moveTitle() const;
    bool confirmEnabled() const;
    bool selectionBarEnabled() const;
    bool cleaning() const;
    bool scanningJunk() const;
    QString cleanupProgress() const;
    QVariantMap tierHeaders() const { return tierHeaders_; }
    int blockedCount() const { return blockedCount_; }
    QString blockedLabel() const;
    bool showBlocked() const { return showBlocked_; }
    void setShowBlocked(bool show);
    bool showsEmptyText() const;
    bool showsDockerRows() const;
    int dockerCheckState() const;
    QString dockerCountText() const;
    QString buildCacheLabel() const;
    bool buildCacheAllowed() const;
    bool buildCacheSelected() const { return isSelected("build-cache"); }
    bool hasOutcome() const { return outcome_.has_value(); }
    bool outcomeRemovedSomething() const { return !summary_.confirmed.empty(); }
    bool outcomeRemovedInPart() const { return summary_.removedInPart; }
    QString outcomeHeadline() const { return QString::fromStdString(summary_.headline); }
    QString outcomeDetail() const { return QString::fromStdString(summary_.detail); }
    bool showsTrashHint() const { return summary_.showsTrashHint; }
    bool showsUndo() const;
    QObject* findings() { return &findings_; }
    QObject* dockerRows() { return &dockerRows_; }
    QObject* resultRows() { return &resultRows_; }

    // For tests and the bench: the state behind the properties.
    const std::unordered_set<std::string>& selection() const { return selection_; }
    std::set<std::string> available() const;
    std::vector<StorageFinding> selectedFiles() const;
    bool sharesBlocks() const { return sharesBlocks_; }
    const std::optional<CleanupOutcome>& outcome() const { return outcome_; }
    // The identifiers a confirmation would send now.
    std::set<std::string> chosenSelection() const;
    // Keeps the outcome a confirmation returned and shows it from then on
    // (screenshots set one directly).
    void applyOutcome(CleanupOutcome outcome);

    // One identifier ticked or unticked; `allowed` false only unticks.
    Q_INVOKABLE void toggle(const QString& id, bool on, bool allowed = true);
    Q_INVOKABLE bool isSelected(const QString& id) const { return isSelected(id.toStdString()); }
    bool isSelected(const std::string& id) const { return selection_.contains(id); }
    bool isSelected(const char* id) const { return isSelected(std::string(id)); }
    // The tier header's box: every listed finding of the tier (after the search).
    Q_INVOKABLE void setTierSelected(const QString& tier, bool on);
    // Everything selectable, or nothing when everything is already ticked.
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void setDockerGroupSelected(bool on);
    Q_INVOKABLE void reveal(const QString& path) const;
    // Confirms: sends the chosen identifiers to the scanner, keeps the outcome,
    // then refreshes the analysis and the Trash listing, whatever the outcome.
    Q_INVOKABLE void perform();
    // Puts the Trash run back, then asks the sheet to close.
    Q_INVOKABLE void undo();

signals:
    void changed();
    void closeRequested();

private:
    void setUp();
    void findParents();
    void readAvailable();
    void rebuildRows();
    void refresh();
    bool matchesSearch(std::size_t index) const;
    std::size_t selectedDockerCount() const;
    std::set<std::string> dockerIDs() const;
    // The mode the chosen items go by: the picker's, unless none of them may go to the Trash.
    RemovalMode runMode() const;
    bool trashRun() const;
    bool mixedTrashRun() const;
    review::HoldTitleInput holdInput() const;
    static QCoro::Task<> confirm(QPointer<ReviewSheetModel> model, QPointer<DiskScannerService> scanner,
                                 CleanupRequest request, std::set<std::string> chosen, RemovalMode mode);
    static QCoro::Task<> restore(QPointer<ReviewSheetModel> model, QPointer<DiskScannerService> scanner);

    QPointer<DiskScannerService> scanner_;
    CleanupRequest request_;
    FreeSpace freeSpace_;
    bool valid_ = false;

    // Per finding of a files request, in the request's order.
    const std::vector<StorageFinding>* findingList_ = nullptr;
    std::vector<QString> searchTitles_;
    std::vector<QString> searchPaths_;
    std::vector<bool> reviewable_;  // of the path: false when any finding of it is not
    std::vector<std::optional<CleanupTier>> tiers_;
    // One finding of a repeated path carries its row: the first that is not
    // reviewable, else the first, so the row shows why the path is blocked.
    std::vector<bool> carriesRow_;
    // The nearest finding that holds each one (an earlier equal path first),
    // so the selected total needs no nesting pass per ticked box.
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    std::vector<std::size_t> parentOf_;
    std::unordered_set<std::string> availableSet_;

    std::unordered_set<std::string> selection_;
    RemovalMode mode_ = RemovalMode::trash;
    QString search_;
    bool showBlocked_ = false;
    std::optional<CleanupOutcome> outcome_;
    bool confirming_ = false;  // one confirmation per sheet
    review::OutcomeSummary summary_;

    // Derived, recomputed by refresh().
    QString totalText_;
    QString countCaption_;
    review::DestinationCaption destinationCaption_;
    bool selectsPermanentOnly_ = false;
    bool selectsToolsOnly_ = false;  // something is chosen, and all of it is removed by its own tool
    // Every selected item that skips the Trash is a Flatpak app.
    bool permanentOnlyFlatpak_ = false;
    bool flatpakRuntimes_ = false;  // what Flatpak removes is runtimes only
    // Which tools other than Flatpak the selection reaches.
    enum class OtherTools { emulatorsOrDocker, podman, emulatorsDockerAndPodman };
    OtherTools otherTools_ = OtherTools::emulatorsOrDocker;
    bool sharesBlocks_ = false;
    std::int64_t totalBytes_ = 0;
    QVariantMap tierHeaders_;
    int blockedCount_ = 0;
    int listedCount_ = 0;

    ReviewFindingListModel findings_;
    ReviewDockerListModel dockerRows_;
    ReviewResultListModel resultRows_;
};

}  // namespace tidvane::ui
