/*
 * Tests the update check of SelfUpdaterService against a local server: the requests it sends, the
 * update it offers, the status text it shows and the settings it stores. A typical test puts a
 * manifest or canned response on the fixture's server, builds a service from the fixture's seams,
 * runs a check to its end and reads the service's state. The stored defaults and the server
 * outlive the single service, so services built one after another in a test share settings and the
 * request list. Many tests turn on the silent flag, which holds back ordinary results and
 * connection problems but not a new offer or a broken signature.
 */
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <QCoroTask>

#include "services/updater/self_updater_test_support.h"

namespace tidvane {
namespace {

using test::SelfUpdaterFixture;

constexpr const char* kPackage = "tidvane-1.12.0-linux-x86_64.tar.gz";

class SelfUpdaterCheckTest : public ::testing::Test, public SelfUpdaterFixture {
protected:
    // Each call builds a new service over the same stored defaults, so a second call in a test
    // acts like a restart of the app.
    std::unique_ptr<SelfUpdaterService> service(const std::string& version = "1.4.0") {
        return std::make_unique<SelfUpdaterService>(seams(version), nullptr);
    }
    // waitFor runs an event loop until the coroutine ends, which is also what lets the server in
    // this thread answer. When it returns, the final state can be read directly.
    static void check(SelfUpdaterService& updater, bool silent) {
        QCoro::waitFor(updater.checkForUpdates(silent));
    }

    // 1.12.0 is newer than the default 1.4.0 by number, but sorts before it as text. An offer made
    // from this manifest therefore also shows that version parts are compared as numbers.
    nlohmann::json newerManifest() const {
        return manifestJson("1.12.0", {signedAsset(kPackage, "package bytes", "1.12.0")});
    }
    // The stored date of the last check, as the service publishes it.
    QDateTime storedCheckDate() const {
        // The stored time is cut to milliseconds, the precision of QDateTime, so tests can compare
        // it with lastCheckDate() for equality. With nothing stored the result is an invalid date.
        const auto stored = defaults->dateValue("Tidvane.LastUpdateCheckDate");
        if (!stored) return {};
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(stored->time_since_epoch()).count(),
            Qt::UTC);
    }
};

TEST_F(SelfUpdaterCheckTest, CheckAtLaunchIsOnUntilSwitchedOffAndStaysOffAfterARestart) {
    EXPECT_TRUE(service()->autoCheckOnLaunch());
    // Reading the setting must not write it: the default of true comes from the missing entry.
    EXPECT_FALSE(defaults->value("Tidvane.AutoCheckUpdatesOnLaunch"));
    service()->setAutoCheckOnLaunch(true);  // stored even when it does not change
    EXPECT_EQ(defaults->boolValue("Tidvane.AutoCheckUpdatesOnLaunch"), true);
    {
        auto updater = service();
        QSignalSpy changed(updater.get(), &SelfUpdaterService::autoCheckOnLaunchChanged);
        updater->setAutoCheckOnLaunch(false);
        updater->setAutoCheckOnLaunch(false);
        // The first call changes true to false and signals; the second finds the same value and
        // stays quiet.
        EXPECT_EQ(changed.count(), 1);
    }
    // This new service can know the choice only from the stored defaults, as after a restart.
    EXPECT_FALSE(service()->autoCheckOnLaunch());
    EXPECT_EQ(defaults->boolValue("Tidvane.AutoCheckUpdatesOnLaunch"), false);
}

TEST_F(SelfUpdaterCheckTest, StoredSettingsOfAnotherTypeAreConvertedOrIgnored) {
    // A missing entry means on, but an entry that is present and cannot be read as true means off:
    // the unknown word "talvez" and the empty list both give false. Among integers, 2 counts as
    // true just as 1 would.
    const struct {
        platform::UserDefaults::Value stored;
        bool autoCheck;
    } cases[] = {
        {std::int64_t{0}, false},
        {std::int64_t{2}, true},
        {std::string("YES"), true},
        {std::string("no"), false},
        {std::string("1"), true},
        {std::string("talvez"), false},
        {std::vector<std::string>{}, false},
    };
    for (const auto& c : cases) {
        defaults->set("Tidvane.AutoCheckUpdatesOnLaunch", c.stored);
        EXPECT_EQ(service()->autoCheckOnLaunch(), c.autoCheck) << c.stored.index();
    }
    // Text is not converted to a date, even when it looks like one, so the service reports no last
    // check.
    defaults->set("Tidvane.LastUpdateCheckDate", std::string("2025-03-01"));
    EXPECT_FALSE(service()->lastCheckDate().isValid());
    const platform::Date stored = platform::fromUnixSeconds(1'700'000'000);
    defaults->set("Tidvane.LastUpdateCheckDate", stored);
    EXPECT_EQ(service()->lastCheckDate(), QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
}

TEST_F(SelfUpdaterCheckTest, VersionAndBuildFallBackWhenTheAppHasNone) {
    // An empty version or build counts as missing. The last line checks the opposite case, where
    // the build 7 from the seams is passed through.
    auto seamsWithout = seams("");
    seamsWithout.identity.build = "";
    SelfUpdaterService updater(seamsWithout, nullptr);
    EXPECT_EQ(updater.currentVersion(), "1.0.0");
    EXPECT_EQ(updater.currentBuild(), "1");
    EXPECT_EQ(service("2.3.4")->currentBuild(), "7");
}

TEST_F(SelfUpdaterCheckTest, WithoutAPublicKeyNoRequestIsSentAndNoDateRecorded) {
    for (const bool silent : {false, true}) {
        auto withoutKey = seams();
        withoutKey.trust.publicKey.reset();
        // A new service for each pass keeps the message of the first, non-silent check from
        // showing up in the silent one.
        SelfUpdaterService updater(withoutKey, nullptr);
        QSignalSpy checking(&updater, &SelfUpdaterService::isCheckingChanged);
        check(updater, silent);
        if (silent) {
            EXPECT_FALSE(updater.statusMessage());
        } else {
            EXPECT_EQ(updater.statusMessage(),
                      QString("Atualização automática desligada: o app não tem uma chave pública válida."));
        }
        // No signal at all means the check ends before the service becomes busy, not that it
        // starts and stops.
        EXPECT_EQ(checking.count(), 0);
        EXPECT_FALSE(updater.lastCheckDate().isValid());
    }
    // The server and the defaults are shared by both passes, so these two checks cover the silent
    // and the non-silent case together.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(defaults->value("Tidvane.LastUpdateCheckDate"));
}

TEST_F(SelfUpdaterCheckTest, ASecondCheckDuringACheckReturnsAtOnceAndChangesNothing) {
    serveManifest(newerManifest());
    auto updater = service();
    // The coroutine runs inside this call up to its first suspension, so the service is already
    // busy when the task is returned.
    QCoro::Task<> first = updater->checkForUpdates(false);
    ASSERT_TRUE(updater->isChecking());
    // The spies are attached after the first check has begun, so they count just what the second
    // call causes.
    QSignalSpy status(updater.get(), &SelfUpdaterService::statusMessageChanged);
    QSignalSpy date(updater.get(), &SelfUpdaterService::lastCheckDateChanged);
    QCoro::Task<> second = updater->checkForUpdates(false);
    // No event loop has run since the call, so a ready task proves that the second check returned
    // without waiting for anything.
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(date.count(), 0);
    QCoro::waitFor(first);
    EXPECT_FALSE(updater->isChecking());
    // One request in total shows that the second check was dropped, not queued behind the first.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(SelfUpdaterCheckTest, RequestsTheManifestAsJsonNamingTheApp) {
    serveManifest(newerManifest());
    // The empty version makes the service fall back to 1.0.0, and the User-Agent of the second
    // request must carry that fallback.
    for (const std::string version : {"1.4.0", ""}) {
        auto updater = service(version);
        check(*updater, true);
    }
    // Stops the test here if a request is missing, because the lines below index into the list.
    ASSERT_EQ(server.requests().size(), 2);
    const QByteArray first = server.requests()[0];
    EXPECT_TRUE(first.startsWith("GET /tidvane/latest.json HTTP/1.1\r\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("\r\nAccept: application/json")) << first.toStdString();
    EXPECT_TRUE(first.contains("\r\nUser-Agent: Tidvane-App/1.4.0\r\n")) << first.toStdString();
    EXPECT_TRUE(server.requests()[1].contains("\r\nUser-Agent: Tidvane-App/1.0.0\r\n"));
}

TEST_F(SelfUpdaterCheckTest, OffersANewerSignedVersionEvenWhenSilent) {
    nlohmann::json manifest = newerManifest();
    manifest["published_at"] = "2025-03-01T10:00:00Z";
    serveManifest(manifest);
    auto updater = service();
    QSignalSpy offered(updater.get(), &SelfUpdaterService::availableUpdateChanged);
    check(*updater, true);

    ASSERT_TRUE(updater->availableUpdate());
    const AppUpdateInfo& info = *updater->availableUpdate();
    EXPECT_EQ(info.tagName, "v1.12.0");
    EXPECT_EQ(info.version, "1.12.0");
    EXPECT_EQ(info.title, "Tidvane 1.12.0");
    EXPECT_EQ(info.releaseNotes, "");
    EXPECT_EQ(info.htmlURL, server.url("/tidvane/").toStdString());
    // This is 2025-03-01 10:00:00 UTC in Unix seconds, the same moment as published_at above.
    EXPECT_EQ(info.publishedAt, platform::fromUnixSeconds(1'740'823'200));
    EXPECT_EQ(info.downloadURL, server.url("/tidvane/1.12.0/" + QString(kPackage)).toStdString());
    EXPECT_EQ(info.assetName, kPackage);
    // The text "package bytes" is 13 bytes long.
    EXPECT_EQ(info.assetSizeBytes, 13);
    ASSERT_TRUE(info.verifiedAsset);
    EXPECT_EQ(info.verifiedAsset->sha256, sha256Hex("package bytes"));
    EXPECT_EQ(offered.count(), 1);
    // A new offer sets the status text even though the check was silent.
    EXPECT_EQ(updater->statusMessage(), QString("Nova versão 1.12.0 disponível!"));
}

TEST_F(SelfUpdaterCheckTest, TagNotesAndPublicationDateComeFromTheManifestWhenReadable) {
    // A time zone offset is accepted, while a fraction of a second or a missing zone leaves the
    // date empty. An unreadable date must not cost the user the update, so the offer is expected
    // in all three cases.
    const struct {
        const char* publishedAt;
        bool hasDate;
    } cases[] = {{"2025-03-01T10:00:00+02:00", true},
                 {"2025-03-01T10:00:00.5Z", false},
                 {"2025-03-01T10:00:00", false}};
    for (const auto& c : cases) {
        nlohmann::json manifest = newerManifest();
        manifest["tag_name"] = "release-1.12";
        manifest["notes"] = "Correções";
        manifest["published_at"] = c.publishedAt;
        serveManifest(manifest);
        auto updater = service();
        check(*updater, false);
        ASSERT_TRUE(updater->availableUpdate()) << c.publishedAt;
        EXPECT_EQ(updater->availableUpdate()->tagName, "release-1.12");
        EXPECT_EQ(updater->availableUpdate()->releaseNotes, "Correções");
        EXPECT_EQ(updater->availableUpdate()->publishedAt.has_value(), c.hasDate) << c.publishedAt;
    }
}

TEST_F(SelfUpdaterCheckTest, AVersionThatIsNotNewerClearsTheOffer) {
    serveManifest(newerManifest());
    auto updater = service();
    check(*updater, true);
    ASSERT_TRUE(updater->availableUpdate());

    // The manifest now names the version that is already running. Equal counts as not newer, so
    // the earlier offer has to go.
    serveManifest(manifestJson("1.4.0", {signedAsset(kPackage, "package bytes", "1.4.0")}));
    check(*updater, true);
    EXPECT_FALSE(updater->availableUpdate());
    EXPECT_EQ(updater->statusMessage(),
              QString("Nova versão 1.12.0 disponível!"));  // a silent check says nothing
    // The same result from a non-silent check replaces the old text that the silent one left in
    // place.
    check(*updater, false);
    EXPECT_EQ(updater->statusMessage(), QString("O Tidvane v1.4.0 está atualizado!"));
}

TEST_F(SelfUpdaterCheckTest, ABrokenTrustRuleClearsTheOfferAndIsShownEvenWhenSilent) {
    serveManifest(newerManifest());
    auto updater = service();
    check(*updater, true);
    ASSERT_TRUE(updater->availableUpdate());

    nlohmann::json tampered = newerManifest();
    // The signed package has 13 bytes, so claiming 14 after signing makes the entry disagree with
    // its signature.
    tampered["assets"][0]["size"] = 14;
    serveManifest(tampered);
    check(*updater, true);
    EXPECT_FALSE(updater->availableUpdate());
    EXPECT_EQ(updater->statusMessage(),
              QString("A assinatura de %1 não confere; atualização recusada.").arg(kPackage));
}

TEST_F(SelfUpdaterCheckTest, FailuresBeforeTheEvaluationKeepTheOfferAndSpeakOnlyWhenNotSilent) {
    serveManifest(newerManifest());
    auto updater = service();
    check(*updater, true);
    ASSERT_TRUE(updater->availableUpdate());
    // A copy, because the checks below may change the service's own offer and the comparison needs
    // the original value.
    const AppUpdateInfo offer = *updater->availableUpdate();

    // JSON allows spaces after the value, so this text is a valid manifest and its length is the
    // one reason to refuse it. The first 262,144 bytes, or 256 KiB, still hold the whole manifest
    // and lose just padding.
    const std::string padded = newerManifest().dump() + std::string(262'144, ' ');
    // The statuses cover an HTTP error, a body that is no manifest and a body that is too long.
    // The last case sends no Content-Length, so the limit has to hold for the bytes received and
    // not just for the announced size.
    const struct {
        test::CannedResponse response;
        const char* status;
        const char* why;
    } cases[] = {
        {{503, "busy", true, "text/plain"},
         "Não foi possível verificar atualizações no momento (status: 503).",
         "503"},
        {{404, "", true, "text/plain"},
         "Não foi possível verificar atualizações no momento (status: 404).",
         "404"},
        {{200, "<html>oi</html>", true, "text/html"}, "Resposta de atualização ilegível.", "not a manifest"},
        {{200, QByteArray::fromStdString(padded.substr(0, 262'144)), true, "application/json"},
         "Resposta de atualização ilegível.",
         "exactly 256 KiB"},
        {{200, QByteArray::fromStdString(padded), false, "application/json"},
         "Resposta de atualização ilegível.",
         "far larger, without a length"},
    };
    for (const auto& c : cases) {
        server.respond("/tidvane/latest.json", c.response);
        // From the second case on, this is the message of the previous non-silent check, which the
        // silent check must leave as it is.
        const auto before = updater->statusMessage();
        check(*updater, true);
        EXPECT_EQ(updater->statusMessage(), before) << c.why;
        check(*updater, false);
        EXPECT_EQ(updater->statusMessage(), QString::fromUtf8(c.status)) << c.why;
        // The failed checks never got as far as judging a version, so the offer from the first
        // check still stands.
        EXPECT_EQ(updater->availableUpdate(), offer) << c.why;
        EXPECT_FALSE(updater->isChecking());
        EXPECT_TRUE(updater->lastCheckDate().isValid());
        // A failed check also counts as a check: its date is set and stored.
        EXPECT_EQ(updater->lastCheckDate(), storedCheckDate()) << c.why;
    }
}

TEST_F(SelfUpdaterCheckTest, ABodyJustBelowTheLimitIsDecoded) {
    std::string body = manifestJson("1.4.0", {}).dump();
    // Pads the body to one byte below 256 KiB; a manifest of 300 bytes would get 261,843 spaces.
    // Together with the case of exactly 256 KiB in the test above, this fixes the limit as
    // exclusive.
    body += std::string(262'143 - body.size(), ' ');
    server.respond("/tidvane/latest.json", {200, QByteArray::fromStdString(body), true, "application/json"});
    auto updater = service();
    check(*updater, false);
    EXPECT_EQ(updater->statusMessage(), QString("O Tidvane v1.4.0 está atualizado!"));
}

TEST_F(SelfUpdaterCheckTest, AnUnreachableServerIsAConnectionFailure) {
    auto unreachable = seams();
    // The trust data decides which host the service asks, so pointing it at a closed port is
    // enough to have the connection refused.
    unreachable.trust = UpdateTrust::make("tidvane", signer.publicKeyBase64(),
                                          test::closedLocalHost().toStdString(), test::kUpdateDomainTag);
    SelfUpdaterService updater(unreachable, nullptr);
    QSignalSpy checking(&updater, &SelfUpdaterService::isCheckingChanged);
    check(updater, false);
    EXPECT_EQ(updater.statusMessage(),
              QString("Falha ao conectar com o servidor: o servidor recusou a conexão."));
    // One signal for becoming busy and one for becoming idle again.
    EXPECT_EQ(checking.count(), 2);
    // The date is recorded although no server was reached.
    EXPECT_EQ(updater.lastCheckDate(), storedCheckDate());
    EXPECT_TRUE(updater.lastCheckDate().isValid());
}

TEST_F(SelfUpdaterCheckTest, AServerThatStallsOrDripsEndsTheCheckAsATimeOut) {
    const std::string body = newerManifest().dump();
    // The fifth value of a response is silent and the sixth the drip interval in milliseconds.
    const struct {
        test::CannedResponse response;
        const char* why;
    } cases[] = {
        {{200, {}, true, "application/json", true}, "never answers"},
        // A byte every 100 ms never leaves the transfer idle for long, but
        // the whole body would take most of a minute.
        {{200, QByteArray::fromStdString(body), true, "application/json", false, 100}, "drips"},
    };
    for (const auto& c : cases) {
        server.respond("/tidvane/latest.json", c.response);
        auto limited = seams();
        // The two limits catch different servers. The silent one trips the idle limit of 500 ms,
        // while the dripping one sends a byte every 100 ms and has to be stopped by the total of
        // 1,500 ms.
        limited.manifestIdleMilliseconds = 500;
        limited.manifestTotalMilliseconds = 1'500;
        SelfUpdaterService updater(limited, nullptr);
        QElapsedTimer elapsed;
        elapsed.start();
        check(updater, false);
        // The bound is loose enough for a slow machine, yet far below the time the dripped body
        // would need to arrive in full.
        EXPECT_LT(elapsed.elapsed(), 10'000) << c.why;
        EXPECT_EQ(updater.statusMessage(),
                  QString("Falha ao conectar com o servidor: o servidor não respondeu a tempo."))
            << c.why;
        EXPECT_FALSE(updater.isChecking()) << c.why;
        EXPECT_FALSE(updater.hasAvailableUpdate()) << c.why;
    }
    // Nothing stays busy: the next check goes through.
    serveManifest(newerManifest());
    auto updater = service();
    check(*updater, true);
    EXPECT_TRUE(updater->hasAvailableUpdate());
}

TEST_F(SelfUpdaterCheckTest, AServerWhoseCertificateIsNotTrustedIsRefused) {
    serveManifest(newerManifest());
    // This server makes its own key and certificate, which are not added to the trust anchors.
    test::LocalHttpsServer stranger;  // same address form, certificate nobody trusts
    stranger.respond("/tidvane/latest.json",
                     {200, QByteArray::fromStdString(newerManifest().dump()), true, "application/json"});
    auto strangerSeams = seams();
    // The public key is still that of the fixture's signer and just the host differs, so the
    // refusal comes from the TLS connection and not from a manifest signature.
    strangerSeams.trust = UpdateTrust::make("tidvane", signer.publicKeyBase64(),
                                            stranger.host().toStdString(), test::kUpdateDomainTag);
    SelfUpdaterService updater(strangerSeams, nullptr);
    check(updater, false);
    EXPECT_FALSE(updater.availableUpdate());
    EXPECT_EQ(updater.statusMessage(),
              QString("Falha ao conectar com o servidor: não foi possível estabelecer uma conexão segura "
                      "(certificado inválido ou não confiável)."));
}

TEST_F(SelfUpdaterCheckTest, TheStatesTestsSetSignalOncePerChange) {
    auto updater = service();
    QSignalSpy checking(updater.get(), &SelfUpdaterService::isCheckingChanged);
    QSignalSpy status(updater.get(), &SelfUpdaterService::statusMessageChanged);
    // These setters put the service into a state without a request. Setting the same value twice
    // must signal once.
    updater->setChecking(true);
    updater->setChecking(true);
    updater->setStatusMessage(QStringLiteral("Resposta de atualização ilegível."));
    updater->setStatusMessage(QStringLiteral("Resposta de atualização ilegível."));
    EXPECT_TRUE(updater->isChecking());
    EXPECT_EQ(updater->statusMessageText(), QStringLiteral("Resposta de atualização ilegível."));
    updater->setChecking(false);
    updater->setStatusMessage(std::nullopt);
    // Two signals each: one for entering the state and one for leaving it, with none for the
    // repeated calls.
    EXPECT_EQ(checking.count(), 2);
    EXPECT_EQ(status.count(), 2);
    EXPECT_FALSE(updater->statusMessage());
}

TEST_F(SelfUpdaterCheckTest, OpensTheDownloadsPageOfTheServer) {
    service()->openDownloadsPage();
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], server.url("/tidvane/"));
}

}  // namespace
}  // namespace tidvane
