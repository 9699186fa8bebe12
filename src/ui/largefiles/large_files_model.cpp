/*
 * Turns the scanner's large files into rows for QML, along with the texts and flags shown around
 * them. Rows go from the scanner into list_, filtered_ picks from list_ what the chosen kind, age
 * and order show, and the badge and content state are derived from filtered_. The methods that
 * cache a value compare it with the old one and signal on a difference. User actions go the other
 * way, into the filter or the scanner, whose signals then bring the result back.
 */
#include "ui/largefiles/large_files_model.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>

#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

// Gives the position of a value among the cases, which is the number QML knows it by. A value that
// is not among them answers 0, the same as the first case.
template <class Enum>
int positionOf(std::span<const Enum> cases, Enum value) {
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i] == value) return static_cast<int>(i);
    return 0;
}

}  // namespace

LargeFilesModel::LargeFilesModel(QObject* parent) : LargeFilesModel(appServices().scanner.data(), parent) {}

// list_ is declared before filtered_ in the class, so it is already built when filtered_ takes its
// address. With a null scanner the rows stay empty.
LargeFilesModel::LargeFilesModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner), filtered_(&list_) {
    connect(&filtered_, &FilteredLargeFiles::countChanged, this, &LargeFilesModel::readContent);
    // The badge is a sum of sizes, so it follows the row signals and not the count: swapping one
    // file for another changes the sum while the count stays equal.
    connect(&filtered_, &QAbstractItemModel::modelReset, this, &LargeFilesModel::readBadge);
    connect(&filtered_, &QAbstractItemModel::rowsInserted, this, &LargeFilesModel::readBadge);
    connect(&filtered_, &QAbstractItemModel::rowsRemoved, this, &LargeFilesModel::readBadge);
    if (scanner_) {
        using S = DiskScannerService;
        connect(scanner_, &S::largeFilesChanged, this, &LargeFilesModel::readList);
        connect(scanner_, &S::largeFileChanged, this, &LargeFilesModel::readItem);
        connect(scanner_, &S::isScanningLargeFilesChanged, this, &LargeFilesModel::readScanning);
        // Files the scanner already holds were signalled before this model was connected, so the
        // present state is read once here.
        readList();
        readScanning();
    }
    readSelection();
    // badgeText_ starts as an empty string. Without rows no row signal would fill it, so this call
    // gives it the text for zero bytes.
    readBadge();
    readContent();
}

// The unchanged filter goes straight to filtered_, because this class's own setFilter returns
// early on an equal one. The choice stays the same, so filterChanged is not emitted.
void LargeFilesModel::setClock(std::function<platform::Date()> clock) {
    list_.setClock(std::move(clock));
    filtered_.setFilter(filtered_.filter());
}

int LargeFilesModel::selectedCategory() const {
    return positionOf(allLargeFileCategories(), filtered_.filter().category);
}

void LargeFilesModel::setSelectedCategory(int category) {
    const auto cases = allLargeFileCategories();
    // A position outside the cases is ignored and the old choice stays: with 5 cases, 0 to 4 are
    // taken, -1 and 5 are not.
    if (category < 0 || category >= static_cast<int>(cases.size())) return;
    LargeFileFilter filter = filtered_.filter();
    filter.category = cases[static_cast<std::size_t>(category)];
    setFilter(filter);
}

int LargeFilesModel::selectedAge() const { return positionOf(allFileAgeFilters(), filtered_.filter().age); }

void LargeFilesModel::setSelectedAge(int age) {
    const auto cases = allFileAgeFilters();
    if (age < 0 || age >= static_cast<int>(cases.size())) return;
    LargeFileFilter filter = filtered_.filter();
    filter.age = cases[static_cast<std::size_t>(age)];
    setFilter(filter);
}

void LargeFilesModel::setSortByOldestFirst(bool oldestFirst) {
    LargeFileFilter filter = filtered_.filter();
    filter.oldestFirst = oldestFirst;
    setFilter(filter);
}

// The signal comes after filtered_ has the new filter, since the getters behind filterChanged read
// the choice from there.
void LargeFilesModel::setFilter(const LargeFileFilter& filter) {
    if (filter == filtered_.filter()) return;
    filtered_.setFilter(filter);
    emit filterChanged();
}

// "value" is the index in allLargeFileCategories(), the same number selectedCategory gives and
// setSelectedCategory takes, so the three must go on using that one order.
QVariantList LargeFilesModel::categories() const {
    QVariantList list;
    const auto cases = allLargeFileCategories();
    for (std::size_t i = 0; i < cases.size(); ++i)
        list << QVariantMap{{QStringLiteral("value"), static_cast<int>(i)},
                            {QStringLiteral("text"), fromUtf8(rawValue(cases[i]))},
                            {QStringLiteral("symbol"), fromUtf8(symbol(cases[i]))}};
    return list;
}

QVariantList LargeFilesModel::ages() const {
    QVariantList list;
    const auto cases = allFileAgeFilters();
    for (std::size_t i = 0; i < cases.size(); ++i)
        list << QVariantMap{{QStringLiteral("value"), static_cast<int>(i)},
                            {QStringLiteral("text"), fromUtf8(rawValue(cases[i]))}};
    return list;
}

QString LargeFilesModel::actionTitle() const {
    return isScanning_ ? QStringLiteral("Buscando...") : QStringLiteral("Reescanear Arquivos");
}

QString LargeFilesModel::reviewTitle() const {
    return QStringLiteral("Revisar seleção (%1)").arg(byteText(selectedBytes_));
}

// An empty result is not remembered: after a scan that found nothing, showing the screen again
// starts another.
void LargeFilesModel::appeared() {
    if (!scanner_ || !scanner_->largeFiles().empty() || scanner_->isScanningLargeFiles()) return;
    rescan();
}

void LargeFilesModel::rescan() {
    if (!scanner_ || scanner_->isScanningLargeFiles()) return;
    // The task runs on; its result arrives through the list's signal.
    (void)scanner_->scanLargeAndOldFiles();
}

// Text that is no valid id is ignored. Nothing is changed in list_ here; the row and the review
// total follow when the scanner signals.
void LargeFilesModel::setSelected(const QString& fileId, bool selected) {
    if (!scanner_) return;
    if (auto id = platform::Uuid::parse(fileId.toStdString())) scanner_->setLargeFileSelected(*id, selected);
}

void LargeFilesModel::review() {
    if (!scanner_) return;
    // Its answer is always 0; the review it publishes opens the review sheet.
    (void)scanner_->cleanSelectedLargeFiles();
}

// Uses scanner_ without a null check: it is called from the constructor's guarded block and by the
// scanner's own signal.
void LargeFilesModel::readList() {
    const auto& items = scanner_->largeFiles();
    std::vector<LargeFileRow> rows;
    rows.reserve(items.size());
    for (const auto& item : items) rows.push_back(LargeFileRow::from(item));
    // A scan's result shares no item with the list before it: one reset
    // instead of a removal and an insertion per file.
    QSet<QString> before;
    before.reserve(static_cast<qsizetype>(list_.rows().size()));
    for (const auto& row : list_.rows()) before.insert(row.key);
    // One common key is enough for an update: A, B followed by B, C updates, A, B followed by C, D
    // resets. An empty new list shares nothing and so also resets. This must be settled before
    // rows is moved from.
    const bool shared = std::any_of(rows.begin(), rows.end(),
                                    [&](const LargeFileRow& row) { return before.contains(row.key); });
    if (shared) {
        list_.update(std::move(rows));
    } else {
        list_.replace(std::move(rows));
    }
    readSelection();
}

// The index is a position in the scanner's list, not among the shown rows; one out of range is
// ignored. setRow gets the row without it.
void LargeFilesModel::readItem(int index) {
    const auto& items = scanner_->largeFiles();
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    list_.setRow(LargeFileRow::from(items[static_cast<std::size_t>(index)]));
    readSelection();
}

// The sentence without folders is also what busyText_ starts with, so a model without a scanner
// keeps it.
QString largeFilesBusyText(const QStringList& folders) {
    if (folders.isEmpty()) return QStringLiteral("Procurando arquivos grandes...");
    return QStringLiteral("Procurando arquivos grandes em %1...").arg(listedNames(folders));
}

QString largeFilesSearchedText(const QStringList& folders) {
    if (folders.isEmpty()) return {};
    return QStringLiteral(
               "Busca feita em %1; outras pastas, como Documentos e Área de Trabalho, ficam de fora.")
        .arg(listedNames(folders));
}

void LargeFilesModel::readScanning() {
    const bool scanning = scanner_->isScanningLargeFiles();
    // The folders are decided when a walk starts.
    QStringList folders;
    for (const auto& name : scanner_->largeFileFolderNames()) folders << QString::fromStdString(name);
    QString busyText = largeFilesBusyText(folders);
    QString searchedText = largeFilesSearchedText(folders);
    // Three properties share scanningChanged, so all three members are set before it is emitted; a
    // slot then cannot read a new flag beside an old text.
    if (scanning != isScanning_ || busyText != busyText_ || searchedText != searchedText_) {
        isScanning_ = scanning;
        busyText_ = std::move(busyText);
        searchedText_ = std::move(searchedText);
        emit scanningChanged();
    }
    readContent();
}

void LargeFilesModel::readSelection() {
    const std::int64_t bytes = scanner_ ? scanner_->selectedLargeFilesBytes() : 0;
    if (bytes == selectedBytes_) return;
    selectedBytes_ = bytes;
    emit selectionChanged();
}

// shownRows() holds positions in list_, not in the filtered order: rows 0 and 2 of sizes 10, 20
// and 30 add up to 40. The text is compared, not the sum, so a change too small to show signals
// nothing.
void LargeFilesModel::readBadge() {
    std::int64_t shown = 0;
    for (int row : filtered_.shownRows()) shown += list_.rows()[static_cast<std::size_t>(row)].sizeBytes;
    const QString badge = byteText(shown);
    if (badge == badgeText_) return;
    badgeText_ = badge;
    emit badgeChanged();
}

// A running scan wins over files already listed, so a rescan shows Busy even with rows present.
// Empty also covers a filter that hides all the files.
void LargeFilesModel::readContent() {
    const Content content = isScanning_             ? Content::Busy
                            : filtered_.count() > 0 ? Content::List
                                                    : Content::Empty;
    if (content == content_) return;
    content_ = content;
    emit contentChanged();
}

}  // namespace tidvane::ui
