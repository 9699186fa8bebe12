// Before any Qt header: the read journal's run has a member named like Qt's `emit` keyword.
#include "readcore/read_journal.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/support/app_fixtures.h"
#include "services/updater/local_https_server.h"
#include "platform/system_tools.h"
#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"
#include "support/fake_tool.h"
#include "support/temp_dir.h"
#include "services/support/user_home.h"

namespace tidvane {
namespace {

using test::CannedResponse;
using test::FakeToolBehaviour;
using test::LocalHttpsServer;

// What an entry says, without its random identifier.
struct Entry {
    std::string name;
    std::string bundleIdentifier;
    // Unset for a Homebrew entry, which names a cask and not an installed bundle; the App Store
    // and Sparkle entries carry the path of the app they came from.
    std::optional<std::string> bundleURL;
    std::string currentVersion;
    std::string latestVersion;
    UpdateSource source;
    std::string releaseNotes;
    std::optional<std::string> link;
    std::optional<std::string> caskToken;
    // Compares every field in turn, so a field added here becomes part of each expectation in the
    // file and has to be filled by entriesOf and the expected-entry helpers too.
    bool operator==(const Entry&) const = default;
    // GoogleTest finds this friend by argument-dependent lookup and prints readable entries when a
    // comparison fails. A missing optional shows as "-".
    friend void PrintTo(const Entry& e, std::ostream* out) {
        *out << "{" << e.name << ", " << e.bundleIdentifier << ", " << e.bundleURL.value_or("-") << ", "
             << e.currentVersion << " -> " << e.latestVersion << ", " << rawValue(e.source) << ", \""
             << e.releaseNotes << "\", " << e.link.value_or("-") << ", " << e.caskToken.value_or("-") << "}";
    }
};

// Reduces the service's updates to values a test can write down, keeping their order. Entry has no
// place for the skipped mark, so the mark is checked here instead: use this on a fresh result, not
// after toggleSkipUpdate.
std::vector<Entry> entriesOf(const std::vector<UpdatableApp>& updates) {
    std::vector<Entry> entries;
    for (const auto& u : updates) {
        EXPECT_FALSE(u.isSkipped);
        // Filled by position, so the order must follow Entry's declaration: several neighbours are
        // strings, and swapping two of them would still compile.
        entries.push_back({u.name, u.bundleIdentifier, u.bundleURL, u.currentVersion, u.latestVersion,
                           u.source, u.releaseNotes, u.downloadOrStoreURL, u.caskToken});
    }
    return entries;
}

// The entry expected for one outdated cask. The name is passed as the check should derive it from
// the token; callers pass "?" and "Nova" where brew's output gives no usable installed or latest
// version.
Entry cask(const std::string& token, const std::string& name, const std::string& current,
           const std::string& latest) {
    return {name,
            "homebrew.cask." + token,
            std::nullopt,
            current,
            latest,
            UpdateSource::homebrew,
            "Atualização via Homebrew (`brew upgrade --cask " + token + "`).",
            std::nullopt,
            token};
}

// Builds a feed with a single item. The arguments go into the XML as they stand, so markup inside
// a description must arrive already escaped, as the /notes.xml feed does.
std::string appcast(const std::string& version, const std::string& description = {},
                    const std::string& enclosureURL = "https://downloads.example.com/app.zip") {
    std::string item = "<item><title>Versão</title>";
    // An empty description leaves the element out altogether, which is how /bare.xml makes the
    // check fall back to its own text for the notes.
    if (!description.empty()) item += "<description>" + description + "</description>";
    item += "<enclosure url=\"" + enclosureURL + "\" sparkle:shortVersionString=\"" + version + "\"/></item>";
    return "<?xml version=\"1.0\"?><rss "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Feed</title>" +
           item + "</channel></rss>";
}

// A brew that prints `output` and exits with `exitCode`, after `sleepSeconds`.
FakeToolBehaviour brewPrinting(const std::string& output, int exitCode = 0, double sleepSeconds = 0) {
    FakeToolBehaviour behaviour;
    behaviour.stdoutText = output;
    behaviour.exitCode = exitCode;
    behaviour.sleepSeconds = sleepSeconds;
    return behaviour;
}

// Every source of a check: a fake brew (or none), one local HTTPS server for
// the lookups and the feeds, and short time limits.
class UpdateSourcesTest : public ::testing::Test {
protected:
    // Both places start at a file that does not exist, so a test that sets up no brew gets no cask
    // entries and does not run one installed on the machine.
    UpdateSourcesTest() { tools_.brew = tools_.brewFallback = folder_ / "missing-brew"; }

    // Writes the fake and points one of the two places at it, leaving the other as it was. Each
    // call writes the same file name in folder_, so within one test the latest behaviour is the
    // one that counts.
    void useBrew(const FakeToolBehaviour& behaviour, bool legacyPlace = false) {
        const std::string brew = test::writeFakeTool(folder_.path(), "brew", behaviour);
        (legacyPlace ? tools_.brewFallback : tools_.brew) = brew;
        // Kept so that a test can read the recorded calls afterwards; an empty path means that no
        // fake was set up.
        brewPath_ = brew;
    }
    void useBrewJson(const std::string& json) { useBrew(brewPrinting(json)); }

    // Returns a fresh set each time, so a test can change one limit or address in its own copy
    // without touching the next check.
    DiskScannerService::AppUpdateSources sources() {
        DiskScannerService::AppUpdateSources sources;
        sources.network = &network_;
        // Ends in a slash, and the check adds the lookup to it: the server then sees the path that
        // lookupPath builds.
        sources.appStoreLookupBase = server_.url("/").toStdString();
        sources.brewTimeLimitSeconds = 5;
        sources.idleTimeoutMilliseconds = 2000;
        sources.totalTimeoutMilliseconds = 2000;
        // 65536 bytes, for lookups here and for feeds below. The canned answers stay well under it
        // except /huge.xml, which goes over on purpose.
        sources.maxLookupBytes = 64 * 1024;
        sources.maxFeedBytes = 64 * 1024;
        return sources;
    }

    std::vector<Entry> check(std::vector<InstalledApp> apps) { return check(std::move(apps), sources()); }
    std::vector<Entry> check(std::vector<InstalledApp> apps, DiskScannerService::AppUpdateSources given) {
        // The fake tools are in force only while this object lives. The wait below ends before it
        // goes, so the whole check runs against them.
        platform::ScopedSystemTools scoped(tools_);
        // Blocks until the coroutine ends while the event loop keeps running, which the network
        // replies need. The sources hold a bare pointer to network_, valid because nothing
        // outlasts this wait.
        return entriesOf(QCoro::waitFor(DiskScannerService::checkAppUpdatesOffMain(std::move(apps), given)).updates);
    }

    // Puts the identifier in without escaping it. A test whose identifier holds reserved
    // characters has to pass the escaped form itself.
    static std::string lookupPath(const std::string& identifier) {
        return "/lookup?bundleId=" + identifier + "&country=BR";
    }
    void answerLookup(const std::string& identifier, const std::string& body, int status = 200) {
        server_.respond(QString::fromStdString(lookupPath(identifier)),
                        CannedResponse{status, QByteArray::fromStdString(body), true, "application/json"});
    }
    void answerFeed(const std::string& path, const std::string& body, int status = 200) {
        server_.respond(QString::fromStdString(path),
                        CannedResponse{status, QByteArray::fromStdString(body), true, "application/xml"});
    }
    std::string feedURL(const std::string& path) const {
        return server_.url(QString::fromStdString(path)).toStdString();
    }
    // The paths asked of the server, in order.
    std::vector<std::string> asked() const {
        std::vector<std::string> paths;
        // A request head begins like "GET /feed0 HTTP/1.1", so the second piece is the path with
        // its query. A head without a space would give an empty string here, not a crash.
        for (const auto& head : server_.requests()) paths.push_back(head.split(' ').value(1).toStdString());
        return paths;
    }

    // An app with a receipt and no feed, so that it can only bring an App Store entry.
    static InstalledApp storeApp(const std::string& identifier, const std::string& version) {
        return InstalledApp{.id = platform::Uuid(),
                            .bundleURL = "/Applications/" + identifier + ".app",
                            .name = "App " + identifier,
                            .bundleIdentifier = identifier,
                            .version = version,
                            .hasAppStoreReceipt = true};
    }
    // An app with a feed and no receipt mentioned, so that it is asked about through its feed and
    // takes no place among the lookups.
    static InstalledApp feedApp(const std::string& name, const std::string& version,
                                const std::string& feed) {
        return InstalledApp{.id = platform::Uuid(),
                            .bundleURL = "/Applications/" + name + ".app",
                            .name = name,
                            .bundleIdentifier = "com.example." + name,
                            .version = version,
                            .feedURL = feed};
    }

    test::TempDir folder_;
    platform::SystemTools tools_;
    std::string brewPath_;
    LocalHttpsServer server_;
    // Built from the server's certificate, so it must stay declared after server_; members are
    // made in order of declaration and destroyed in the reverse one, which also ends network_
    // before both.
    test::ScopedTrustedCertificate trusted_{server_.certificate()};
    QNetworkAccessManager network_;
};

// What brew prints, and what the check makes of it. brew already decides
// what is outdated: its casks are neither matched nor compared.
TEST_F(UpdateSourcesTest, HomebrewCasksBecomeEntriesInBrewsOrder) {
    // The first cask has two installed versions, and the expected entry shows 1.80.0, the first in
    // the list.
    const std::string twoCasks =
        R"({"formulae":[],"casks":[)"
        R"({"name":"visual-studio-code","installed_versions":["1.80.0","1.79.0"],"current_version":"1.81.0"},)"
        R"({"name":"firefox","installed_versions":["118.0"],"current_version":"119.0"}]})";
    // The set-up is a function and not a ready fake because all cases share one file: run while
    // the table is built, each would overwrite the one before and every case would see the last.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::vector<Entry> expected;
    };
    const Case cases[] = {
        {"two casks",
         [&] { useBrewJson(twoCasks); },
         {cask("visual-studio-code", "Visual-Studio-Code", "1.80.0", "1.81.0"),
          cask("firefox", "Firefox", "118.0", "119.0")}},
        {"a cask that says nothing",
         [&] { useBrewJson(R"({"casks":[{}]})"); },
         {cask("cask", "Cask", "?", "Nova")}},
        {"values of other types count as missing",
         [&] { useBrewJson(R"({"casks":[{"name":7,"installed_versions":[3],"current_version":false}]})"); },
         {cask("cask", "Cask", "?", "Nova")}},
        {"tokens that are no cask tokens are dropped, the others kept",
         [&] {
             // Only the last token survives. It covers the accepted punctuation (hyphen, at sign,
             // dot, plus, underscore), and its name shows the capitals: a letter is raised after
             // any of these, so beta becomes Beta and the final x becomes X.
             useBrewJson(R"({"casks":[{"name":"--force"},{"name":"Firefox"},{"name":"../../bin/x"},)"
                         R"({"name":"a b"},{"name":""},{"name":"font-fira-code@2.0+beta_1.x"}]})");
         },
         {cask("font-fira-code@2.0+beta_1.x", "Font-Fira-Code@2.0+Beta_1.X", "?", "Nova")}},
        {"a failing exit status is not examined",
         [&] { useBrew(brewPrinting(twoCasks, 1)); },
         {cask("visual-studio-code", "Visual-Studio-Code", "1.80.0", "1.81.0"),
          cask("firefox", "Firefox", "118.0", "119.0")}},
        {"brew where older installations keep it",
         [&] { useBrew(brewPrinting(R"({"casks":[{"name":"iterm2"}]})"), true); },
         {cask("iterm2", "Iterm2", "?", "Nova")}},
        {"no brew at either place", [] {}, {}},
        {"output that is not JSON", [&] { useBrewJson("Error: no casks"); }, {}},
        {"a top level that is no object", [&] { useBrewJson(R"([{"name":"firefox"}])"); }, {}},
        {"no casks", [&] { useBrewJson(R"({"formulae":[]})"); }, {}},
        {"casks that are not all objects",
         [&] { useBrewJson(R"({"casks":[{"name":"firefox"},"vlc"]})"); },
         {}},
        {"brew that does not end in its time", [&] { useBrew(brewPrinting(twoCasks, 0, 30)); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case. Without this, the case with no brew would still find the one
        // the case before it left at the fallback place.
        tools_.brew = tools_.brewFallback = folder_ / "missing-brew";
        brewPath_.clear();
        c.setUp();
        auto given = sources();
        // Far below the 30 seconds the slow fake sleeps, so that case ends by the limit and the
        // table stays quick.
        given.brewTimeLimitSeconds = 0.5;
        // No apps are passed, so neither lookups nor feeds take part and every entry comes from
        // brew.
        EXPECT_EQ(check({}, given), c.expected);
        // Skipped only by the case without a brew. The others, including those that yield no
        // entry, must show that brew was really run, or an empty result would prove nothing.
        if (!brewPath_.empty()) {
            const auto calls = test::readFakeToolCalls(brewPath_);
            ASSERT_FALSE(calls.empty());
            // The last call is the one this case made, whatever earlier cases may have left in the
            // record.
            EXPECT_EQ(calls.back(), (std::vector<std::string>{"outdated", "--cask", "--json=v2"}));
        }
    }
}

TEST_F(UpdateSourcesTest, TheAppStoreIsAskedAboutAppsWithAReceiptAndOffersOnlyNewerVersions) {
    // The second argument is spliced in after the version, inside the same result object, so it
    // must be empty or begin with a comma. notesOf("1.9", "") gives a result holding only the
    // version 1.9.
    const auto notesOf = [](const std::string& version, const std::string& rest) {
        return R"({"resultCount":1,"results":[{"version":")" + version + "\"" + rest + "}]}";
    };
    // 2.10 is offered to an app at 2.9: the parts are compared as numbers, since as text "2.10"
    // would sort before "2.9".
    answerLookup(
        "com.example.newer",
        notesOf("2.10", R"(,"releaseNotes":"Correções.","trackViewUrl":"https://apps.example.com/app/id1")"));
    // The leading v does not make this differ from the installed 2.0, so no entry is expected.
    answerLookup("com.example.same", notesOf("v2.0", ""));
    answerLookup("com.example.older", notesOf("1.9", ""));
    answerLookup("com.example.empty", R"({"resultCount":0,"results":[]})");
    answerLookup("com.example.noversion", R"({"results":[{"releaseNotes":"x"}]})");
    answerLookup("com.example.plain", notesOf("3.0", R"(,"trackViewUrl":"file:///etc/passwd")"));
    answerLookup("com.example.garbled", "<html>erro</html>");
    answerLookup("com.example.error", notesOf("9.0", ""), 500);
    // Registered in escaped form. Put into the query raw, the identifier com.example.a&country=US
    // would end at the ampersand and add a second country to the request.
    answerLookup("com.example.a%26country%3DUS", notesOf("5.0", ""));
    // Has no answer on the server and no place in the expected paths, so a lookup for it would
    // show up in the comparison at the end.
    InstalledApp noReceipt = storeApp("com.example.noreceipt", "1.0");
    noReceipt.hasAppStoreReceipt = false;
    // The expectations below refer to these by index, so insert new apps with care. Nine of the
    // ten carry a receipt, which keeps them under the limit of twelve lookups.
    const std::vector<InstalledApp> apps{
        storeApp("com.example.newer", "2.9"),     storeApp("com.example.same", "2.0"),
        storeApp("com.example.older", "2.0"),     storeApp("com.example.empty", "1.0"),
        storeApp("com.example.noversion", "1.0"), noReceipt,
        storeApp("com.example.garbled", "1.0"),   storeApp("com.example.plain", "1.0"),
        storeApp("com.example.error", "1.0"),     storeApp("com.example.a&country=US", "1.0"),
    };

    const auto entries = check(apps);

    // Takes everything but the latest version, the notes and the link from the app itself: the
    // store's answer must not replace the installed name, identifier or path.
    const auto store = [](const InstalledApp& app, const std::string& latest, const std::string& notes,
                          std::optional<std::string> link) {
        return Entry{app.name,    app.bundleIdentifier,   app.bundleURL, app.version,
                     latest,      UpdateSource::appStore, notes,         std::move(link),
                     std::nullopt};
    };
    EXPECT_EQ(entries, (std::vector<Entry>{
                           store(apps[0], "2.10", "Correções.", "https://apps.example.com/app/id1"),
                           // A store page that is no web address is not offered for opening.
                           store(apps[7], "3.0", "Disponível na App Store.", std::nullopt),
                           // The status is not examined: the answer is the body.
                           store(apps[8], "9.0", "Disponível na App Store.", std::nullopt),
                           // An identifier adds nothing to the query but its own value.
                           store(apps[9], "5.0", "Disponível na App Store.", std::nullopt),
                       }));
    std::vector<std::string> expectedPaths;
    for (const auto& app : apps) {
        if (app.hasAppStoreReceipt) expectedPaths.push_back(lookupPath(app.bundleIdentifier));
    }
    // The last app is the one with reserved characters, and lookupPath does not escape, so its
    // expected path is replaced by the escaped one.
    expectedPaths.back() = lookupPath("com.example.a%26country%3DUS");
    // Compares the order as well as the paths: the lookups follow the order of the apps, and a
    // failed one is not asked again.
    EXPECT_EQ(asked(), expectedPaths);
}

TEST_F(UpdateSourcesTest, AtMostTwelveLookupsAndFifteenFeedsAreAsked) {
    std::vector<InstalledApp> apps;
    // One more than the limit, as with the 16 feeds below, so that store12 and Feed15 are the ones
    // left out.
    for (int i = 0; i < 13; ++i) apps.push_back(storeApp("com.example.store" + std::to_string(i), "1.0"));
    for (int i = 0; i < 16; ++i)
        apps.push_back(feedApp("Feed" + std::to_string(i), "1.0", feedURL("/feed" + std::to_string(i))));

    // Only the requests matter here, so the entries are dropped.
    check(apps);

    // 27 requests for 29 apps, with every lookup before the first feed.
    std::vector<std::string> expected;
    for (int i = 0; i < 12; ++i) expected.push_back(lookupPath("com.example.store" + std::to_string(i)));
    for (int i = 0; i < 15; ++i) expected.push_back("/feed" + std::to_string(i));
    EXPECT_EQ(asked(), expected);
}

TEST_F(UpdateSourcesTest, FeedsAreFetchedOverTheWebOnlyAndOfferOnlyNewerVersions) {
    // A second server without TLS: a feed over plain http is accepted too. Its request is recorded
    // there and so is absent from the paths checked at the end.
    LocalHttpsServer plain(LocalHttpsServer::Transport::plain);
    plain.respond("/plain.xml", CannedResponse{200, QByteArray::fromStdString(appcast("4.0", "Nova versão")),
                                               true, "application/xml"});
    test::TempDir files;
    // A valid feed with a newer version, so that a check reading file addresses would list it and
    // fail the comparison; an empty result could not come from a bad feed.
    const std::string localFeed = files.writeFile("feed.xml", appcast("9.0", "Local"));

    // Once the XML is decoded the description is HTML, and the entry is expected to hold its text
    // alone, "Corrige falhas".
    answerFeed("/notes.xml", appcast("2.10", "&lt;p&gt;Corrige &lt;b&gt;falhas&lt;/b&gt;&lt;/p&gt;"));
    answerFeed("/bare.xml", appcast("1.5"));
    answerFeed("/older.xml", appcast("0.9", "Antiga"));
    answerFeed("/error.xml", "<html><body>404</body></html>", 404);
    // The bad download address costs the entry its link only; the version is still offered.
    answerFeed("/odd-link.xml", appcast("3.0", "Link", "javascript:alert(1)"));
    // 102400 characters against a limit of 65536 bytes. Version 8.0 would be newer, so the size
    // alone keeps this app out of the result.
    answerFeed("/huge.xml", appcast("8.0", std::string(100 * 1024, 'x')));
    CannedResponse silent;
    silent.silent = true;
    server_.respond("/silent.xml", silent);
    // Asked last, after the failing feeds, to show that the check goes on past them.
    answerFeed("/after.xml", appcast("1.1", "Depois"));

    const std::vector<InstalledApp> apps{
        feedApp("Notes", "2.9", feedURL("/notes.xml")),
        feedApp("Bare", "1.0", feedURL("/bare.xml")),
        feedApp("Older", "1.0", feedURL("/older.xml")),
        feedApp("Error", "1.0", feedURL("/error.xml")),
        feedApp("OddLink", "1.0", feedURL("/odd-link.xml")),
        feedApp("Huge", "1.0", feedURL("/huge.xml")),
        feedApp("Plain", "1.0", plain.url("/plain.xml").toStdString()),
        feedApp("Local", "1.0", "file://" + localFeed),
        feedApp("Transfer", "1.0", "ftp://127.0.0.1/feed.xml"),
        feedApp("Silent", "1.0", feedURL("/silent.xml")),
        feedApp("After", "1.0", feedURL("/after.xml")),
    };
    auto given = sources();
    // Shortens the wait for the silent feed from the 2 seconds that sources() allows.
    given.totalTimeoutMilliseconds = 500;

    const auto entries = check(apps, given);

    const auto sparkle = [](const InstalledApp& app, const std::string& latest, const std::string& notes,
                            std::optional<std::string> link) {
        return Entry{app.name,    app.bundleIdentifier,  app.bundleURL, app.version,
                     latest,      UpdateSource::sparkle, notes,         std::move(link),
                     std::nullopt};
    };
    const std::string download = "https://downloads.example.com/app.zip";
    EXPECT_EQ(entries,
              (std::vector<Entry>{
                  sparkle(apps[0], "2.10", "Corrige falhas", download),
                  sparkle(apps[1], "1.5", "Nova versão publicada no feed Sparkle (127.0.0.1).", download),
                  sparkle(apps[4], "3.0", "Link", std::nullopt),
                  sparkle(apps[6], "4.0", "Nova versão", download),
                  sparkle(apps[10], "1.1", "Depois", download),
              }));
    // Local and Transfer leave no trace because their addresses are not web ones. The oversized
    // and the silent feed do appear: they were asked and gave no entry.
    EXPECT_EQ(asked(), (std::vector<std::string>{"/notes.xml", "/bare.xml", "/older.xml", "/error.xml",
                                                 "/odd-link.xml", "/huge.xml", "/silent.xml", "/after.xml"}));
}

// Each source failing on its own takes only its own entries with it.
TEST_F(UpdateSourcesTest, EachSourceFailingAloneDropsOnlyItsOwnEntries) {
    // Ends in a slash so that it serves both as the lookup base and as the start of a feed
    // address.
    const std::string unreachable = "https://" + test::closedLocalHost().toStdString() + "/";
    enum class Failing { homebrew, appStore, feed };
    const Failing cases[] = {Failing::homebrew, Failing::appStore, Failing::feed};
    // Each round writes the fake brew and the server's answers again, so the only difference
    // between rounds is the source that fails.
    for (const Failing failing : cases) {
        SCOPED_TRACE(static_cast<int>(failing));
        useBrewJson(failing == Failing::homebrew
                        ? "not json"
                        : R"({"casks":[{"name":"editor","current_version":"3.0"}]})");
        answerLookup("com.example.store", R"({"results":[{"version":"2.0"}]})");
        answerFeed("/editor.xml", appcast("3.0", "Nova"));
        // Taken before the local vector named sources is declared, which hides the fixture's
        // method for the rest of the loop body.
        auto given = sources();
        if (failing == Failing::appStore) given.appStoreLookupBase = unreachable;
        const std::string feed =
            failing == Failing::feed ? unreachable + "editor.xml" : feedURL("/editor.xml");
        const std::vector<InstalledApp> apps{storeApp("com.example.store", "1.0"),
                                             feedApp("Editor", "1.0", feed)};

        std::vector<UpdateSource> sources;
        for (const auto& entry : check(apps, given)) sources.push_back(entry.source);

        // The order is part of the expectation: Homebrew first, then the App Store, then the
        // feeds.
        std::vector<UpdateSource> expected;
        if (failing != Failing::homebrew) expected.push_back(UpdateSource::homebrew);
        if (failing != Failing::appStore) expected.push_back(UpdateSource::appStore);
        if (failing != Failing::feed) expected.push_back(UpdateSource::sparkle);
        EXPECT_EQ(sources, expected);
    }
}

// The section end to end: the app scan runs first when no app is known, an
// app found by two sources is listed twice, a second check waits for none
// and changes nothing, and skipping lives in memory only.
TEST(AppUpdateCheck, TheCheckScansAppsFirstPublishesEveryEntryAndRefusesASecondCheck) {
    test::UserHome home;
    test::TempDir folder;
    LocalHttpsServer server;
    test::ScopedTrustedCertificate trusted(server.certificate());
    QNetworkAccessManager network;
    server.respond("/editor.xml", CannedResponse{200, QByteArray::fromStdString(appcast("2.0", "Nova")), true,
                                                 "application/xml"});
    // The bundle has a feed address but no store receipt, so the check should send one feed
    // request and no lookup.
    const std::string editor =
        test::writeBundle(folder, "Applications/Editor.app",
                          test::xmlInfoPlist({{"CFBundleIdentifier", "com.example.editor"},
                                              {"CFBundleShortVersionString", "1.0"},
                                              {"SUFeedURL", server.url("/editor.xml").toStdString()}}));
    // Belongs to an identifier with no installed bundle, so the app scan that the check starts
    // should report it as the single leftover group.
    home.allocatedFile("Library/Caches/com.example.gone/data", 300 * 1024);
    platform::SystemTools tools;
    tools.brew = test::writeFakeTool(folder.path(), "brew", brewPrinting(R"({"casks":[{"name":"editor"}]})"));
    tools.brewFallback = folder / "missing";
    platform::ScopedSystemTools scopedTools(tools);

    // Made after the UserHome because it reads the home folder when constructed; the other way
    // round, the scan would walk the caller's own Library.
    test::ServiceFixture fixture;
    // Replaces the folders to scan, so that applications installed on the machine cannot change
    // the counts. The context has to be complete before makeService takes it.
    fixture.context.applicationFolders = {folder / "Applications"};
    fixture.context.network = &network;
    fixture.context.appStoreLookupBase = server.url("/").toStdString();
    auto service = fixture.makeService();
    QSignalSpy flag(service.get(), &DiskScannerService::isScanningUpdatesChanged);
    QSignalSpy apps(service.get(), &DiskScannerService::installedAppsChanged);

    // Keeps the first check from ending before the second is asked for. It is declared after the
    // service so that a test leaving early releases the work before the service waits for it.
    auto hold = fixture.held.hold();
    auto first = service->scanForAppUpdates();
    EXPECT_TRUE(service->isScanningUpdates());
    // Must return while the work is still held. If it waited for the running check, the test would
    // hang here, since the release comes only afterwards.
    QCoro::waitFor(service->scanForAppUpdates());  // refused at once
    EXPECT_TRUE(service->isScanningUpdates());
    hold.release();
    QCoro::waitFor(first);

    EXPECT_FALSE(service->isScanningUpdates());
    // One change when the check starts and one when it ends; the refused call adds none.
    EXPECT_EQ(flag.count(), 2);
    EXPECT_EQ(apps.count(), 1);
    EXPECT_FALSE(service->isScanningApps());
    ASSERT_EQ(service->installedApps().size(), 1U);
    EXPECT_EQ(service->installedApps()[0].bundleURL, editor);
    // Leftovers are filled in as well, so the check ran the full app scan and not just a listing
    // of bundles.
    ASSERT_EQ(service->leftoverGroups().size(), 1U);
    // The same app appears twice, first as a cask without a bundle path and then through its feed.
    // The two are not merged.
    EXPECT_EQ(
        entriesOf(service->updatableApps()),
        (std::vector<Entry>{cask("editor", "Editor", "?", "Nova"),
                            Entry{"Editor", "com.example.editor", editor, "1.0", "2.0", UpdateSource::sparkle,
                                  "Nova", "https://downloads.example.com/app.zip", std::nullopt}}));
    // One brew run and, below, one request in all: the refused check reached neither source.
    EXPECT_EQ(test::readFakeToolCalls(tools.brew).size(), 1U);
    EXPECT_EQ(server.requests().size(), 1);

    // Skipping: an unknown identifier changes nothing, twice restores.
    const auto listed = service->updatableApps();
    // Created after the first check so that it counts only what the toggles publish.
    QSignalSpy updates(service.get(), &DiskScannerService::updatableAppsChanged);
    service->toggleSkipUpdate(platform::Uuid());
    EXPECT_EQ(updates.count(), 0);
    // Skipping goes by the entry's identifier: the Sparkle entry is marked while the cask for the
    // same app stays as it was.
    service->toggleSkipUpdate(listed[1].id);
    EXPECT_FALSE(service->updatableApps()[0].isSkipped);
    EXPECT_TRUE(service->updatableApps()[1].isSkipped);
    service->toggleSkipUpdate(listed[1].id);
    EXPECT_EQ(service->updatableApps(), listed);

    // The next check works on the known apps and starts every entry unskipped.
    service->toggleSkipUpdate(listed[0].id);
    // Runs without waiting at the seam, since the hold was released above. The cask entry is
    // skipped at this point, which makes the loop below meaningful.
    QCoro::waitFor(service->scanForAppUpdates());
    // Still the one change from the first check: with apps already known, no new scan is made.
    EXPECT_EQ(apps.count(), 1);
    EXPECT_EQ(service->updatableApps().size(), 2U);
    for (const auto& update : service->updatableApps()) EXPECT_FALSE(update.isSkipped);
}

}  // namespace
}  // namespace tidvane
