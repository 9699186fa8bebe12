// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/service_fixture.h"
#include "services/support/user_home.h"
#include "ui/largefiles/large_files_model.h"
#include "support/byte_units.h"
#include "ui/support/utc_zone.h"

namespace tidvane::ui {
namespace {

using namespace std::chrono_literals;

LargeFileItem file(const std::string& name, std::int64_t size, platform::Date accessed,
                   LargeFileCategory category = LargeFileCategory::video) {
    return LargeFileItem{.url = "/home/al/Downloads/" + name,
                         .name = name,
                         .sizeBytes = size,
                         .lastAccessed = accessed,
                         .category = category};
}

// A scanner over a fixed clock with `items` as its large files, and the
// screen's view model over it on the same clock.
struct LargeFilesModelScreen {
    explicit LargeFilesModelScreen(std::vector<LargeFileItem> items) {
        scanner = fixture.makeService();
        scanner->setLargeFiles(std::move(items));
        model = std::make_unique<LargeFilesModel>(scanner.get());
        model->setClock([this] { return fixture.now; });
        tester = std::make_unique<QAbstractItemModelTester>(
            model->files(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    std::vector<std::string> shownNames() const {
        std::vector<std::string> names;
        auto* files = model->files();
        for (int row = 0; row < files->rowCount(); ++row)
            names.push_back(files->index(row, 0).data(LargeFileList::NameRole).toString().toStdString());
        return names;
    }
    QString shown(const std::string& name, int role) const {
        auto* files = model->files();
        for (int row = 0; row < files->rowCount(); ++row)
            if (files->index(row, 0).data(LargeFileList::NameRole).toString().toStdString() == name)
                return files->index(row, 0).data(role).toString();
        return QStringLiteral("<not shown>");
    }
    const LargeFileItem& item(const std::string& name) const {
        for (const auto& item : scanner->largeFiles())
            if (item.name == name) return item;
        throw std::runtime_error(name);
    }

    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner;
    std::unique_ptr<LargeFilesModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

int ageIndex(FileAgeFilter age) {
    const auto all = allFileAgeFilters();
    return static_cast<int>(std::find(all.begin(), all.end(), age) - all.begin());
}
int categoryIndex(LargeFileCategory category) {
    const auto all = allLargeFileCategories();
    return static_cast<int>(std::find(all.begin(), all.end(), category) - all.begin());
}

// Ages counted in whole calendar days from the last access to now, at least
// the minimum; the capsule reads the clamped count.
TEST(LargeFilesModel, AnAgePassesFromItsMinimumOfWholeDays) {
    test::UtcZone utc;
    const platform::Date now = test::fixedNow();
    LargeFilesModelScreen screen({
        file("exactly-365", 100 * test::MB, now - 365 * 24h),
        file("almost-365", 99 * test::MB, now - (365 * 24h - 1h)),
        file("exactly-180", 90 * test::MB, now - 180 * 24h),
        file("almost-180", 89 * test::MB, now - (180 * 24h - 1s)),
        file("exactly-90", 80 * test::MB, now - 90 * 24h),
        file("almost-90", 79 * test::MB, now - (90 * 24h - 5h)),
        file("one-day", 70 * test::MB, now - 24h),
        file("hours-ago", 60 * test::MB, now - 3h),
        file("ahead", 50 * test::MB, now + 400 * 24h),
    });
    struct Case {
        FileAgeFilter age;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases{
        {FileAgeFilter::any,
         {"exactly-365", "almost-365", "exactly-180", "almost-180", "exactly-90", "almost-90", "one-day",
          "hours-ago", "ahead"}},
        {FileAgeFilter::threeMonths,
         {"exactly-365", "almost-365", "exactly-180", "almost-180", "exactly-90"}},
        {FileAgeFilter::sixMonths, {"exactly-365", "almost-365", "exactly-180"}},
        {FileAgeFilter::oneYear, {"exactly-365"}},
    };
    for (const auto& c : cases) {
        screen.model->setSelectedAge(ageIndex(c.age));
        EXPECT_EQ(screen.shownNames(), c.shown) << rawValue(c.age);
    }

    screen.model->setSelectedAge(ageIndex(FileAgeFilter::any));
    const std::vector<std::pair<std::string, QString>> capsules{
        {"exactly-90", "Há 90 dias"}, {"almost-90", "Há 89 dias"},  {"one-day", "Há 1 dia"},
        {"exactly-365", "Há 1 ano"},  {"hours-ago", "Aberto hoje"}, {"ahead", "Aberto hoje"},
    };
    for (const auto& [name, text] : capsules)
        EXPECT_EQ(screen.shown(name, LargeFileList::AgeTextRole), text) << name;
}

TEST(LargeFilesModel, KindsAndOrdersPickAndSortTheShownFiles) {
    test::UtcZone utc;
    const platform::Date now = test::fixedNow();
    // Published largest first; two pairs tie, one on size and one on the last access.
    LargeFilesModelScreen screen({
        file("filme.mkv", 900 * test::MB, now - 40 * 24h),
        file("disco.iso", 500 * test::MB, now - 700 * 24h, LargeFileCategory::diskImage),
        file("serie.mp4", 500 * test::MB, now - 700 * 24h),
        file("fotos.zip", 300 * test::MB, now - 20 * 24h, LargeFileCategory::archive),
        file("aula.mov", 200 * test::MB, now - 40 * 24h),
    });
    struct Case {
        LargeFileCategory category;
        bool oldestFirst;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases{
        {LargeFileCategory::all, false, {"filme.mkv", "disco.iso", "serie.mp4", "fotos.zip", "aula.mov"}},
        {LargeFileCategory::all, true, {"disco.iso", "serie.mp4", "filme.mkv", "aula.mov", "fotos.zip"}},
        {LargeFileCategory::video, false, {"filme.mkv", "serie.mp4", "aula.mov"}},
        {LargeFileCategory::video, true, {"serie.mp4", "filme.mkv", "aula.mov"}},
        {LargeFileCategory::archive, true, {"fotos.zip"}},
        {LargeFileCategory::audio, false, {}},  // a kind without files
    };
    for (const auto& c : cases) {
        screen.model->setSelectedCategory(categoryIndex(c.category));
        screen.model->setSortByOldestFirst(c.oldestFirst);
        EXPECT_EQ(screen.shownNames(), c.shown) << rawValue(c.category) << " " << c.oldestFirst;
        EXPECT_EQ(screen.model->content(),
                  c.shown.empty() ? LargeFilesModel::Content::Empty : LargeFilesModel::Content::List);
    }
}

// Ticks live in the scanner's list: a hidden ticked file still counts, and
// changing the filter never changes a tick. The header's badge measures the
// files shown, ticked or not.
TEST(LargeFilesModel, TicksCountWhetherShownOrNot) {
    test::UtcZone utc;
    const platform::Date now = test::fixedNow();
    LargeFilesModelScreen screen({
        file("filme.mkv", 900 * test::MB, now - 400 * 24h),
        file("musica.flac", 40 * test::MB, now - 2 * 24h, LargeFileCategory::audio),
    });
    EXPECT_EQ(screen.model->badgeText(), "940 MB");
    EXPECT_EQ(screen.model->reviewTitle(), "Revisar seleção (0 MB)");
    EXPECT_FALSE(screen.model->reviewEnabled());

    screen.model->setSelected(screen.shown("musica.flac", LargeFileList::FileIdRole), true);
    EXPECT_TRUE(screen.item("musica.flac").isSelected);
    EXPECT_EQ(screen.model->reviewTitle(), "Revisar seleção (40 MB)");
    EXPECT_EQ(screen.model->badgeText(), "940 MB");

    // "1 ano" hides the ticked file; it stays ticked and counted.
    screen.model->setSelectedAge(ageIndex(FileAgeFilter::oneYear));
    EXPECT_EQ(screen.shownNames(), std::vector<std::string>{"filme.mkv"});
    screen.model->setSelected(screen.shown("filme.mkv", LargeFileList::FileIdRole), true);
    EXPECT_TRUE(screen.item("musica.flac").isSelected);
    EXPECT_EQ(screen.model->badgeText(), "900 MB");
    EXPECT_EQ(screen.model->reviewTitle(), "Revisar seleção (940 MB)");
    EXPECT_TRUE(screen.model->reviewEnabled());

    // An unknown id changes nothing.
    screen.model->setSelected(QStringLiteral("not-an-id"), false);
    screen.model->setSelected(QString::fromStdString(platform::Uuid().text()), false);
    EXPECT_EQ(screen.model->reviewTitle(), "Revisar seleção (940 MB)");
}

// A tick changes one row of the shown list; a file dropped from the
// scanner's list (a cleanup removed it) removes its row; neither resets.
TEST(LargeFilesModel, ATickChangesOneRowAndADroppedFileRemovesOne) {
    test::UtcZone utc;
    const platform::Date now = test::fixedNow();
    LargeFilesModelScreen screen({
        file("a.mkv", 900 * test::MB, now - 10 * 24h),
        file("b.mkv", 800 * test::MB, now - 30 * 24h),
        file("c.mkv", 700 * test::MB, now - 20 * 24h),
    });
    screen.model->setSortByOldestFirst(true);  // b, c, a: not the list's order
    auto* files = screen.model->files();
    QSignalSpy changed(files, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(files, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(files, &QAbstractItemModel::modelReset);

    screen.model->setSelected(screen.shown("c.mkv", LargeFileList::FileIdRole), true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(screen.shown("c.mkv", LargeFileList::IsSelectedRole), "true");

    std::vector<LargeFileItem> after = screen.scanner->largeFiles();
    after.erase(after.begin() + 1);  // b.mkv
    screen.scanner->setLargeFiles(after);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(screen.shownNames(), (std::vector<std::string>{"c.mkv", "a.mkv"}));
    EXPECT_EQ(screen.shown("c.mkv", LargeFileList::IsSelectedRole), "true");
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(screen.model->reviewTitle(), "Revisar seleção (700 MB)");
    EXPECT_EQ(screen.model->badgeText(), "1,6 GB");
}

TEST(LargeFilesModel, TheHeaderAndTheContentFollowTheScan) {
    test::UtcZone utc;
    LargeFilesModelScreen screen({file("a.mkv", 900 * test::MB, test::fixedNow())});
    EXPECT_EQ(screen.model->actionTitle(), "Reescanear Arquivos");
    EXPECT_EQ(screen.model->content(), LargeFilesModel::Content::List);
    screen.scanner->setIsScanningLargeFiles(true);
    EXPECT_TRUE(screen.model->isScanning());
    EXPECT_EQ(screen.model->actionTitle(), "Buscando...");
    EXPECT_EQ(screen.model->content(), LargeFilesModel::Content::Busy);
    screen.scanner->setIsScanningLargeFiles(false);
    screen.scanner->setLargeFiles({});
    EXPECT_EQ(screen.model->content(), LargeFilesModel::Content::Empty);
}

// The busy text names the folders the walk searches that this home has, as
// freedesktop names them when the desktop wrote no user-dirs.dirs.
TEST(LargeFilesModel, TheBusyTextNamesTheFoldersSearched) {
    test::UserHome home;
    for (const char* folder : {"Downloads", "Videos", "Movies", "Developer"}) home.makeDir(folder);
    test::ServiceFixture fixture;
    fixture.context.home = home.path();
    auto scanner = fixture.makeService();
    LargeFilesModel model(scanner.get());
    EXPECT_EQ(model.busyText(), "Procurando arquivos grandes em Downloads, Vídeos e Developer...");
    // Once the walk is over the screen still says where it looked, and so where it did not.
    EXPECT_EQ(
        model.searchedText(),
        "Busca feita em Downloads, Vídeos e Developer; outras pastas, como Documentos e Área de Trabalho, "
        "ficam de fora.");

    home.writeUserDirs("XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\nXDG_MUSIC_DIR=\"$HOME/Música\"\n");
    home.makeDir("Transferências");
    scanner->setIsScanningLargeFiles(true);  // a walk starts: its folders are read again
    EXPECT_EQ(model.busyText(), "Procurando arquivos grandes em Transferências, Vídeos e Developer...");
    EXPECT_EQ(model.searchedText(),
              "Busca feita em Transferências, Vídeos e Developer; outras pastas, como Documentos e Área de "
              "Trabalho, ficam de fora.");
    EXPECT_EQ(largeFilesBusyText({}), "Procurando arquivos grandes...");
    EXPECT_EQ(largeFilesSearchedText({}), "");
}

// The first show scans only while there are no files and no scan runs,
// against the real scanner over a home with one large file.
TEST(LargeFilesModel, ShowingTheScreenScansOnlyAnEmptyIdleList) {
    test::UserHome home;
    home.allocatedFile("Downloads/filme.mkv", 16 * 1024 * 1024);
    test::ServiceFixture fixture;
    fixture.context.home = home.path();
    auto scanner = fixture.makeService();
    LargeFilesModel model(scanner.get());
    QSignalSpy scans(scanner.get(), &DiskScannerService::isScanningLargeFilesChanged);

    {
        const auto hold = fixture.held.hold();
        model.appeared();
        EXPECT_TRUE(model.isScanning());
        model.appeared();  // shown again while it runs
    }
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !model.isScanning(); }, 30000));
    EXPECT_EQ(scans.count(), 2);
    ASSERT_EQ(model.files()->rowCount(), 1);
    EXPECT_EQ(model.files()->index(0, 0).data(LargeFileList::NameRole).toString(), "filme.mkv");

    model.appeared();  // results are kept: no new scan
    EXPECT_EQ(scans.count(), 2);
    {
        const auto hold = fixture.held.hold();
        model.rescan();  // the header's action always scans again
        EXPECT_TRUE(model.isScanning());
    }
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !model.isScanning(); }, 30000));
}

}  // namespace
}  // namespace tidvane::ui
