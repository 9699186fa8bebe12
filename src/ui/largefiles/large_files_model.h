#pragma once

// What the large and old files screen shows and does, over the scanner
// service: the kind, age and order the user chose (kept only while the screen
// lives), the files they show, the header's badge, title and spinner, and the
// review button. The badge sits under the header's caption "MEDIÇÃO", so it
// is the measured size of the files shown; what is ticked is counted on the
// review button. Ticks live in the scanner's list: a checkbox changes one
// item there, and a file hidden by the choice stays ticked and counted.
//
// Main thread only. Each property is read again once per change signal of the
// service and signals only when its own value changed.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include "platform/date.h"
#include "ui/largefiles/filtered_large_files.h"
#include "ui/largefiles/large_file_list.h"

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

// "Procurando arquivos grandes em Downloads, Vídeos e Developer...": the
// busy text naming the folders the walk searches.
QString largeFilesBusyText(const QStringList& folders);
// Where the walk looked and where it did not, under the list: "Busca feita
// em Downloads, Vídeos e Developer; outras pastas, como Documentos e Área de
// Trabalho, ficam de fora." Empty without a folder to name.
QString largeFilesSearchedText(const QStringList& folders);

class LargeFilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The shown files (roles of LargeFileList).
    Q_PROPERTY(QAbstractItemModel* files READ files CONSTANT)
    // The kind chip, by LargeFileCategory's position (0 = "Todos").
    Q_PROPERTY(int selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY filterChanged)
    // The age, by FileAgeFilter's position (0 = "Tanto faz").
    Q_PROPERTY(int selectedAge READ selectedAge WRITE setSelectedAge NOTIFY filterChanged)
    Q_PROPERTY(bool sortByOldestFirst READ sortByOldestFirst WRITE setSortByOldestFirst NOTIFY filterChanged)
    // [{value, text, symbol}] in chip order; [{value, text}] in picker order.
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(QVariantList ages READ ages CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY scanningChanged)
    // The bytes of the files shown: the header's badge, also "0 MB".
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeChanged)
    Q_PROPERTY(QString busyText READ busyText NOTIFY scanningChanged)
    Q_PROPERTY(QString searchedText READ searchedText NOTIFY scanningChanged)
    Q_PROPERTY(QString reviewTitle READ reviewTitle NOTIFY selectionChanged)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY selectionChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)

public:
    enum class Content { Busy, List, Empty };
    Q_ENUM(Content)

    // Over the app's scanner (appServices()); shows nothing without one.
    explicit LargeFilesModel(QObject* parent = nullptr);
    explicit LargeFilesModel(DiskScannerService* scanner, QObject* parent = nullptr);

    // The present the ages are counted from; the system clock unless a test sets one.
    void setClock(std::function<platform::Date()> clock);

    QAbstractItemModel* files() { return &filtered_; }
    const FilteredLargeFiles& filtered() const { return filtered_; }
    const LargeFileList& list() const { return list_; }
    int selectedCategory() const;
    void setSelectedCategory(int category);
    int selectedAge() const;
    void setSelectedAge(int age);
    bool sortByOldestFirst() const { return filtered_.filter().oldestFirst; }
    void setSortByOldestFirst(bool oldestFirst);
    QVariantList categories() const;
    QVariantList ages() const;
    bool isScanning() const { return isScanning_; }
    QString actionTitle() const;
    QString busyText() const { return busyText_; }
    QString searchedText() const { return searchedText_; }
    QString badgeText() const { return badgeText_; }
    QString reviewTitle() const;
    bool reviewEnabled() const { return selectedBytes_ > 0; }
    Content content() const { return content_; }

    // The screen was shown: scans when there are no files and no scan runs.
    Q_INVOKABLE void appeared();
    // The header's action: a new scan (none while one runs).
    Q_INVOKABLE void rescan();
    // Ticks or unticks the file with this id in the scanner's list.
    Q_INVOKABLE void setSelected(const QString& fileId, bool selected);
    // Asks the scanner to prepare the review of every ticked file.
    Q_INVOKABLE void review();

signals:
    void filterChanged();
    void scanningChanged();
    void selectionChanged();
    void badgeChanged();
    void contentChanged();

private:
    void setFilter(const LargeFileFilter& filter);
    void readList();
    void readItem(int index);
    void readScanning();
    void readSelection();
    void readBadge();
    void readContent();

    QPointer<DiskScannerService> scanner_;
    LargeFileList list_;
    FilteredLargeFiles filtered_;
    bool isScanning_ = false;
    QString busyText_ = largeFilesBusyText({});
    QString searchedText_;
    std::int64_t selectedBytes_ = 0;
    QString badgeText_;
    Content content_ = Content::Empty;
};

}  // namespace tidvane::ui
