/*
 * Holds the state of one review sheet: what a cleanup request offers, what is ticked and what came
 * of confirming it. setUp() indexes the findings, reads which identifiers may be ticked and builds
 * the rows. Later changes either go through rebuildRows(), which regroups the findings and ends in
 * refresh(), or straight to refresh(), which derives totals, captions and Docker rows from the
 * selection. File paths, image identifiers and the build-cache key share one selection set.
 * perform() reads availability again, narrows the selection and hands it to the scanner service in
 * a coroutine, whose outcome fills the result rows.
 */
#include "review_sheet_model.h"

#include <algorithm>

#include "analysis/intelligent_storage_scanner.h"
#include "model/cleanup_plan.h"
#include "model/finding_presentation.h"
#include "model/path_carriers.h"
#include "platform/file_url.h"
#include "safety/safety_guard.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/group_check_state.h"
#include "ui/foundation/scanner_refresh.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"

namespace tidvane::ui {
namespace {

// Stands in the selection beside image identifiers and file paths, so it must never equal one of
// them.
constexpr std::string_view kBuildCache = "build-cache";
// setTierSelected() passes this view's data() on as a C string, which works because the view
// covers a whole literal ending in a null character.
constexpr std::string_view kBlockedSection = "blocked";

// The fixed part of a group's header. The key is both the section of the group's rows and the key
// of its entry in tierHeaders_, which is how refresh() matches ticked rows to headers.
struct TierHeader {
    CleanupTier tier;
    const char* key;
    const char* title;
    const char* subtitle;
    const char* color;  // a Theme colour name
};
// The order here is the order of the groups on the sheet. Groups are stored in vectors of this
// table's length and indexed by the tier's numeric value, so each tier needs an entry and its
// value must stay below the number of entries.
constexpr TierHeader kTierHeaders[] = {
    {CleanupTier::safe, "safe", "Seguros", "Caches, logs e temporários que os apps recriam sozinhos", "green"},
    {CleanupTier::idle, "idle", "Projetos parados", "Builds e dependências recriados no próximo install ou build",
     "teal"},
    {CleanupTier::unused, "unused", "Emuladores sem uso",
     "Apaga o dispositivo com os apps e dados instalados nele", "indigo"},
    {CleanupTier::choose, "choose", "Você escolhe", "Confirme que não precisa mais antes de remover",
     "orange"},
};

// What removing the outermost of `findings` together frees, leaving out shared blocks.
std::int64_t outermostBytes(const std::vector<const StorageFinding*>& findings) {
    // Nested findings are dropped before adding up: with a folder and a file inside it both given,
    // the folder alone is measured.
    return measuredBytesTogether(path_nesting::outermost(findings));
}

std::optional<std::int64_t> realFreeSpace() {
    try {
        return IntelligentStorageScanner::readFreeSpace(SafetyGuard::homeDirectory());
    } catch (const std::exception&) {
        return std::nullopt;  // no home folder: unknown
    }
}

}  // namespace

// Takes its own copy of the request the service holds, so a later change there does not alter an
// open sheet. With no service or no request, valid_ is not set here and confirmEnabled() depends
// on it, but setUp() still runs on the request as it stands.
ReviewSheetModel::ReviewSheetModel(QObject* parent) : QObject(parent), freeSpace_(realFreeSpace) {
    scanner_ = appServices().scanner;
    if (scanner_ && scanner_->cleanupRequest()) {
        request_ = *scanner_->cleanupRequest();
        valid_ = true;
    }
    setUp();
}

// Takes the request and the free-space reader from the caller. An empty reader falls back to the
// real one, since setUp() calls it unconditionally. A null scanner still gives a sheet with rows,
// but one that cannot be confirmed.
ReviewSheetModel::ReviewSheetModel(DiskScannerService* scanner, CleanupRequest request, FreeSpace freeSpace,
                                   QObject* parent)
    : QObject(parent),
      scanner_(scanner),
      request_(std::move(request)),
      freeSpace_(freeSpace ? std::move(freeSpace) : FreeSpace(realFreeSpace)),
      valid_(scanner != nullptr) {
    setUp();
}

ReviewSheetModel::~ReviewSheetModel() = default;

void ReviewSheetModel::setUp() {
    if (const auto* files = std::get_if<CleanupRequest::Files>(&request_.target)) {
        // Points into request_, so request_ must not be reassigned, and its findings must not be
        // added to or removed, while the model lives. The parent indexes and the vectors filled
        // below rely on the same fixed order.
        findingList_ = &files->findings;
        const std::size_t count = files->findings.size();
        searchTitles_.reserve(count);
        searchPaths_.reserve(count);
        for (const auto& finding : files->findings) {
            // Converted once, because each change of the search text goes through all the
            // findings. Position i here belongs to finding i.
            searchTitles_.push_back(fromUtf8(displayTitle(finding)));
            searchPaths_.push_back(fromUtf8(finding.url));
        }
        findParents();
    }
    mode_ = review::initialMode(freeSpace_());
    // Must come before the initial selection, which is filtered by the set this fills. An
    // identifier that may not be ticked is dropped without notice.
    readAvailable();
    for (const auto& id : request_.initialSelection) {
        if (availableSet_.contains(id)) selection_.insert(id);
    }
    if (scanner_) {
        auto* scanner = scanner_.data();
        // These signals touch no row, only values the getters read from the service when asked,
        // such as cleaning() or showsUndo(). Passing them on as changed() is enough, with no
        // rebuild.
        for (auto signal :
             {&DiskScannerService::isCleaningJunkChanged, &DiskScannerService::isScanningJunkChanged,
              &DiskScannerService::cleanupProgressChanged, &DiskScannerService::lastTrashReceiptsChanged}) {
            connect(scanner, signal, this, &ReviewSheetModel::changed);
        }
        connect(scanner, &DiskScannerService::cleanupPreferencesChanged, this, [this] {
            readAvailable();
            // What became blocked leaves the selection, so counts and titles
            // never include what will not be sent.
            std::erase_if(selection_, [this](const std::string& id) { return !availableSet_.contains(id); });
            // The rebuild comes after the selection was pruned, as rows, counts and headers are
            // all drawn from it.
            rebuildRows();
        });
    }
    rebuildRows();
}

// Paths compared as the cleanup plan compares them (canonical forms, a
// folder holding what begins with it and "/", "/" holding everything).
void ReviewSheetModel::findParents() {
    // Fills parentOf_ with the index of the nearest listed finding that covers each one, or
    // kNoParent. refresh() climbs these links on each change of the selection instead of comparing
    // paths again.
    const auto& findings = *findingList_;
    std::vector<std::string> canonical;
    canonical.reserve(findings.size());
    // The keys are views into `canonical`, which is filled completely before the first one is
    // stored and not changed afterwards. Growing it later could leave them dangling.
    std::unordered_map<std::string_view, std::size_t> latest;  // canonical path -> last finding with it
    parentOf_.assign(findings.size(), kNoParent);
    for (const auto& finding : findings) canonical.push_back(path_nesting::canonicalForm(finding.url));
    for (std::size_t i = 0; i < findings.size(); ++i) {
        auto [entry, inserted] = latest.try_emplace(canonical[i], i);
        if (!inserted) {
            parentOf_[i] = entry->second;  // a repeated path: the earlier one covers it
            // Keeps the last copy as the entry, so that repeats form a chain. With one path at 2,
            // 5 and 7, 7 points to 5 and 5 to 2, and a child that finds 7 can climb through all
            // three.
            entry->second = i;
        }
    }
    for (std::size_t i = 0; i < findings.size(); ++i) {
        // A repeat already points to its earlier copy. Only the first copy looks for a folder, and
        // the others reach that folder through it.
        if (parentOf_[i] != kNoParent) continue;
        std::string_view path = canonical[i];
        // Cuts one component at a time and stops at the first listed folder: "/a/b/c" tries
        // "/a/b", then "/a", then "/". Each step looks up a whole path, so "/a/bc" is never taken
        // for something inside "/a/b".
        while (parentOf_[i] == kNoParent && path.size() > 1) {
            const std::size_t slash = path.rfind('/');
            if (slash == std::string_view::npos) break;
            // The slash at position 0 is kept, or "/a" would be cut to an empty text and a listed
            // "/" would not be found.
            path = path.substr(0, slash == 0 ? 1 : slash);
            if (auto found = latest.find(path); found != latest.end()) parentOf_[i] = found->second;
        }
    }
}

// The never-clean folders decide which findings may be ticked; read again
// when they change and when confirming. A path listed twice is one row and
// one choice: blocked when any of its findings is.
void ReviewSheetModel::readAvailable() {
    // Everything is rebuilt from nothing, as the function runs again during the sheet's life. The
    // selection is left alone, so a caller must drop what is no longer available itself, as the
    // preferences handler and chosenSelection() do.
    availableSet_.clear();
    reviewable_.clear();
    tiers_.clear();
    carriesRow_.clear();
    if (findingList_) {
        const std::vector<std::size_t> carriers = pathCarriers(*findingList_);
        for (std::size_t i = 0; i < carriers.size(); ++i) {
            // The carrier is the finding that speaks for a path. Its tier and its answer are
            // stored for each repeat as well, so the entries of one path cannot disagree, while
            // carriesRow_ marks the single index that gets a row.
            const StorageFinding& carrier = (*findingList_)[carriers[i]];
            const bool selectable = isReviewable(carrier);
            reviewable_.push_back(selectable);
            tiers_.push_back(tier(carrier));
            carriesRow_.push_back(carriers[i] == i);
            if (selectable) availableSet_.insert(carrier.url);
        }
        // The Docker items of a recommendation are added without a check of their own here, unlike
        // the images of an inventory below, which need to have no containers.
        if (request_.docker) {
            for (const auto& id : request_.docker->ids()) availableSet_.insert(id);
        }
    } else if (const auto* images = std::get_if<CleanupRequest::Images>(&request_.target)) {
        for (const auto& image : images->inventory.images) {
            if (image.containers == 0) availableSet_.insert(image.id);
        }
    } else if (buildCacheAllowed()) {
        availableSet_.insert(std::string(kBuildCache));
    }
}

std::set<std::string> ReviewSheetModel::available() const {
    return {availableSet_.begin(), availableSet_.end()};
}

bool ReviewSheetModel::matchesSearch(std::size_t index) const {
    // The index is a position in the request's findings, not a row of the list. A match in either
    // the title or the path is enough.
    if (search_.isEmpty()) return true;
    return searchTitles_[index].contains(search_, Qt::CaseInsensitive) ||
           searchPaths_[index].contains(search_, Qt::CaseInsensitive);
}

// The rows themselves: which are listed, in which group, and their texts.
void ReviewSheetModel::rebuildRows() {
    // Blocked and listed counts cover only what passes the search. The headers are emptied too, so
    // a group left without matches loses its header instead of keeping old figures.
    std::vector<ReviewFindingRowData> rows;
    blockedCount_ = 0;
    listedCount_ = 0;
    tierHeaders_.clear();
    if (findingList_) {
        std::vector<std::vector<std::size_t>> groups(std::size(kTierHeaders));
        std::vector<std::size_t> blocked;
        for (std::size_t i = 0; i < findingList_->size(); ++i) {
            if (!carriesRow_[i] || !matchesSearch(i)) continue;
            if (reviewable_[i]) {
                // A finding that may be ticked but has no tier goes to the group the user must
                // decide on, never to one described as recreatable.
                groups[static_cast<std::size_t>(tiers_[i].value_or(CleanupTier::choose))].push_back(i);
            } else {
                blocked.push_back(i);
            }
        }
        // Builds one row from finding i. The tick also requires that the path may be ticked, so a
        // blocked row shows none even if its path were in the selection.
        auto rowOf = [this](std::size_t i, std::string_view section) {
            const StorageFinding& finding = (*findingList_)[i];
            QStringList notes;
            for (const auto& note : review::findingDetailNotes(finding)) notes << fromUtf8(note);
            return ReviewFindingRowData{
                .path = searchPaths_[i],
                .section = QString::fromUtf8(section.data(), qsizetype(section.size())),
                .title = searchTitles_[i],
                .folder = finding.duplicateProof
                              ? homeRelativePath(fromUtf8(platform::parentPath(finding.url)),
                                                 fromUtf8(SafetyGuard::homeDirectory()))
                              : QString(),
                .explanation = fromUtf8(review::findingExplanation(finding)),
                .sizeText = fromUtf8(review::findingSizeText(finding)),
                .reason = fromUtf8(finding.reason),
                .notes = notes,
                .selectable = reviewable_[i],
                .selected = reviewable_[i] && isSelected(finding.url)};
        };
        for (const auto& header : kTierHeaders) {
            const auto& group = groups[static_cast<std::size_t>(header.tier)];
            if (group.empty()) continue;
            for (std::size_t i : group) rows.push_back(rowOf(i, header.key));
            listedCount_ += static_cast<int>(group.size());
            // Only the fixed values and the total are stored here. refresh() adds the ticked
            // count, the box state and the count text to the same entry, since they change without
            // a rebuild.
            tierHeaders_.insert(header.key, QVariantMap{{"title", header.title},
                                                        {"subtitle", header.subtitle},
                                                        {"color", header.color},
                                                        {"total", static_cast<int>(group.size())}});
        }
        for (std::size_t i : blocked) rows.push_back(rowOf(i, kBlockedSection));
        blockedCount_ = static_cast<int>(blocked.size());
    }
    // The rows must be in the list before refresh() runs, because it counts the ticked ones of
    // each section from there.
    findings_.update(std::move(rows));
    refresh();
}

// These are the identifiers attached to a file review. In an images review the set is empty, so
// selectedDockerCount() stays 0 there even with images ticked.
std::set<std::string> ReviewSheetModel::dockerIDs() const {
    return request_.docker ? request_.docker->ids() : std::set<std::string>{};
}

std::size_t ReviewSheetModel::selectedDockerCount() const {
    const auto ids = dockerIDs();
    return static_cast<std::size_t>(
        std::count_if(ids.begin(), ids.end(), [this](const std::string& id) { return isSelected(id); }));
}

std::vector<StorageFinding> ReviewSheetModel::selectedFiles() const {
    std::vector<StorageFinding> selected;
    if (!findingList_) return selected;
    // Gives each selected finding, repeats and nested paths included. chosenSelection() is the one
    // that leaves out what another finding covers.
    for (const auto& finding : *findingList_) {
        if (isSelected(finding.url)) selected.push_back(finding);
    }
    return selected;
}

// Everything that follows the selection, the mode or the free space.
void ReviewSheetModel::refresh() {
    const std::string count = review::itemCountText(selection_.size());
    // The flags start from the Docker part, then each selected finding adds its own. Members are
    // set again on each call, or a flag raised by an item since unticked would remain.
    sharesBlocks_ = false;
    selectsPermanentOnly_ = selectedDockerCount() > 0;
    bool otherToolRemovals = selectsPermanentOnly_;
    permanentOnlyFlatpak_ = false;
    bool flatpakApps = false;
    flatpakRuntimes_ = false;
    bool podman = false;
    bool emulatorsOrDocker = selectsPermanentOnly_;
    bool allRecreatable = true;
    bool selectsTrashable = false;
    if (findingList_) {
        const std::size_t findingCount = findingList_->size();
        std::vector<char> selected(findingCount, 0);
        for (std::size_t i = 0; i < findingCount; ++i) {
            const StorageFinding& finding = (*findingList_)[i];
            if (!isSelected(finding.url)) continue;
            selected[i] = 1;
            sharesBlocks_ = sharesBlocks_ || finding.sharedBlocks;
            selectsTrashable = selectsTrashable || !finding.removal.bypassesTrash();
            if (finding.removal.bypassesTrash()) {
                selectsPermanentOnly_ = true;
                otherToolRemovals = otherToolRemovals || !finding.removal.byFlatpak();
                flatpakApps = flatpakApps || finding.removal.kind() == RemovalMethod::Kind::flatpakApp;
                flatpakRuntimes_ =
                    flatpakRuntimes_ || finding.removal.kind() == RemovalMethod::Kind::flatpakUnusedRuntimes;
                podman = podman || finding.removal.kind() == RemovalMethod::Kind::podmanImages;
                emulatorsOrDocker =
                    emulatorsOrDocker || (!finding.removal.byFlatpak() &&
                                          finding.removal.kind() != RemovalMethod::Kind::podmanImages);
            }
            // One item without a tier, or one from the group the user decides on, turns this off
            // for the whole selection. With no finding selected it stays true.
            allRecreatable = allRecreatable && tiers_[i] && *tiers_[i] != CleanupTier::choose;
        }
        // True only when Flatpak alone removes what skips the Trash. A Docker item or any other
        // tool's finding turns it off, and the note then falls to otherTools_.
        permanentOnlyFlatpak_ = selectsPermanentOnly_ && !otherToolRemovals;
        flatpakRuntimes_ = flatpakRuntimes_ && !flatpakApps;
        // A Podman image alone gives podman; the same image with an emulator or a Docker item
        // gives the combined value. Without Podman the first value stands, even when nothing skips
        // the Trash.
        otherTools_ = !podman             ? OtherTools::emulatorsOrDocker
                      : emulatorsOrDocker ? OtherTools::emulatorsDockerAndPodman
                                          : OtherTools::podman;
        // Nested or repeated paths count once, through their outermost selected finding.
        std::vector<const StorageFinding*> outermostSelected;
        for (std::size_t i = 0; i < findingCount; ++i) {
            if (!selected[i]) continue;
            // Climbs past unticked folders. With "/a" and "/a/b/c" ticked and "/a/b" listed but
            // not ticked, the climb from "/a/b/c" passes "/a/b" and stops at "/a", so only "/a" is
            // measured.
            std::size_t parent = parentOf_[i];
            while (parent != kNoParent && !selected[parent]) parent = parentOf_[parent];
            if (parent == kNoParent) outermostSelected.push_back(&(*findingList_)[i]);
        }
        totalBytes_ = measuredBytesTogether(outermostSelected);
        // With shared blocks the text gives no figure, but the number is still kept in totalBytes_
        // and passed to holdInput() together with the flag.
        totalText_ = sharesBlocks_ ? QStringLiteral("Ganho incerto") : byteText(totalBytes_);
        countCaption_ = fromUtf8(countOf(static_cast<std::int64_t>(selection_.size()),
                                         {"item selecionado", "itens selecionados"}) +
                                 (selectedDockerCount() > 0 ? " · Docker à parte" : ""));
        // The headers' counts and bytes follow the selection: a row unticked
        // leaves its group's figure, as it leaves the total's.
        QHash<QString, int> selectedPerSection;
        for (const auto& row : findings_.rows()) {
            if (row.selected) ++selectedPerSection[row.section];
        }
        std::vector<std::vector<const StorageFinding*>> chosenPerTier(std::size(kTierHeaders));
        for (std::size_t i = 0; i < findingCount; ++i) {
            // The headers follow the search, unlike the total above, which covers all that is
            // ticked. Leaving out repeats that carry no row keeps the figure in line with the rows
            // shown.
            if (!selected[i] || !carriesRow_[i] || !reviewable_[i] || !matchesSearch(i)) continue;
            chosenPerTier[static_cast<std::size_t>(tiers_[i].value_or(CleanupTier::choose))].push_back(
                &(*findingList_)[i]);
        }
        for (const auto& header : kTierHeaders) {
            auto entry = tierHeaders_.find(header.key);
            if (entry == tierHeaders_.end()) continue;
            QVariantMap values = entry->toMap();
            const int selectedInGroup = selectedPerSection.value(QString::fromLatin1(header.key));
            const int total = values.value("total").toInt();
            values["selected"] = selectedInGroup;
            // The total is never 0 here, since rebuildRows() gives no header to an empty group.
            // With 2 of 5 ticked this is false and the text begins "2 de 5".
            values["checked"] = selectedInGroup == total;
            values["checkState"] = groupCheckState(selectedInGroup, total);
            values["countText"] =
                QStringLiteral("%1 de %2 · %3")
                    .arg(selectedInGroup)
                    .arg(total)
                    .arg(byteText(outermostBytes(chosenPerTier[static_cast<std::size_t>(header.tier)])));
            *entry = values;
        }
    } else {
        // A review of images or of the build cache has no measured findings, so the main figure is
        // the number of ticked items and the caption only completes it.
        totalText_ = fromUtf8(count);
        countCaption_ =
            selection_.size() == 1 ? QStringLiteral("selecionado") : QStringLiteral("selecionados");
    }
    // Nothing chosen can go to the Trash: whatever the picker says, each goes for good.
    selectsToolsOnly_ = selectsPermanentOnly_ && !selectsTrashable;
    // Has to follow the line above: runMode() reads selectsToolsOnly_, and an old value would
    // describe the wrong destination.
    destinationCaption_ = review::destinationCaption(runMode(), freeSpace_(), allRecreatable);

    // Docker rows: the recommendation's inside a file review, every image of an images review.
    std::vector<ReviewDockerRowData> docker;
    if (request_.docker) {
        for (const auto& image : request_.docker->images) {
            docker.push_back({.id = fromUtf8(image.id),
                              .name = fromUtf8(review::dockerImageName(image)),
                              .checkboxLabel = fromUtf8(review::dockerImageCheckboxLabel(image)),
                              .line = fromUtf8(review::dockerImageLine(image)),
                              .sizeText = byteText(review::dockerImageBytes(image)),
                              .allowed = true,
                              .selected = isSelected(image.id)});
        }
        // The cache gets a row only when there are records to remove. It is one box for all of
        // them, however many there are.
        if (request_.docker->cacheCount > 0) {
            docker.push_back({.id = fromUtf8(kBuildCache),
                              .name = QStringLiteral("Cache de builds sem uso há mais de 24 horas"),
                              .checkboxLabel = QStringLiteral("Selecionar cache de builds do Docker"),
                              .line = QStringLiteral("%1 registros. Os próximos builds podem demorar mais.")
                                          .arg(request_.docker->cacheCount),
                              .sizeText = byteText(request_.docker->cacheBytes),
                              .allowed = true,
                              .selected = isSelected(std::string(kBuildCache))});
        }
    } else if (const auto* images = std::get_if<CleanupRequest::Images>(&request_.target)) {
        // Images in use by a container are listed as well, but cannot be ticked. The test is the
        // one readAvailable() applies, and the two must stay alike.
        for (const auto& image : images->inventory.images) {
            docker.push_back({.id = fromUtf8(image.id),
                              .name = fromUtf8(review::inventoryImageName(image)),
                              .checkboxLabel = fromUtf8("Selecionar " + review::inventoryImageName(image)),
                              .line = fromUtf8(review::inventoryImageStatus(image)),
                              .sizeText = byteText(image.size),
                              .allowed = image.containers == 0,
                              .selected = isSelected(image.id)});
        }
    }
    dockerRows_.update(std::move(docker));
    // Sent last, so whoever reads the properties in response finds totals, headers and Docker rows
    // that agree.
    emit changed();
}

QString ReviewSheetModel::title() const { return fromUtf8(request_.title); }

QString ReviewSheetModel::target() const {
    if (std::holds_alternative<CleanupRequest::Images>(request_.target)) return QStringLiteral("images");
    if (std::holds_alternative<CleanupRequest::BuildCache>(request_.target))
        return QStringLiteral("buildCache");
    return QStringLiteral("files");
}

QString ReviewSheetModel::selectAllTitle() const {
    if (selection_ == availableSet_) return QStringLiteral("Desmarcar tudo");
    return QStringLiteral("Marcar tudo (%1)").arg(availableSet_.size());
}

// Counts the findings of the request, blocked and repeated ones included, not the rows that match.
// The field therefore stays in place while a search narrows the list.
bool ReviewSheetModel::showsSearch() const { return findingList_ && findingList_->size() >= 9; }

void ReviewSheetModel::setSearch(const QString& search) {
    if (search == search_) return;
    search_ = search;
    rebuildRows();
}

void ReviewSheetModel::setPermanent(bool permanent) {
    const RemovalMode mode = permanent ? RemovalMode::permanent : RemovalMode::trash;
    // The choice is fixed while a cleanup runs, and ignored when nothing ticked can go to the
    // Trash.
    if (mode == mode_ || cleaning() || !trashAvailable()) return;
    mode_ = mode;
    refresh();
}

QString ReviewSheetModel::trashUnavailableReason() const {
    if (trashAvailable()) return {};
    return QStringLiteral("Nada do que está marcado pode ir para a Lixeira.");
}

QString ReviewSheetModel::permanentOnlyNote() const {
    // The runtimes text needs a selection without Flatpak apps, as refresh() clears
    // flatpakRuntimes_ when one is ticked. With both ticked, the text about apps is shown.
    if (permanentOnlyFlatpak_ && flatpakRuntimes_) {
        return QStringLiteral(
            "Runtimes do Flatpak sem uso não passam pela Lixeira: são removidos pelo próprio Flatpak.");
    }
    if (permanentOnlyFlatpak_) {
        return QStringLiteral(
            "Aplicativos Flatpak não passam pela Lixeira: são desinstalados pelo próprio Flatpak.");
    }
    switch (otherTools_) {
        case OtherTools::podman:
            return QStringLiteral(
                "Imagens do Podman não passam pela Lixeira: são removidas pelo próprio Podman.");
        case OtherTools::emulatorsDockerAndPodman:
            return QStringLiteral(
                "Emuladores e itens do Docker e do Podman não passam pela Lixeira: são apagados de vez pelas "
                "próprias ferramentas.");
        case OtherTools::emulatorsOrDocker:
            break;
    }
    return QStringLiteral(
        "Emuladores e itens do Docker não passam pela Lixeira: são apagados de vez pelas próprias ferramentas.");
}

bool ReviewSheetModel::usesHoldButton() const {
    // A single item that skips the Trash is enough to ask for the hold, even if the rest of the
    // selection goes to the Trash.
    return target() != QLatin1String("files") || mode_ == RemovalMode::permanent || selectsPermanentOnly_;
}

review::HoldTitleInput ReviewSheetModel::holdInput() const {
    // Uses runMode() instead of the picked mode, so a selection made up only of items that skip
    // the Trash is announced as permanent.
    review::HoldTitleInput input{.mode = runMode(),
                                 .selectedCount = selection_.size(),
                                 .sharesBlocks = sharesBlocks_,
                                 .totalBytes = totalBytes_};
    if (target() == QLatin1String("images")) input.target = review::TargetKind::images;
    if (target() == QLatin1String("buildCache")) input.target = review::TargetKind::buildCache;
    return input;
}

QString ReviewSheetModel::holdTitle() const { return fromUtf8(review::holdTitle(holdInput())); }
QString ReviewSheetModel::holdSubject() const { return fromUtf8(review::holdAlert(holdInput()).subject); }
QString ReviewSheetModel::holdConfirmTitle() const {
    return fromUtf8(review::holdAlert(holdInput()).confirmTitle);
}

QString ReviewSheetModel::moveTitle() const {
    return fromUtf8("Mover " + review::itemCountText(selection_.size()) + " para a Lixeira");
}

bool ReviewSheetModel::cleaning() const { return scanner_ && scanner_->isCleaningJunk(); }
bool ReviewSheetModel::scanningJunk() const { return scanner_ && scanner_->isScanningJunk(); }
QString ReviewSheetModel::cleanupProgress() const {
    return scanner_ ? fromUtf8(scanner_->cleanupProgress()) : QString();
}

bool ReviewSheetModel::confirmEnabled() const {
    // A sheet confirms once: confirming_ is raised by perform() before the service is called, and
    // outcome_ stays set after the run.
    return valid_ && !selection_.empty() && !cleaning() && !scanningJunk() && !confirming_ && !outcome_;
}

bool ReviewSheetModel::selectionBarEnabled() const { return !cleaning() && !scanningJunk(); }

QString ReviewSheetModel::blockedLabel() const {
    return amountOf(blockedCount_, {"item protegido ou em uso não será tocado",
                                    "itens protegidos ou em uso não serão tocados"});
}

void ReviewSheetModel::setShowBlocked(bool show) {
    if (show == showBlocked_) return;
    showBlocked_ = show;
    emit changed();
}

// The search does not filter Docker rows, so they are hidden while one is typed. Their ticks stay
// and still count in the selection.
bool ReviewSheetModel::showsDockerRows() const { return request_.docker.has_value() && search_.isEmpty(); }

bool ReviewSheetModel::showsEmptyText() const {
    return findingList_ && listedCount_ == 0 && blockedCount_ == 0 && !showsDockerRows();
}

int ReviewSheetModel::dockerCheckState() const {
    if (!request_.docker) return Qt::Unchecked;
    return groupCheckState(static_cast<long long>(selectedDockerCount()), static_cast<long long>(dockerIDs().size()));
}

QString ReviewSheetModel::dockerCountText() const {
    if (!request_.docker) return {};
    // The first two figures follow the ticks, but the bytes are those of the whole group, images
    // and cache together.
    return fromUtf8(
        review::dockerGroupCountText(selectedDockerCount(), dockerIDs().size(),
                                     request_.docker->imageBytes() + request_.docker->cacheBytes));
}

QString ReviewSheetModel::buildCacheLabel() const {
    const auto* cache = std::get_if<CleanupRequest::BuildCache>(&request_.target);
    const std::size_t count = cache ? oldCaches(cache->inventory).size() : 0;
    return QStringLiteral("Cache de builds sem uso há mais de 24 horas · %1 registros").arg(count);
}

bool ReviewSheetModel::buildCacheAllowed() const {
    const auto* cache = std::get_if<CleanupRequest::BuildCache>(&request_.target);
    // The build cache may be ticked only if the inventory has old records; an empty set gives
    // nothing to prune.
    return cache && !oldCaches(cache->inventory).empty();
}

void ReviewSheetModel::toggle(const QString& id, bool on, bool allowed) {
    if (cleaning()) return;
    const std::string key = id.toStdString();
    // The row is -1 for a Docker identifier, which is not in this list. Such a call relies on
    // `allowed` here, and chosenSelection() filters the result again before anything is sent.
    const int row = findings_.indexOfKey(id);
    // A blocked finding's box is inert: it never joins the selection.
    if (on && row >= 0 && !findings_.at(row).selectable) return;
    // Ticking something not allowed takes the erase path, so it can only remove. If the set does
    // not change, the call ends without a refresh.
    const bool changedSelection = on && allowed ? selection_.insert(key).second : selection_.erase(key) > 0;
    if (!changedSelection) return;
    if (row >= 0) {
        // Only this row is replaced, and before refresh(), which counts the ticked rows from the
        // list. Docker rows are built anew in refresh() itself.
        ReviewFindingRowData data = findings_.at(row);
        data.selected = isSelected(key) && data.selectable;
        findings_.setRow(data);
    }
    refresh();
}

void ReviewSheetModel::setTierSelected(const QString& tier, bool on) {
    if (cleaning()) return;
    // Works on the rows listed now, so with a search active only the matches change and hidden
    // rows of the group keep their ticks. The list is rebuilt after the loop, not while it is
    // being read.
    for (const auto& row : findings_.rows()) {
        if (row.section != tier || row.section == QLatin1String(kBlockedSection.data())) continue;
        if (on) {
            selection_.insert(row.path.toStdString());
        } else {
            selection_.erase(row.path.toStdString());
        }
    }
    rebuildRows();
}

void ReviewSheetModel::toggleAll() {
    if (!selectionBarEnabled()) return;
    // A partial selection is completed first, and the next call clears it. The whole available set
    // is used, including Docker items and rows hidden by a search.
    if (selection_ == availableSet_) {
        selection_.clear();
    } else {
        selection_ = availableSet_;
    }
    rebuildRows();
}

void ReviewSheetModel::setDockerGroupSelected(bool on) {
    if (cleaning()) return;
    for (const auto& id : dockerIDs()) {
        if (on) {
            selection_.insert(id);
        } else {
            selection_.erase(id);
        }
    }
    // No finding row depends on these identifiers, so refresh() is enough.
    refresh();
}

void ReviewSheetModel::reveal(const QString& path) const {
    if (auto* workspace = Workspace::instance()) workspace->reveal(path);
}

std::set<std::string> ReviewSheetModel::chosenSelection() const {
    // Starts from what is both ticked and still available, so an item blocked since it was ticked
    // is left out even though selection_ still holds it.
    std::set<std::string> chosen;
    for (const auto& id : selection_) {
        if (availableSet_.contains(id)) chosen.insert(id);
    }
    if (!findingList_) return chosen;
    // A finding inside another chosen one is covered by it and not sent.
    std::vector<const StorageFinding*> files;
    for (const auto& finding : *findingList_) {
        if (chosen.contains(finding.url)) files.push_back(&finding);
    }
    std::set<std::string> narrowed;
    // With "/a" and "/a/b" chosen, only "/a" is sent. This set starts with files alone, which is
    // why the Docker identifiers are added back below.
    for (const StorageFinding* finding : path_nesting::outermost(files)) narrowed.insert(finding->url);
    for (const auto& id : dockerIDs()) {
        if (chosen.contains(id)) narrowed.insert(id);
    }
    return narrowed;
}

void ReviewSheetModel::perform() {
    if (!scanner_ || outcome_ || confirming_) return;
    // Raised before the coroutine starts, so a second call during the run returns at the check
    // above.
    confirming_ = true;
    readAvailable();  // a folder may have joined the never-clean list since it was ticked
    (void)confirm(this, scanner_, request_, chosenSelection(), mode_);
    emit changed();
}

QCoro::Task<> ReviewSheetModel::confirm(QPointer<ReviewSheetModel> model,
                                        QPointer<DiskScannerService> scanner, CleanupRequest request,
                                        std::set<std::string> chosen, RemovalMode mode) {
    // The parameters are held by value because the coroutine can outlive both its caller and the
    // sheet. The model pointer is therefore tested again after the wait.
    CleanupOutcome outcome =
        co_await scanner->performReviewedCleanup(std::move(request), std::move(chosen), mode);
    if (model) model->applyOutcome(std::move(outcome));
    // The analysis and the Trash listing follow every confirmation, refused or not.
    co_await analyzeThenListTrash(scanner);
}

void ReviewSheetModel::applyOutcome(CleanupOutcome outcome) {
    summary_ = review::summarizeOutcome(outcome, trashRun(), mixedTrashRun());
    std::vector<ReviewResultRowData> rows;
    QSet<QString> keys;
    int position = 0;
    for (const auto* list : {&summary_.confirmed, &summary_.preserved}) {
        for (const auto& row : *list) {
            QString key = fromUtf8(row.id);
            // Keys must be unique in the list. If the row at position 3 repeats an earlier
            // identifier, its key becomes that identifier followed by "#3"; the position runs on
            // across both lists.
            if (keys.contains(key)) key += QStringLiteral("#%1").arg(position);
            keys.insert(key);
            rows.push_back({.key = key,
                            .title = fromUtf8(row.title),
                            .message = fromUtf8(row.message),
                            .success = row.success,
                            .partial = row.partial.has_value()});
            ++position;
        }
    }
    resultRows_.replace(std::move(rows));
    outcome_ = std::move(outcome);
    emit changed();
}

RemovalMode ReviewSheetModel::runMode() const { return selectsToolsOnly_ ? RemovalMode::permanent : mode_; }

bool ReviewSheetModel::trashRun() const { return findingList_ != nullptr && runMode() == RemovalMode::trash; }

bool ReviewSheetModel::mixedTrashRun() const {
    // Looks at the whole request, ticked or not: any attached Docker part, or one finding that
    // skips the Trash, makes the run mixed.
    if (!trashRun()) return false;
    if (request_.docker) return true;
    return std::any_of(findingList_->begin(), findingList_->end(),
                       [](const StorageFinding& finding) { return finding.removal.bypassesTrash(); });
}

// Only when this run moved something that is still receipted: otherwise the
// undo would put back an earlier cleanup.
bool ReviewSheetModel::showsUndo() const {
    if (!outcome_ || !scanner_ || !trashRun()) return false;
    const auto& receipts = scanner_->lastTrashReceipts();
    // One confirmed row whose identifier is the original path of a receipt is enough. Once the
    // receipts no longer name anything from this run, the undo goes away.
    return std::any_of(
        summary_.confirmed.begin(), summary_.confirmed.end(), [&](const CleanupResultRow& row) {
            return std::any_of(receipts.begin(), receipts.end(),
                               [&](const TrashReceipt& receipt) { return receipt.originalURL == row.id; });
        });
}

void ReviewSheetModel::undo() {
    if (!scanner_ || !showsUndo() || scanningJunk()) return;
    (void)restore(this, scanner_);
}

namespace {

// Kept out of the coroutine: g++ 12 gives a closure built there no linkage.
std::function<void()> closeRequest(QPointer<ReviewSheetModel> model) {
    // The closure keeps a guarded pointer, so calling it after the sheet was destroyed does
    // nothing.
    return [model] {
        if (model) emit model->closeRequested();
    };
}

}  // namespace

QCoro::Task<> ReviewSheetModel::restore(QPointer<ReviewSheetModel> model,
                                        QPointer<DiskScannerService> scanner) {
    // The sheet closes once the items are back; the screens' sizes follow.
    QCoro::Task<> restoring = restoreLastCleanup(scanner, closeRequest(model));
    co_await std::move(restoring);
}

QString ReviewSheetModel::spokenTotal() const {
    // A count of images reads on with its caption ("3 selecionados").
    const QString between = target() == QStringLiteral("files") ? QStringLiteral(", ") : QStringLiteral(" ");
    return totalText_ + between + countCaption_;
}

}  // namespace tidvane::ui
