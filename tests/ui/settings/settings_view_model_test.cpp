// The settings window's rules over the real guardian, scanner and updater.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include "model/cleanup_records.h"
#include "platform/paths.h"
#include "platform/uuid.h"
#include "ui/foundation/texts.h"
#include "ui/settings/settings_fixture.h"
#include "ui/settings/settings_view_model.h"

namespace tidvane::ui {
namespace {

class SettingsViewModelTest : public ::testing::Test {
protected:
    // Made on first use, and with it whichever services the test has not touched yet. A test can
    // therefore write defaults first and have them read as if from an earlier run. Later calls
    // return the same object, so signal spies stay attached to it.
    SettingsViewModel& model() {
        if (!model_) {
            model_ = std::make_unique<SettingsViewModel>(&services.scanner(), &services.updater(),
                                                         &services.guardian());
        }
        return *model_;
    }
    // The pickers receive each option as a map with a "text" and a "value"; this keeps the texts
    // in their order.
    static QStringList texts(const QVariantList& options) {
        QStringList list;
        for (const QVariant& option : options) list << option.toMap().value(QStringLiteral("text")).toString();
        return list;
    }
    // The paths as a user reads them, with "~" for the home folder, in the order of the rows.
    static QStringList shownPaths(const ProtectedFolderListModel& list) {
        QStringList paths;
        for (const auto& row : list.rows()) paths << row.shownPath;
        return paths;
    }

    test::SettingsServices services;

private:
    // Declared after `services` and so destroyed before them. The model is given plain pointers to
    // the three services, and this order keeps them valid for as long as it lives.
    std::unique_ptr<SettingsViewModel> model_;
};

TEST_F(SettingsViewModelTest, GuardianStatesDecideWhichControlsAreEnabledAndShown) {
    // The first three flags are the guardian's state and the last four what the model should
    // answer. The table amounts to this: threshold and automatic cleanup need monitoring; idle
    // projects need monitoring and automatic cleanup; the notice needs monitoring and denied
    // notifications.
    struct Case {
        const char* name;
        bool monitoring;
        bool autoClean;
        bool denied;
        // Expected:
        bool threshold;
        bool autoCleanEnabled;
        bool idleProjectsEnabled;
        bool notice;
    };
    const Case cases[] = {
        // Monitoring off disables the three and hides the notice even when notifications are denied.
        {"monitoring off", false, true, true, false, false, false, false},
        {"monitoring on, cleanup off", true, false, false, true, true, false, false},
        {"monitoring on, cleanup on", true, true, false, true, true, true, false},
        {"notifications denied", true, false, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same guardian and model serve all the cases, so each case sets all three flags and
        // inherits none. It also means that the model must follow later changes and not keep what
        // it saw when it was made.
        StorageGuardian& guardian = services.guardian();
        guardian.setMonitoringEnabled(c.monitoring);
        guardian.setAutoCleanSafe(c.autoClean);
        guardian.setNotificationsDenied(c.denied);
        EXPECT_EQ(model().thresholdEnabled(), c.threshold);
        EXPECT_EQ(model().autoCleanSafeEnabled(), c.autoCleanEnabled);
        EXPECT_EQ(model().autoCleanIdleProjectsEnabled(), c.idleProjectsEnabled);
        EXPECT_EQ(model().showsNotificationsNotice(), c.notice);
        // A disabled switch keeps its value.
        EXPECT_EQ(model().autoCleanSafe(), c.autoClean);
    }
}

TEST_F(SettingsViewModelTest, SwitchesWriteThroughToTheirServiceAtOnce) {
    // Attached before the first change, as the number of signals is checked below.
    QSignalSpy changed(&model(), &SettingsViewModel::monitoringChanged);
    model().setAutoScanOnLaunch(false);
    model().setShowDiskInMenuBar(false);
    model().setAutoCleanSafe(true);
    model().setAutoCleanIdleProjects(true);
    model().setLowSpaceThresholdGB(30);
    model().setTrashWatcherEnabled(false);
    model().setAutoCheckOnLaunch(true);
    EXPECT_EQ(services.defaults().boolValue("Tidvane.Guardian.autoScanOnLaunch"), false);
    EXPECT_EQ(services.defaults().boolValue("Tidvane.Guardian.menuBarDisk"), false);
    EXPECT_EQ(services.defaults().boolValue("Tidvane.Guardian.autoCleanSafe"), true);
    EXPECT_EQ(services.defaults().boolValue("Tidvane.Guardian.autoCleanIdleProjects"), true);
    EXPECT_EQ(services.defaults().integerValue("Tidvane.Guardian.thresholdGB"), 30);
    EXPECT_FALSE(services.scanner().trashWatcherEnabled());
    EXPECT_TRUE(services.updater().autoCheckOnLaunch());
    // Seven setters ran, but five of them write to the guardian. The trash watcher belongs to the
    // scanner and the check on launch to the updater, and those two must not raise the monitoring
    // signal.
    EXPECT_EQ(changed.count(), 5);
    // Turning monitoring off leaves automatic cleanup on.
    model().setMonitoringEnabled(false);
    // Cleanup is held back by the disabled control and not by erasing the choice, so the user
    // finds it again on turning monitoring back on.
    EXPECT_TRUE(services.guardian().autoCleanSafe());
}

TEST_F(SettingsViewModelTest, TheLastAutomaticCleanupLineShowsOnlyWithARecord) {
    // Without a record the whole line is empty, label included, so no label is left without a
    // value.
    EXPECT_EQ(model().lastAutomaticActionText(), QString());
    services.guardian().setLastAutomaticAction("09:41 · 3 itens removidos · 20 GB livres");
    EXPECT_EQ(model().lastAutomaticActionText(),
              QStringLiteral("Última limpeza automática: 09:41 · 3 itens removidos · 20 GB livres"));
}

TEST_F(SettingsViewModelTest, TheIdleProjectsExplanationNamesTheIdleDaysAndFollowsThePicker) {
    // Set on the guardian directly, before the model exists, whereas the second change below goes
    // through the model as the picker's does.
    services.guardian().setIdleDays(7);
    EXPECT_EQ(model().idleProjectsExplanation(),
              QStringLiteral("A limpeza automática também apaga node_modules, builds e dependências de projetos sem "
                             "alteração há 7+ dias. As pastas .local de projetos e as pastas que você protegeu nunca entram."));
    QSignalSpy changed(&model(), &SettingsViewModel::monitoringChanged);
    model().setIdleDays(90);
    // The explanation is built from the idle days, so without this signal the text in the window
    // would keep saying 7 after the user picks 90.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model().idleProjectsExplanation().contains(QStringLiteral(" há 90+ dias.")));
    // The idle days are stored under a cleanup key and not beside the other guardian settings;
    // renaming the key would lose the choice users have made.
    EXPECT_EQ(services.defaults().integerValue("Tidvane.Cleanup.idleDays"), 90);
}

TEST_F(SettingsViewModelTest, PickerEntriesAreThePlainValuesAndAStrangeThresholdMarksNone) {
    // The options are static and do not depend on the stored value, which is why a strange
    // threshold cannot add an entry of its own.
    EXPECT_EQ(texts(SettingsViewModel::thresholdOptions()),
              (QStringList{"5 GB", "10 GB", "15 GB", "20 GB", "30 GB", "50 GB"}));
    EXPECT_EQ(texts(SettingsViewModel::idleDayOptions()),
              (QStringList{"7 dias", "14 dias", "30 dias", "60 dias", "90 dias"}));
    // 7 written by hand: the guardian keeps it, and no entry holds it.
    services.defaults().set("Tidvane.Guardian.thresholdGB", std::int64_t{7});
    EXPECT_EQ(model().lowSpaceThresholdGB(), 7);
    for (const QVariant& option : SettingsViewModel::thresholdOptions())
        EXPECT_NE(option.toMap().value(QStringLiteral("value")).toInt(), 7);
}

TEST_F(SettingsViewModelTest, TheLoginSwitchReadsTheRealStateAfterEveryChange) {
    // `registered` is the state of the autostart entry before the change, `wanted` what the user
    // presses, and `reads` what the switch must show afterwards. The last two differ when the
    // change is refused or fails.
    struct Case {
        const char* name;
        bool packaged;
        bool registered;
        std::optional<std::string> failure;
        bool wanted;
        // Expected after the change:
        bool reads;
        QString message;
    };
    const Case cases[] = {
        {"not installed", false, false, std::nullopt, true, false,
         QStringLiteral("Disponível apenas no aplicativo instalado.")},
        // An entry of an installed copy does not make a build tree's run read on.
        {"not installed, entry present", false, true, std::nullopt, false, false,
         QStringLiteral("Disponível apenas no aplicativo instalado.")},
        {"installed, off", true, false, std::nullopt, true, true, QString()},
        {"installed, on", true, true, std::nullopt, false, false, QString()},
        {"a failure", true, true, "Permissão negada", false, true,
         QStringLiteral("Não foi possível alterar: Permissão negada")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The guardian asks for this through a callback that reads the field each time, so
        // changing it between cases works although the guardian is already made.
        services.packaged = c.packaged;
        // Changed behind the guardian's back, as another program could do with the real entry. The
        // guardian shares this object, so its next reading has to show the new state.
        services.loginItem->enabled = c.registered;
        services.loginItem->failure = c.failure;
        // The message of the case before would otherwise still be there and could hide that this
        // case sets none.
        services.guardian().setLoginItemMessage(std::nullopt);
        // The starting point: an entry counts as on only for an installed application. In the
        // second case the entry exists, yet the switch reads off.
        EXPECT_EQ(model().launchAtLogin(), c.packaged && c.registered);
        QSignalSpy changed(&model(), &SettingsViewModel::loginChanged);
        model().setLaunchAtLogin(c.wanted);
        // Needed even when the state stays as it was: the click has already moved the switch on
        // screen, and the signal is what makes it go back. The exact number does not matter, so
        // one or more will do.
        EXPECT_GE(changed.count(), 1);  // the switch reads the state again
        // In the failing case the entry is on, the user asks for off, and the change throws before
        // the entry is touched. The switch therefore still reads on, and the message carries the
        // error's text.
        EXPECT_EQ(model().launchAtLogin(), c.reads);
        EXPECT_EQ(model().loginItemMessage(), c.message);
    }
}

TEST_F(SettingsViewModelTest, AddingProtectsEachChosenFolderInTheChoosersOrder) {
    const std::string home = platform::homeDirectory();
    services.workspace.chosenFolders = {QString::fromStdString(home + "/Projetos/b"), QStringLiteral("/mnt/fotos"),
                                        QString::fromStdString(home + "/Projetos/a")};
    // Checks the list model's own signals on every insertion and removal in this test, and aborts
    // when they do not agree with its rows.
    QAbstractItemModelTester tester(model().protectedFolders(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(model().showsNoProtectedFolders());
    // Holds a copy of the guardian's list for every change signal, which shows the steps between
    // and not just the final list.
    std::vector<std::vector<std::string>> published;
    QObject::connect(&services.guardian(), &StorageGuardian::excludedPathsChanged, &model(),
                     [&] { published.push_back(services.guardian().excludedPaths()); });

    model().chooseProtectedFolders();
    // Comparing the whole list also proves that the chooser was opened once, with several folders
    // allowed.
    EXPECT_EQ(services.workspace.calls,
              QStringList{QStringLiteral("chooseFolders Proteger (several): Nada dentro das pastas escolhidas será "
                                         "sugerido ou apagado pelo Tidvane.")});
    // One protect per folder, in the chooser's order; the list keeps its own (ascending) order.
    ASSERT_EQ(published.size(), 3U);
    // The first signal arrives with one folder in the list, so the folders are protected one by
    // one and not in a single batch.
    EXPECT_EQ(published[0], (std::vector<std::string>{home + "/Projetos/b"}));
    EXPECT_EQ(published[1], (std::vector<std::string>{"/mnt/fotos", home + "/Projetos/b"}));
    // "a" was chosen last and still stands before "b": the order of choosing decides the order of
    // the calls, not that of the rows.
    EXPECT_EQ(shownPaths(model().protectedFolderList()), (QStringList{"/mnt/fotos", "~/Projetos/a", "~/Projetos/b"}));
    EXPECT_FALSE(model().showsNoProtectedFolders());

    // A folder inside a listed one changes nothing; a parent replaces its children.
    services.workspace.chosenFolders = {QString::fromStdString(home + "/Projetos/a/src")};
    model().chooseProtectedFolders();
    EXPECT_EQ(shownPaths(model().protectedFolderList()), (QStringList{"/mnt/fotos", "~/Projetos/a", "~/Projetos/b"}));
    // The parent covers both "a" and "b", so these two rows give way to one; the folder outside it
    // stays.
    services.workspace.chosenFolders = {QString::fromStdString(home + "/Projetos")};
    model().chooseProtectedFolders();
    EXPECT_EQ(shownPaths(model().protectedFolderList()), (QStringList{"/mnt/fotos", "~/Projetos"}));

    // A cancelled chooser changes nothing.
    services.workspace.chosenFolders.clear();
    // Emptied first, so that the check below speaks for this call alone: no change signal at all,
    // not merely an equal list.
    published.clear();
    model().chooseProtectedFolders();
    EXPECT_TRUE(published.empty());
}

TEST_F(SettingsViewModelTest, OnlyALeadingHomeFolderIsShortenedAndUnprotectGetsTheStoredPath) {
    const std::string home = platform::homeDirectory();
    // The home folder's text inside another path is part of that path.
    const std::string elsewhere = "/srv/copia" + home + "/fotos";
    services.guardian().protect(elsewhere);
    services.guardian().protect(home + "/Documentos");
    QAbstractItemModelTester tester(model().protectedFolders(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model().protectedFolderList().count(), 2);
    const auto& rows = model().protectedFolderList().rows();
    // Looked up by the stored path, since the position of the row depends on how the list is
    // sorted.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const auto& r) { return r.path == QString::fromStdString(elsewhere); });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->shownPath, QString::fromStdString(elsewhere));

    // Tells that the list has become empty or has stopped being so; single rows are announced by
    // the list model itself.
    QSignalSpy emptied(&model(), &SettingsViewModel::protectedFoldersChanged);
    // Takes the stored path, not the shown one. The rows change with this call, so `rows` and the
    // iterator `row` must not be used after it.
    model().unprotect(QString::fromStdString(elsewhere));
    model().unprotect(QString::fromStdString(home + "/Documentos"));
    EXPECT_TRUE(services.guardian().excludedPaths().empty());
    EXPECT_TRUE(model().showsNoProtectedFolders());
    // Two folders go, from two to one to none, and just the last step changes whether the empty
    // text shows. Hence one signal and not two.
    EXPECT_EQ(emptied.count(), 1);
}

TEST_F(SettingsViewModelTest, HistoryShowsItsTotalCountAndRows) {
    // Watches the list for the whole test, through the first record, the insertion and the change
    // in place.
    QAbstractItemModelTester tester(model().historyRecords(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // None: the total reads "0 MB" and the empty view shows.
    EXPECT_EQ(model().lifetimeFreedText(), QStringLiteral("0 MB"));
    EXPECT_EQ(model().recordCountText(), QStringLiteral("0 limpezas registradas"));
    EXPECT_TRUE(model().showsNoHistory());

    CleanupHistoryRecord record;
    record.id = platform::Uuid();
    record.date = platform::fromReferenceSeconds(819622800.0);
    record.channelTitle = "Lixeira";
    record.freedBytes = 1'500'000'000;
    record.itemsCount = 3;
    // Replaces the whole history, so every call below passes the complete list, newest first.
    services.scanner().setCleanupHistory({record});
    EXPECT_EQ(model().recordCountText(), QStringLiteral("1 limpeza registrada"));
    // Sizes use decimal units and a comma: 1,500,000,000 bytes are 1.5 times a thousand million
    // and read "1,5 GB".
    EXPECT_EQ(model().lifetimeFreedText(), QStringLiteral("1,5 GB"));
    EXPECT_FALSE(model().showsNoHistory());
    ASSERT_EQ(model().historyRecordList().count(), 1);
    // A copy and not a reference, because its id is compared again after the history has been
    // replaced.
    const CleanupRecordRow row = model().historyRecordList().at(0);
    EXPECT_EQ(row.channelTitle, QStringLiteral("Lixeira"));
    // The same moment built with Qt alone, so the platform's conversion from reference seconds is
    // checked against something independent of it.
    const QDateTime date = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(819622800);
    // Uses the formatter of the interface for the expected text, so the test passes in any time
    // zone. The next check pins month and year literally, or a mistake in the formatter itself
    // would go unseen.
    EXPECT_EQ(row.detailText, QStringLiteral("3 itens · ") + abbreviatedDateTime(date));
    EXPECT_TRUE(row.detailText.contains(QStringLiteral("dez. de 2026")));
    EXPECT_EQ(row.freedText, QStringLiteral("1,5 GB"));

    // A newer record is inserted before it, not the list rebuilt.
    CleanupHistoryRecord newer = record;
    newer.id = platform::Uuid();
    newer.freedBytes = 500'000'000;
    // A reset would make the view drop its rows and its scroll position, so the model has to work
    // out the difference and insert one row.
    QSignalSpy reset(model().historyRecords(), &QAbstractItemModel::modelReset);
    services.scanner().setCleanupHistory({newer, record});
    EXPECT_EQ(reset.count(), 0);
    // The older record has moved from index 0 to 1 and kept its id, so it is the same row moved
    // down.
    EXPECT_EQ(model().historyRecordList().at(1).id, row.id);
    // 1.5 and 0.5 thousand million bytes make exactly 2, written without a decimal part.
    EXPECT_EQ(model().lifetimeFreedText(), QStringLiteral("2 GB"));
    EXPECT_EQ(model().recordCountText(), QStringLiteral("2 limpezas registradas"));

    // One item is "1 item".
    newer.itemsCount = 1;
    services.scanner().setCleanupHistory({newer, record});
    EXPECT_TRUE(model().historyRecordList().at(0).detailText.startsWith(QStringLiteral("1 item · ")))
        << model().historyRecordList().at(0).detailText.toStdString();
}

// A size of 0 and empty notes mean that the release gave none; the card then leaves those parts
// out.
AppUpdateInfo offeredUpdate(std::int64_t size, std::string notes) {
    AppUpdateInfo info;
    info.tagName = "v1.12.0";
    info.version = "1.12.0";
    info.title = "Tidvane 1.12";
    info.releaseNotes = std::move(notes);
    info.htmlURL = "https://updates.example.org/tidvane/1.12.0";
    info.assetSizeBytes = size;
    return info;
}

TEST_F(SettingsViewModelTest, UpdateStatesDecideTheCardTheStatusRowAndTheButtons) {
    struct Case {
        const char* name;
        // Brings the updater into the state under test, after the model has been made, so the
        // model must read it live.
        std::function<void(SelfUpdaterService&)> set;
        // Expected:
        bool card;
        bool status;
        bool checkEnabled;
        QString installTitle;
        bool installEnabled;
    };
    // The title of the button whenever nothing is running, even when there is no update and the
    // button is disabled.
    const QString idle = QStringLiteral("Atualizar Agora");
    const Case cases[] = {
        {"nothing yet", [](SelfUpdaterService&) {}, false, false, true, idle, false},
        {"checking", [](SelfUpdaterService& u) { u.setChecking(true); }, false, false, false, idle, false},
        {"a status only",
         [](SelfUpdaterService& u) {
             u.setStatusMessage(QStringLiteral("O Tidvane v1.0.0 está atualizado!"));
         },
         false, true, true, idle, false},
        {"an update together with a status text",
         [](SelfUpdaterService& u) {
             u.setAvailableUpdate(offeredUpdate(0, ""));
             u.setStatusMessage(QStringLiteral("Nova versão 1.12.0 disponível!"));
         },
         true, false, true, idle, true},
        {"downloading",
         [](SelfUpdaterService& u) {
             u.setAvailableUpdate(offeredUpdate(0, ""));
             u.setDownloading(true);
             u.setDownloadProgress(0.999);
         },
         true, false, false, QStringLiteral("Baixando..."), false},
        {"installing wins over downloading",
         [](SelfUpdaterService& u) {
             u.setAvailableUpdate(offeredUpdate(0, ""));
             u.setDownloading(true);
             u.setInstalling(true);
         },
         true, false, false, QStringLiteral("Instalando..."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New services for each case, because an update or a flag left by an earlier case would
        // change the next. Creating them also takes over the process-wide defaults and workspace,
        // and destroying them resets both, so this test keeps away from the fixture's own model().
        test::SettingsServices fresh;
        // Declared after `fresh`, so the model is destroyed before the services it points to.
        SettingsViewModel model(&fresh.scanner(), &fresh.updater(), &fresh.guardian());
        c.set(fresh.updater());
        // An available update decides the card, whatever else is going on.
        EXPECT_EQ(model.showsUpdateCard(), c.card);
        // The status row needs a text and no card: in the fourth case both an update and a text
        // are set, and the card wins.
        EXPECT_EQ(model.showsStatusRow(), c.status);
        // Checking, downloading and installing each disable the check, so that two operations
        // cannot overlap.
        EXPECT_EQ(model.checkEnabled(), c.checkEnabled);
        EXPECT_EQ(model.installTitle(), c.installTitle);
        // Needs an update and nothing running. "Nothing yet" has the idle title and is still
        // disabled, so the title alone does not tell.
        EXPECT_EQ(model.installEnabled(), c.installEnabled);
    }
}

// A build without the update key: the check and the automatic check are
// off, the box unticked whatever is stored, and one line says why.
TEST_F(SettingsViewModelTest, WithoutTheUpdateKeyBothChecksAreOffAndSayWhy) {
    // `stored` is what the defaults hold from an earlier run and `ticked` what the box shows. They
    // differ in the third case: stored on, but no key.
    struct Case {
        const char* name;
        bool key;
        bool stored;
        // Expected:
        bool enabled;
        bool ticked;
        bool reason;
    };
    const Case cases[] = {
        {"key, automatic check on", true, true, true, true, false},
        {"key, automatic check off", true, false, true, false, false},
        {"no key, automatic check stored on", false, true, false, false, true},
        {"no key, automatic check stored off", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SettingsServices fresh;
        // This flag and the stored value below are read when the updater is made, which happens in
        // the model's constructor call. Set any later, they would have no effect on the case.
        fresh.updateKey = c.key;
        fresh.defaults().set("Tidvane.AutoCheckUpdatesOnLaunch", c.stored);
        SettingsViewModel model(&fresh.scanner(), &fresh.updater(), &fresh.guardian());
        EXPECT_EQ(model.checkEnabled(), c.enabled);
        EXPECT_EQ(model.autoCheckEnabled(), c.enabled);
        // Ticked needs both the stored choice and the key; a ticked box over a check that cannot
        // run would mislead.
        EXPECT_EQ(model.autoCheckOnLaunch(), c.ticked);
        EXPECT_EQ(model.updatesOffReason(),
                  c.reason
                      ? QStringLiteral("Atualização automática desligada: o app não tem uma chave pública "
                                       "válida. Uma versão nova é instalada à mão.")
                      : QString());
        // What is stored stays for a build that has the key.
        EXPECT_EQ(fresh.updater().autoCheckOnLaunch(), c.stored);
    }
}

TEST_F(SettingsViewModelTest, TheDownloadPercentageDropsTheFraction) {
    struct Case {
        double progress;
        int percent;
    };
    // 0.999 gives 99 and 0.0049 gives 0, because the fraction is cut and not rounded. Values
    // outside 0 to 1 are held to the ends: -1 gives 0 and 2 gives 100.
    const Case cases[] = {{0, 0}, {0.5, 50}, {0.999, 99}, {1.0, 100}, {0.0049, 0}, {-1, 0}, {2, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(SettingsViewModel::downloadPercent(c.progress), c.percent);
    }
    // The same rule seen through the text on the card, where it has to come out as 99% and not
    // 100%.
    services.updater().setAvailableUpdate(offeredUpdate(0, ""));
    services.updater().setDownloading(true);
    services.updater().setDownloadProgress(0.999);
    EXPECT_EQ(model().downloadText(), QStringLiteral("Baixando: 99%"));
}

TEST_F(SettingsViewModelTest, TheUpdateCardShowsSizeAndNotesOnlyWhenThereAreSome) {
    // With no update offered there is nothing to announce, and the headline is empty instead of
    // half filled.
    EXPECT_EQ(model().updateHeadline(), QString());
    services.updater().setAvailableUpdate(offeredUpdate(0, ""));
    EXPECT_EQ(model().updateHeadline(), QStringLiteral("Nova versão v1.12.0 disponível!"));
    EXPECT_EQ(model().updateTitle(), QStringLiteral("Tidvane 1.12"));
    // An unknown size gives an empty text, not "0 MB", which is what lets the card leave the line
    // out.
    EXPECT_EQ(model().updateSizeText(), QString());
    EXPECT_EQ(model().releaseNotes(), QString());
    // A second offer replaces the first, and the size and notes must follow it although the
    // version is the same.
    services.updater().setAvailableUpdate(offeredUpdate(48'000'000, "- Mais rápido\n- Menos memória"));
    EXPECT_EQ(model().updateSizeText(), QStringLiteral("48 MB"));
    EXPECT_EQ(model().releaseNotes(), QStringLiteral("- Mais rápido\n- Menos memória"));

    // The first opens the page that the offered update names; the second opens the product's
    // folder on the configured server and would work without an update.
    model().openUpdatePage();
    model().openDownloadsPage();
    // The two entries are read by index below, so the test must end here if a call is missing.
    ASSERT_EQ(services.workspace.calls.size(), 2);
    EXPECT_EQ(services.workspace.calls[0], QStringLiteral("launch https://updates.example.org/tidvane/1.12.0"));
    EXPECT_EQ(services.workspace.calls[1], QStringLiteral("launch https://updates.example.org/tidvane/"));
}

// A build without an update server has no downloads page: the link is not
// offered, and asking for it opens nothing (never "https:///tidvane/").
TEST_F(SettingsViewModelTest, WithoutAnUpdateServerThereIsNoDownloadsPage) {
    // The fixture's own model has a server, which gives the contrast. It is used before
    // `serverless` exists, because that takes over the process-wide workspace and defaults.
    EXPECT_TRUE(model().hasDownloadsPage());
    test::SettingsServices serverless;
    // Both flags are set before the model's constructor call makes the updater and reads them.
    serverless.updateServer = false;
    serverless.updateKey = false;
    SettingsViewModel without(&serverless.scanner(), &serverless.updater(), &serverless.guardian());
    EXPECT_FALSE(without.hasDownloadsPage());
    EXPECT_FALSE(without.updatesOffReason().isEmpty()) << "the updates tab says why there are none";
    without.openDownloadsPage();
    // The newest services own the current workspace, so a launch would have been recorded in this
    // list and not in the fixture's.
    EXPECT_TRUE(serverless.workspace.calls.isEmpty());
    // The same rule at its source: without a server the trust record itself gives no page, so
    // other callers get no broken address either.
    EXPECT_EQ(UpdateTrust::make("tidvane", "", "", "Tidvane update record v1").downloadsPageURL(), "");
}

TEST_F(SettingsViewModelTest, VersionLinesAndTheLastCheckComeFromTheUpdater) {
    // Taken from the updater and not written out, so the test need not change with each release;
    // what is checked is the wording around the two values.
    const QString version = services.updater().currentVersion();
    const QString build = services.updater().currentBuild();
    EXPECT_EQ(model().versionLine(), QStringLiteral("Tidvane v%1 (Build %2)").arg(version, build));
    EXPECT_EQ(model().installedVersionText(), QStringLiteral("Versão instalada: v%1 (Build %2)").arg(version, build));
    // No check so far: no line.
    EXPECT_EQ(model().lastCheckText(), QString());
}

}  // namespace
}  // namespace tidvane::ui
