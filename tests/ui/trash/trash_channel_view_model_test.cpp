// The Trash screen's rules over the real scanner: each state of the scanner
// gives one content state, header, pill and hold button; the rows carry the
// item's texts; and each button reaches the scanner or the desktop only when
// the screen allows it.
#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <QCoroTask>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/formatting.h"
#include "platform/trash.h"
#include "platform/uuid.h"
#include "services/support/service_fixture.h"
#include "support/file_helpers.h"
#include "support/wait_for.h"
#include "ui/foundation/workspace.h"
#include "ui/support/recording_workspace.h"
#include "ui/support/screen_window.h"
#include "ui/trash/trash_channel_view_model.h"

namespace tidvane::ui {
namespace {

platform::Date localDate(int year, int month, int day, int hour, int minute) {
    const QDateTime local(QDate(year, month, day), QTime(hour, minute));
    return platform::Date(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

TrashItem listedTrashItem(const std::string& name, std::int64_t bytes, bool folder = false,
                          std::optional<platform::Date> deleted = std::nullopt) {
    return {.id = platform::Uuid(),
            .url = "/home/al/.local/share/Trash/files/" + name,
            .name = name,
            .sizeBytes = bytes,
            .deletedDate = deleted,
            .isDirectory = folder};
}

// A scanner over a Trash of the test's own, and the recording desktop.
class TrashScreenTest : public ::testing::Test {
protected:
    using State = TrashChannelViewModel::ContentState;

    TrashScreenTest() {
        fixture.context.home = folder.makeDir("home");
        fixture.context.trash = trash;
        scanner = fixture.makeService();
        Workspace::setInstance(&workspace);
    }
    ~TrashScreenTest() override { Workspace::setInstance(nullptr); }

    // Puts a file of `bytes` written bytes into the Trash; its path there.
    std::string trashed(const std::string& name, std::size_t bytes) {
        return trash->trashItem(folder.writeFile("home/" + name, std::string(bytes, 'x')));
    }
    // Until the listing and the look for trashed apps that follows it have ended.
    void waitForListing() {
        ASSERT_TRUE(tidvane::test::waitFor([&] { return scanner->busyFlags() == BusyFlags(); }, 20000));
    }

    test::TempDir folder;
    std::shared_ptr<const platform::Trash> trash = std::make_shared<const platform::Trash>(
        folder / "home/.local/share/Trash", std::vector<std::string>{});
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner;
    test::RecordingWorkspace workspace;
};

// One row per scanner state the screen tells apart; each names what it shows.
TEST_F(TrashScreenTest, EachScannerStateGivesItsContentHeaderPillAndHoldButton) {
    const std::string defaultDescription =
        "Atualize a análise para verificar o conteúdo. Nenhum tamanho foi confirmado.";
    const std::string resting = "Esvaziar apaga de vez e libera o espaço na hora. Segure o botão até a barra completar.";
    const std::string partial = "Leitura parcial da Lixeira: /home/al/.local/share/Trash/files/x: sem acesso";
    struct Case {
        const char* name;
        std::vector<TrashItem> items;
        bool scanned, scanning, cleaning, restoring;
        std::optional<std::string> issue;
        State content;
        std::string badge, actionTitle, description, pill, hold;
        bool holdDisabled;
    };
    const std::vector<TrashItem> listed{listedTrashItem("filme.mkv", 1'500'000),
                                        listedTrashItem("notas.txt", 500'000)};
    const std::vector<Case> cases{
        {"before any listing", {}, false, false, false, false, std::nullopt, State::NotVerified, "Não verificado",
         "Atualizar Lixeira", defaultDescription, resting, "Verifique a Lixeira primeiro", true},
        {"a listing with a problem, items read in part", listed, false, false, false, false, partial,
         State::NotVerified, "Não verificado", "Atualizar Lixeira", partial, resting, "Verifique a Lixeira primeiro",
         true},
        {"an empty Trash read whole", {}, true, false, false, false, std::nullopt, State::Empty, "0 MB",
         "Atualizar Lixeira", defaultDescription, resting, "Segure para Esvaziar (0 MB)", true},
        {"a listed Trash", listed, true, false, false, false, std::nullopt, State::List, "2 MB", "Atualizar Lixeira",
         defaultDescription, resting, "Segure para Esvaziar (2 MB)", false},
        {"a listing runs over an earlier list", listed, true, true, false, false, std::nullopt, State::Reading,
         "2 MB", "Lendo...", defaultDescription, resting, "Segure para Esvaziar (2 MB)", true},
        {"the first listing runs", {}, false, true, false, false, std::nullopt, State::Reading, "Não verificado",
         "Lendo...", defaultDescription, resting, "Verifique a Lixeira primeiro", true},
        {"an undo runs", listed, true, false, false, true, std::nullopt, State::List, "2 MB", "Atualizar Lixeira",
         defaultDescription, resting, "Segure para Esvaziar (2 MB)", true},
        {"a cleanup or the emptying runs", listed, true, false, true, false, std::nullopt, State::List, "2 MB",
         "Atualizar Lixeira", defaultDescription, "Esvaziando a Lixeira…", "Segure para Esvaziar (2 MB)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = fixture.makeService();
        service->setTrashItems(c.items);
        service->setHasScannedTrash(c.scanned);
        service->setIsScanningTrash(c.scanning);
        service->setIsCleaningJunk(c.cleaning);
        service->setIsRestoring(c.restoring);
        service->setTrashScanIssue(c.issue);
        TrashChannelViewModel screen(service.get());
        EXPECT_EQ(screen.contentState(), c.content);
        EXPECT_EQ(screen.badgeText().toStdString(), c.badge);
        EXPECT_EQ(screen.actionTitle().toStdString(), c.actionTitle);
        EXPECT_EQ(screen.isLoading(), c.scanning);
        EXPECT_EQ(screen.notVerifiedDescription().toStdString(), c.description);
        EXPECT_EQ(screen.pillText().toStdString(), c.pill);
        EXPECT_EQ(screen.holdTitle().toStdString(), c.hold);
        EXPECT_EQ(screen.holdDisabled(), c.holdDisabled);
        EXPECT_EQ(screen.items()->count(), static_cast<int>(c.items.size()));
        // The scanner's state set back to the start: the screen follows it.
        service->setIsScanningTrash(false);
        service->setHasScannedTrash(false);
        service->setTrashItems({});
        EXPECT_EQ(screen.contentState(), State::NotVerified);
        EXPECT_EQ(screen.badgeText().toStdString(), "Não verificado");
    }
    // Without a scanner the screen is the one before any listing, and does nothing.
    TrashChannelViewModel alone(static_cast<DiskScannerService*>(nullptr));
    EXPECT_EQ(alone.contentState(), State::NotVerified);
    EXPECT_EQ(alone.holdTitle().toStdString(), "Verifique a Lixeira primeiro");
    EXPECT_TRUE(alone.holdDisabled());
    alone.appear();
    alone.refresh();
    alone.openTrash();
    EXPECT_TRUE(workspace.calls.isEmpty());
}

// One change of the scanner is one signal of the screen, and none when what
// it shows stays the same.
TEST_F(TrashScreenTest, SignalsOnlyWhatChanged) {
    TrashChannelViewModel screen(scanner.get());
    QSignalSpy changed(&screen, &TrashChannelViewModel::stateChanged);
    scanner->setIsRestoring(true);  // the hold button was disabled already
    EXPECT_EQ(changed.count(), 0);
    scanner->setIsScanningTrash(true);
    EXPECT_EQ(changed.count(), 1);
    scanner->setLastStatusMessage("outra coisa");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TrashScreenTest, RowsShowNameSizeDateAndKind) {
    struct Case {
        TrashItem item;
        std::string size, dateLine, symbol;
    };
    const std::vector<Case> cases{
        {listedTrashItem("projeto-velho", 2'400'000'000, true, localDate(2026, 12, 1, 10, 20)), "2,4 GB",
         "Adicionado em 1 de dez. de 2026 10:20", "folder.fill"},
        {listedTrashItem("rascunho (2).odt", 180'000, false, localDate(2026, 2, 3, 8, 5)), "180 KB",
         "Adicionado em 3 de fev. de 2026 08:05", "doc.fill"},
        {listedTrashItem("sem data.bin", 0), "0 MB", "", "doc.fill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.name);
        const TrashRow row = TrashItemListModel::rowOf(c.item);
        EXPECT_EQ(row.path.toStdString(), c.item.url);
        EXPECT_EQ(row.name.toStdString(), c.item.name);
        EXPECT_EQ(row.sizeText.toStdString(), c.size);
        EXPECT_EQ(row.dateLine.toStdString(), c.dateLine);
        EXPECT_EQ(row.symbol.toStdString(), c.symbol);
    }
}

// The list follows real listings: in the scanner's order, and a second
// listing changes only the rows that changed, never resetting the list.
TEST_F(TrashScreenTest, TheListFollowsListingsRowByRow) {
    trashed("grande.bin", 40'000);
    trashed("pequeno.txt", 5'000);
    TrashChannelViewModel screen(scanner.get());
    QAbstractItemModelTester tester(screen.items(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    screen.appear();
    waitForListing();
    ASSERT_EQ(screen.items()->count(), 2);
    EXPECT_EQ(screen.items()->at(0).name.toStdString(), "grande.bin");
    EXPECT_EQ(screen.items()->at(1).name.toStdString(), "pequeno.txt");

    QSignalSpy resets(screen.items(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(screen.items(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(screen.items(), &QAbstractItemModel::rowsRemoved);
    trashed("novo.txt", 12'000);
    screen.refresh();
    waitForListing();
    ASSERT_EQ(screen.items()->count(), 3);
    EXPECT_EQ(screen.items()->at(1).name.toStdString(), "novo.txt");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 0);
}

// The first show lists the Trash only when nothing is listed and no listing
// runs; the header's button always lists it again.
TEST_F(TrashScreenTest, TheFirstShowListsOnlyAnEmptyListAndRefreshAlwaysDoes) {
    // A listing may end before the call returns: a listing ran when the flag went up.
    QSignalSpy listings(scanner.get(), &DiskScannerService::isScanningTrashChanged);
    trashed("a.txt", 5'000);
    TrashChannelViewModel screen(scanner.get());
    screen.appear();
    waitForListing();
    EXPECT_EQ(listings.count(), 2);
    EXPECT_EQ(screen.contentState(), State::List);

    // A list from an earlier listing stays as it is when the screen shows again.
    trashed("b.txt", 5'000);
    TrashChannelViewModel again(scanner.get());
    again.appear();
    waitForListing();
    EXPECT_EQ(listings.count(), 2);
    EXPECT_EQ(again.items()->count(), 1);
    again.refresh();
    waitForListing();
    EXPECT_EQ(listings.count(), 4);
    EXPECT_EQ(again.items()->count(), 2);

    // A Trash found empty is listed again at every show.
    scanner->setTrashItems({});
    scanner->setHasScannedTrash(true);
    TrashChannelViewModel emptied(scanner.get());
    EXPECT_EQ(emptied.contentState(), State::Empty);
    emptied.appear();
    waitForListing();
    EXPECT_EQ(listings.count(), 6);
    EXPECT_EQ(emptied.items()->count(), 2);
}

// The hold empties the listed items only while the screen allows it; then
// the Trash is listed again and shows empty.
TEST_F(TrashScreenTest, TheHoldEmptiesOnlyWhenAllowed) {
    const std::string a = trashed("a.txt", 5'000);
    const std::string b = trashed("b.txt", 5'000);
    TrashChannelViewModel screen(scanner.get());
    screen.appear();
    waitForListing();
    ASSERT_FALSE(screen.holdDisabled());

    // States in which the scanner itself would go ahead: the screen holds back.
    QSignalSpy emptyings(scanner.get(), &DiskScannerService::isCleaningJunkChanged);
    const std::vector<std::pair<const char*, std::function<void(bool)>>> heldBack{
        {"listing ended with a problem",
         [&](bool on) {
             scanner->setHasScannedTrash(!on);
             scanner->setTrashScanIssue(on ? std::optional<std::string>("Leitura parcial da Lixeira: x") : std::nullopt);
         }},
        {"a listing runs", [&](bool on) { scanner->setIsScanningTrash(on); }},
        {"an undo runs", [&](bool on) { scanner->setIsRestoring(on); }},
    };
    for (const auto& [name, set] : heldBack) {
        SCOPED_TRACE(name);
        set(true);
        EXPECT_TRUE(screen.holdDisabled());
        screen.emptyTrash();
        EXPECT_EQ(emptyings.count(), 0);
        EXPECT_TRUE(test::exists(a));
        set(false);
    }
    ASSERT_FALSE(screen.holdDisabled());

    QStringList pills;
    QObject::connect(&screen, &TrashChannelViewModel::stateChanged, [&] {
        if (screen.holdDisabled()) pills << screen.pillText();
    });
    screen.emptyTrash();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return emptyings.count() == 2; }, 20000));
    EXPECT_EQ(pills.value(0).toStdString(), "Esvaziando a Lixeira…");
    EXPECT_FALSE(test::exists(a));
    EXPECT_FALSE(test::exists(b));
    EXPECT_EQ(screen.contentState(), State::Empty);
    EXPECT_EQ(screen.badgeText().toStdString(), "0 MB");
    ASSERT_FALSE(scanner->cleanupActivities().empty());
    EXPECT_EQ(scanner->cleanupActivities().front().title, "Lixeira esvaziada");
}

// The screen's own button: held for a second, and off whenever the screen
// holds the emptying back. Its alert for assistive technologies says what
// goes and confirms with the action, never "hold".
TEST_F(TrashScreenTest, TheEmptyButtonIsHeldForASecondAndOffWhenHeldBack) {
    trashed("a.txt", 5'000);
    trashed("b.txt", 5'000);
    test::ScreenServices services(scanner.get(), &workspace);
    test::ScreenWindow window(R"qml(
        import QtQuick
        import Tidvane
        TrashChannelView {})qml");
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    waitForListing();
    window.settle();
    for (const bool listing : {false, true, false}) {
        SCOPED_TRACE(listing ? "while a listing runs" : "listed");
        scanner->setIsScanningTrash(listing);
        window.settle();
        QQuickItem* button = window.find(QStringLiteral("emptyTrashButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->property("holdDuration").toDouble(), 1.0);
        EXPECT_EQ(button->property("isDisabled").toBool(), listing);
    }
    QQuickItem* button = window.find(QStringLiteral("emptyTrashButton"));
    auto* hold = button->property("controller").value<QObject*>();
    ASSERT_NE(hold, nullptr);
    const std::string total = ByteFormatter::string(scanner->totalTrashBytes());
    EXPECT_EQ(hold->property("confirmationMessage").toString().toStdString(),
              "Os 2 itens da Lixeira (" + total + ") serão apagados. Esta ação não pode ser desfeita.");
    EXPECT_EQ(button->property("confirmTitle").toString().toStdString(), "Esvaziar Lixeira");
}

TEST_F(TrashScreenTest, OpensTheTrashViewAndRevealsOnlyListedItems) {
    const std::string a = trashed("a.txt", 5'000);
    TrashChannelViewModel screen(scanner.get());
    screen.appear();
    waitForListing();

    screen.openTrash();
    screen.revealItem(QString::fromStdString(a));
    screen.revealItem(QStringLiteral("/etc/passwd"));
    const QString files = QString::fromStdString(folder / "home/.local/share/Trash/files");
    EXPECT_EQ(workspace.calls,
              (QStringList{QStringLiteral("showTrash ") + files, QStringLiteral("revealInTrash ") + files + "/a.txt"}));
}

}  // namespace
}  // namespace tidvane::ui
