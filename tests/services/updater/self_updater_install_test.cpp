/*
 * Runs the updater's download and install path against a local server and a real folder tree. The
 * usual route is offer(), which publishes a signed package and lets the service find it, then
 * install(), then checks on the status text, opened pages, leftover work folders and recorded
 * calls of a fake setsid. A test that needs a bad download calls servePackage() after offer(),
 * because offer() puts the good bytes at the same address. Several tests loop over cases with one
 * fixture, so they reset what the round before left in it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <filesystem>

#include "platform/paths.h"
#include "platform/system_tools.h"
#include "services/updater/self_updater_test_support.h"
#include "support/archive_builder.h"
#include "support/fake_tool.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "update/install_script.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;

// Default for both offer() and servePackage(). The name is part of the signed asset and of the
// served path, so a replacement response reaches the download only when both use the same one.
constexpr const char* kTarName = "tidvane-1.12.0-linux-x86_64.tar.gz";

using test::readFile;

// Member order matters here: the paths derive from dir, and the fake setsid must be written before
// tools puts its path in the table. Destruction runs in reverse, so the tool override ends before
// dir does.
class SelfUpdaterInstallTest : public ::testing::Test, public test::SelfUpdaterFixture {
protected:
    test::TempDir dir;
    // Given to the service as its temporary root, which is why workFolders() looks here for what
    // an update left.
    std::string privateRoot = dir / "private";
    std::string installed = dir / "opt/tidvane";
    std::string setsid = test::writeFakeTool(dir.path(), "setsid");
    // Replaces setsid alone and leaves the other entries at their defaults. With the fake in place
    // a finished install records its restart command and the test process is not started again.
    platform::ScopedSystemTools tools{[this] {
        platform::SystemTools table;
        table.setsid = setsid;
        return table;
    }()};
    bool quitRequested = false;

    // Written to disk and hashed into the list from this one constant, so file and list agree. The
    // version equals the default that seams() reports as the running app.
    static constexpr const char* kOldInfo = R"({"identifier": "com.tidvane.Tidvane", "version": "1.4.0"})";

    // Puts a complete 1.4.0 install outside the home folder, so a test that wants a prefix inside
    // the home has to set one up itself.
    void SetUp() override {
        platform::preparePrivateFolder(privateRoot);
        installOldVersion(installed);
        dir.makeDir("home/user");
    }

    // The files `cmake --install` puts into a prefix, with their list.
    static void installOldVersion(const std::string& prefix) {
        // The list below is built from the same literals as the files. An untouched install
        // therefore matches its list, and changing one byte of bin/tidvane is enough to have the
        // update refused.
        test::writeFile(makeParents(prefix + "/bin/tidvane"), "#!/bin/sh\n", 0755);
        test::writeFile(makeParents(prefix + "/share/tidvane/bundle-info.json"), kOldInfo);
        test::writeFile(prefix + "/share/tidvane/installed-files",
                        test::installedFileLine("bin/tidvane", "#!/bin/sh\n") +
                            test::installedFileLine("share/tidvane/bundle-info.json", kOldInfo));
    }
    // Hands the path back so the call can wrap the first argument of writeFile(). Folders that
    // already exist are not an error, so files may share a parent.
    static std::string makeParents(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        return path;
    }

    // The executable path decides which prefix gets updated: an empty argument means the install
    // made in SetUp(). The quit callback captures the fixture, so the returned service must not
    // outlive the test body.
    std::unique_ptr<SelfUpdaterService> service(const std::string& executable = {}) {
        SelfUpdaterService::Seams s = seams();
        s.executablePath = executable.empty() ? installed + "/bin/tidvane" : executable;
        s.homeFolder = dir / "home/user";
        s.temporaryRoot = privateRoot;
        // Only notes the request, so the test process lives on to check what was installed.
        s.quit = [this] { quitRequested = true; };
        return std::make_unique<SelfUpdaterService>(s, nullptr);
    }

    // Reuses one file for every package. That works because the bytes are read back at once and
    // the next call may overwrite it.
    std::string packageBytes(const ArchiveBuilder& builder) {
        return readFile(builder.write(dir / "package-source"));
    }

    // Publishes `bytes` as the signed package of 1.12.0 and lets the service find it.
    void offer(SelfUpdaterService& updater, const std::string& bytes, const std::string& name = kTarName) {
        // Size, SHA-256 and signature are fixed from `bytes` here. Whatever servePackage() serves
        // later is still measured against them, which is how the failure tests create a mismatch.
        const auto asset = signedAsset(name, bytes, "1.12.0");
        serveManifest(manifestJson("1.12.0", {asset}));
        servePackage({200, QByteArray::fromStdString(bytes)}, name);
        QCoro::waitFor(updater.checkForUpdates(true));
        // A fatal assertion in a helper leaves only the helper: the calling test is marked as
        // failed but carries on with its next line.
        ASSERT_TRUE(updater.availableUpdate());
    }
    // The path must equal the one signedAsset() puts in the asset's address, version folder
    // included. Calling this again for the same name changes what the next download receives.
    void servePackage(test::CannedResponse response, const std::string& name = kTarName) {
        server.respond(QString::fromStdString("/tidvane/1.12.0/" + name), std::move(response));
    }
    // Blocks until the coroutine has finished while Qt events keep running, so status and flags
    // can be checked on the next line. The quit request may still come later.
    static void install(SelfUpdaterService& updater) { QCoro::waitFor(updater.downloadAndInstallUpdate()); }

    std::vector<std::string> workFolders() const {
        std::vector<std::string> folders;
        // directory_iterator throws on a missing folder, so a root that is gone counts as holding
        // no work folders.
        if (!fs::exists(privateRoot)) return folders;
        for (const auto& entry : fs::directory_iterator(privateRoot)) {
            if (entry.path().filename().string().starts_with("Tidvane-update-"))
                folders.push_back(entry.path());
        }
        return folders;
    }
    // Looks at calls recorded since the fake tool was last written. Tests that expect no start can
    // therefore loop without resetting it, but a test that expects one must rewrite the tool
    // between rounds.
    bool scriptStarted() const { return !test::readFakeToolCalls(setsid).empty(); }
};

// No check for updates has run, so there is no offer to install and the call ends with a message
// of its own.
TEST_F(SelfUpdaterInstallTest, WithoutAVerifiedOfferNothingIsDownloaded) {
    auto updater = service();
    // Counting signals also catches a flag that went on and off again during the call, which
    // reading isDownloading() afterwards would miss.
    QSignalSpy downloading(updater.get(), &SelfUpdaterService::isDownloadingChanged);
    install(*updater);
    EXPECT_EQ(updater->statusMessage(), QString("Pacote de atualização não encontrado."));
    EXPECT_EQ(downloading.count(), 0);
    EXPECT_TRUE(opened.empty());
}

TEST_F(SelfUpdaterInstallTest, InstallsAVerifiedBundleThroughTheScriptAndQuits) {
    // The zip round updates the install that the tar round left. It passes the check against the
    // installed list only if the first update also put a list in place that matches the new files.
    for (const auto format : {ArchiveBuilder::Format::tarGz, ArchiveBuilder::Format::zip}) {
        const std::string name = format == ArchiveBuilder::Format::tarGz ? kTarName : "tidvane-1.12.0.zip";
        auto updater = service();
        // The bundle says " v1.12.0" while the offer says 1.12.0. The leading blank and the v are
        // tolerated, whereas a bundle saying 1.12 is refused in
        // ABundleThatFailsItsChecksIsNotInstalled.
        offer(*updater, packageBytes(ArchiveBuilder::bundle(format, "com.tidvane.Tidvane", " v1.12.0")),
              name);
        // Without this the second round would see the first round's request and pass the wait
        // below at once.
        quitRequested = false;
        QSignalSpy progress(updater.get(), &SelfUpdaterService::downloadProgressChanged);
        install(*updater);

        EXPECT_EQ(updater->statusMessage(), QString("Atualização concluída! Reiniciando...")) << name;
        EXPECT_TRUE(updater->isInstalling());
        EXPECT_FALSE(updater->isDownloading());
        EXPECT_EQ(updater->downloadProgress(), 1.0);
        EXPECT_GE(progress.count(), 1);
        EXPECT_TRUE(opened.empty());
        // The quit may be requested after install() has returned, so this waits for it, up to five
        // seconds.
        EXPECT_TRUE(tidvane::test::waitFor([&] { return quitRequested; }, 5000));

        const auto folders = workFolders();
        // Holds in both rounds only because the work folder is removed at the end of the loop.
        ASSERT_EQ(folders.size(), 1u);
        const std::string work = folders[0];
        struct stat status {};
        ASSERT_EQ(::stat(work.c_str(), &status), 0);
        // The mask drops the file type bits, leaving the permissions: the folder is open to its
        // owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::exists(work + "/" + name)) << "the package keeps its signed name";
        EXPECT_EQ(readFile(work + "/relaunch.sh"), std::string(kInstallScript));
        EXPECT_EQ(readFile(work + "/bundle/bin/tidvane"), "#!/bin/sh\nexit 0\n");

        const auto calls = test::readFakeToolCalls(setsid);
        ASSERT_EQ(calls.size(), 1u);
        // The new version is in place before the app quits; the script only starts it again.
        EXPECT_EQ(readFile(installed + "/bin/tidvane"), "#!/bin/sh\nexit 0\n");
        // setsid -f forks into a new session, so the script can outlive the app that started it.
        // The process is named by its id and its start time together, since an id alone can be
        // reused once the app has gone. Both belong to the test process, because the service runs
        // inside it.
        const std::vector<std::string> expected{"-f",
                                                "--",
                                                "/bin/bash",
                                                work + "/relaunch.sh",
                                                "restart",
                                                std::to_string(::getpid()),
                                                *processStartTime(static_cast<int>(::getpid())),
                                                "60",
                                                installed,
                                                work};
        EXPECT_EQ(calls[0], expected);
        fs::remove_all(work);
        test::writeFakeTool(dir.path(), "setsid");  // forgets the recorded call
    }
}

// Two outcomes are told apart. An error status or too much data opens the downloads page, while a
// complete response whose size or SHA-256 is wrong reports the mismatch and opens nothing. Neither
// leaves a work folder.
TEST_F(SelfUpdaterInstallTest, DownloadFailuresOpenTheDownloadsPageAndLeaveNothingBehind) {
    const std::string bytes =
        packageBytes(ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane", "1.12.0"));
    // Eight bytes over the signed size, enough to trip the limit with or without an announced
    // length.
    const QByteArray longer = QByteArray::fromStdString(bytes + "trailing");
    const std::string name = kTarName;
    // The third value of a response says whether it announces its length. That separates an excess
    // seen in the header from one noticed only while the data arrives, and the two have different
    // messages.
    const struct {
        test::CannedResponse response;
        std::string status;
        bool pageOpened;
        const char* why;
    } cases[] = {
        {{404, "not here", true, "text/plain"},
         "O servidor de atualizações respondeu com o status 404.",
         true,
         "404"},
        {{500, QByteArray::fromStdString(bytes), true},
         "O servidor de atualizações respondeu com o status 500.",
         true,
         "error status with the package's own bytes"},
        {{200, longer, true},
         "O servidor anunciou mais dados que o tamanho assinado de " + name +
             "; o download foi interrompido.",
         true,
         "longer body with its length"},
        {{200, longer, false},
         "O servidor enviou mais dados que o tamanho assinado de " + name + "; o download foi interrompido.",
         true,
         "longer body without a length"},
        {{200, QByteArray::fromStdString(bytes.substr(0, bytes.size() - 1)), true},
         "O tamanho de " + name + " não confere com o assinado; o arquivo foi apagado.",
         false,
         "short body"},
        {{200, QByteArray::fromStdString(std::string(bytes.size(), 'x')), true},
         "O SHA-256 de " + name + " não confere com o assinado; o arquivo foi apagado.",
         false,
         "other content"},
    };
    for (const auto& c : cases) {
        auto updater = service();
        offer(*updater, bytes);
        opened.clear();
        // Has to follow offer(), which has just served the good bytes here. The signed size and
        // hash stay those of the good package.
        servePackage(c.response);
        install(*updater);
        EXPECT_EQ(updater->statusMessage(), QString::fromStdString("Erro ao atualizar: " + c.status))
            << c.why;
        EXPECT_FALSE(updater->isDownloading()) << c.why;
        EXPECT_FALSE(updater->isInstalling()) << c.why;
        // The expected list is exact, so opening the page twice would fail as well.
        EXPECT_EQ(opened, c.pageOpened ? std::vector<QUrl>{server.url("/tidvane/")} : std::vector<QUrl>{})
            << c.why;
        EXPECT_TRUE(workFolders().empty()) << c.why;
        EXPECT_FALSE(scriptStarted()) << c.why;
    }
}

TEST_F(SelfUpdaterInstallTest, AnUpdateInAHomePrefixReplacesOnlyTheAppsOwnFiles) {
    // Installed with `cmake --install --prefix ~/.local`, among everything else kept there.
    const std::string local = dir / "home/user/.local";
    installOldVersion(local);
    // Some of these share a folder with the app's files, such as bin/other-tool beside
    // bin/tidvane, so an update that swapped whole folders would lose them.
    const std::vector<std::pair<std::string, std::string>> others{
        {"share/keyrings/login.keyring", "chaves"},
        {"share/Trash/files/relatorio.odt", "documento"},
        {"lib/python3.11/site-packages/pkg/__init__.py", "import os"},
        {"bin/other-tool", "#!/bin/sh\n"},
        {"state/history", "x"},
    };
    for (const auto& [path, content] : others) test::writeFile(makeParents(local + "/" + path), content);

    // The prefix is taken from this path, so the update goes to ~/.local and not to the default
    // install.
    auto updater = service(local + "/bin/tidvane");
    offer(*updater, packageBytes(ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane",
                                                        "1.12.0")));
    install(*updater);
    EXPECT_EQ(updater->statusMessage(), QString("Atualização concluída! Reiniciando..."));
    EXPECT_TRUE(scriptStarted());
    for (const auto& [path, content] : others) EXPECT_EQ(readFile(local + "/" + path), content) << path;
    EXPECT_EQ(readFile(local + "/bin/tidvane"), "#!/bin/sh\nexit 0\n");
    // The old install had no such file, so this shows that files new in the package are added and
    // not just listed ones replaced.
    EXPECT_EQ(readFile(local + "/libexec/tidvane/TidvaneReadWorker"), "#!/bin/sh\nexit 0\n");
    // Walks the whole prefix, since a leftover with either suffix would lie beside the file it
    // belongs to.
    for (const auto& entry : fs::recursive_directory_iterator(local)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".tidvane-new") || name.ends_with(".tidvane-old")) << entry.path();
    }
}

TEST_F(SelfUpdaterInstallTest, APrefixThatIsNotOursAsListedIsRefusedBeforeTheDownload) {
    // prepare() damages the install and status is the text expected after "Erro ao atualizar: ".
    const struct {
        std::function<void()> prepare;
        std::string status;
        const char* why;
    } cases[] = {
        {[this] { fs::remove(installed + "/share/tidvane/installed-files"); },
         "A pasta " + installed + " não tem a lista dos arquivos que o Tidvane instalou; nada foi alterado.",
         "no list of installed files"},
        {[this] { test::writeFile(installed + "/bin/tidvane", "#!/bin/sh\n# edited\n", 0755); },
         "O arquivo " + installed + "/bin/tidvane não é o que o Tidvane instalou; nada foi alterado.",
         "a file of ours that differs from the list"},
    };
    const std::string bytes =
        packageBytes(ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane", "1.12.0"));
    for (const auto& c : cases) {
        // The cases damage the install in different ways, so it is rebuilt to keep one from hiding
        // the other.
        fs::remove_all(installed);
        installOldVersion(installed);
        auto updater = service();
        offer(*updater, bytes);
        // Runs after the offer was accepted, so the prefix has to be examined when the install
        // starts and not just when updates are checked.
        c.prepare();
        opened.clear();
        // Taken after the manifest was fetched. If that made the count n, a download would make it
        // n + 1 and the comparison below would fail.
        const auto requestsBefore = server.requests().size();
        install(*updater);
        EXPECT_EQ(updater->statusMessage(), QString::fromStdString("Erro ao atualizar: " + c.status))
            << c.why;
        EXPECT_EQ(server.requests().size(), requestsBefore) << c.why << ": nothing is downloaded";
        EXPECT_FALSE(updater->isDownloading()) << c.why;
        EXPECT_FALSE(updater->isInstalling()) << c.why;
        EXPECT_EQ(opened, std::vector<QUrl>{server.url("/tidvane/")}) << c.why;
        EXPECT_TRUE(workFolders().empty()) << c.why;
        EXPECT_FALSE(scriptStarted()) << c.why;
    }
}

TEST_F(SelfUpdaterInstallTest, APackageFileOverAnotherProgramsFileIsRefused) {
    // Written after SetUp() made the list, so the file lies inside the prefix without being listed
    // as the app's.
    test::writeFile(installed + "/bin/other-tool", "not ours");
    // Built by hand because bundle() has no member that collides. fileList() comes last, so the
    // package claims other-tool as its own, and even then the file on disk wins.
    ArchiveBuilder package(ArchiveBuilder::Format::tarGz);
    package.file("bin/tidvane", "#!/bin/sh\nexit 0\n", 0755)
        .file("bin/other-tool", "ours?", 0755)
        .file("share/tidvane/bundle-info.json",
              R"({"identifier": "com.tidvane.Tidvane", "version": "1.12.0"})")
        .fileList();
    auto updater = service();
    offer(*updater, packageBytes(package));
    opened.clear();
    install(*updater);
    EXPECT_EQ(updater->statusMessage(),
              QString::fromStdString("Erro ao atualizar: O arquivo " + installed +
                                     "/bin/other-tool já existe e não é do Tidvane; nada foi instalado."));
    EXPECT_EQ(readFile(installed + "/bin/other-tool"), "not ours");
    // The packaged program has an extra `exit 0` line. Finding the old text shows that the refusal
    // also left the app's own files as they were.
    EXPECT_EQ(readFile(installed + "/bin/tidvane"), "#!/bin/sh\n");
    EXPECT_EQ(opened, std::vector<QUrl>{server.url("/tidvane/")});
    EXPECT_FALSE(scriptStarted());
    EXPECT_FALSE(quitRequested);
}

TEST_F(SelfUpdaterInstallTest, ADownloadThatStallsOrDripsIsStoppedAndSaysSo) {
    const std::string bytes =
        packageBytes(ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane", "1.12.0"));
    // The first case sends nothing, so the idle limit ends it after one second. The second keeps
    // sending often enough to satisfy that limit, and only the limit on the total time stops it.
    const struct {
        test::CannedResponse response;
        std::string status;
        const char* why;
    } cases[] = {
        {{200, {}, true, "application/octet-stream", true},
         "O servidor ficou 1 segundo sem enviar dados; o download foi interrompido.",
         "never answers"},
        {{200, QByteArray::fromStdString(bytes), true, "application/octet-stream", false, 100},
         "O download do pacote passou do limite de 2 segundos e foi interrompido.",
         "drips"},
    };
    for (const auto& c : cases) {
        // Set up here and not through service(), because the two limits must be in the seams
        // before the service is built.
        SelfUpdaterService::Seams s = seams();
        s.executablePath = installed + "/bin/tidvane";
        s.homeFolder = dir / "home/user";
        s.temporaryRoot = privateRoot;
        s.quit = [this] { quitRequested = true; };
        // The messages state these limits in whole seconds, 1'000 as 1 and 2'000 as 2, so a change
        // here must be made in the expected texts too.
        s.downloadIdleMilliseconds = 1'000;
        s.downloadTotalMilliseconds = 2'000;
        SelfUpdaterService updater(s, nullptr);
        offer(updater, bytes);
        opened.clear();
        servePackage(c.response);
        QElapsedTimer elapsed;
        elapsed.start();
        install(updater);
        // Far above both limits, to leave room for a slow machine while still failing if the
        // shortened limits were ignored.
        EXPECT_LT(elapsed.elapsed(), 10'000) << c.why;
        EXPECT_EQ(updater.statusMessage(), QString::fromStdString("Erro ao atualizar: " + c.status)) << c.why;
        EXPECT_FALSE(updater.isDownloading()) << c.why;
        EXPECT_EQ(opened, std::vector<QUrl>{server.url("/tidvane/")}) << c.why;
        EXPECT_TRUE(workFolders().empty()) << c.why;
        EXPECT_FALSE(scriptStarted()) << c.why;
    }
}

TEST_F(SelfUpdaterInstallTest, WithoutALengthProgressStaysHalfway) {
    // A package without the program ends the run after the download, so the progress read below is
    // what the download left and not the 1.0 of a finished install.
    const std::string bytes =
        packageBytes(ArchiveBuilder(ArchiveBuilder::Format::tarGz).file("README", "sem app"));
    auto updater = service();
    offer(*updater, bytes);
    // Same bytes as signed, so size and hash still match and the unannounced length is the one
    // difference.
    servePackage({200, QByteArray::fromStdString(bytes), false});
    install(*updater);
    EXPECT_EQ(updater->downloadProgress(), 0.5);
}

TEST_F(SelfUpdaterInstallTest, APackageWithoutTheAppIsNeverReportedAsInstalled) {
    // Both packages are correctly signed, so it is their content that stops them. In the second
    // the program exists, but one folder too deep to be a prefix. file() returns a reference to a
    // temporary builder, so the member must be a copy.
    const struct {
        ArchiveBuilder package;
        const char* why;
    } cases[] = {
        {ArchiveBuilder(ArchiveBuilder::Format::tarGz).file("README", "sem app"), "no program at all"},
        {ArchiveBuilder(ArchiveBuilder::Format::tarGz)
             .file("tidvane-1.12.0/bin/tidvane", "#!/bin/sh\n", 0755),
         "the prefix inside a subfolder"},
    };
    for (const auto& c : cases) {
        auto updater = service();
        offer(*updater, packageBytes(c.package));
        opened.clear();
        install(*updater);
        EXPECT_EQ(updater->statusMessage(), QString("O pacote baixado não trouxe o Tidvane; nada foi "
                                                    "instalado. A página de downloads foi aberta."))
            << c.why;
        EXPECT_FALSE(updater->isInstalling());
        EXPECT_EQ(opened, std::vector<QUrl>{server.url("/tidvane/")}) << c.why;
        EXPECT_FALSE(scriptStarted());
        EXPECT_FALSE(quitRequested);
    }
}

TEST_F(SelfUpdaterInstallTest, ABundleThatFailsItsChecksIsNotInstalled) {
    // These packages pass the signature, size and hash checks and fail on what they contain. The
    // link is refused for pointing outside the package, although the rest of that bundle is the
    // one other tests install.
    const struct {
        ArchiveBuilder package;
        std::string status;
        const char* why;
    } cases[] = {
        {ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.other.App", "1.12.0"),
         "O pacote baixado não é o Tidvane esperado (identificador diferente); nada foi instalado.",
         "identifier"},
        {ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane", "1.12"),
         "O pacote baixado não é o Tidvane esperado (versão 1.12); nada foi instalado.", "version"},
        {ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane", "1.12.0")
             .symlink("lib", "/usr/lib"),
         "O pacote contém um item recusado (lib: link para fora do pacote); nada foi instalado.",
         "hostile member"},
    };
    for (const auto& c : cases) {
        auto updater = service();
        offer(*updater, packageBytes(c.package));
        opened.clear();
        install(*updater);
        EXPECT_EQ(updater->statusMessage(), QString::fromStdString("Erro ao atualizar: " + c.status))
            << c.why;
        EXPECT_FALSE(updater->isInstalling());
        EXPECT_FALSE(updater->isDownloading());
        EXPECT_EQ(opened, std::vector<QUrl>{server.url("/tidvane/")}) << c.why;
        EXPECT_FALSE(scriptStarted()) << c.why;
    }
}

// The tree has the bin/ layout of an install but also a CMakeCache.txt beside it and no installed
// list. It gets a message of its own and not the missing-list error.
TEST_F(SelfUpdaterInstallTest, AnAppRunningFromABuildTreeOpensTheDownloadsPageInstead) {
    dir.writeFile("build/bin/tidvane", "x");
    dir.writeFile("build/CMakeCache.txt", "x");
    auto updater = service(dir / "build/bin/tidvane");
    offer(*updater, packageBytes(ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane",
                                                        "1.12.0")));
    install(*updater);
    EXPECT_EQ(
        updater->statusMessage(),
        QString(
            "Este Tidvane não roda de uma pasta de instalação própria que possa ser substituída; nada foi "
            "instalado. A página de downloads foi aberta."));
    EXPECT_FALSE(updater->isInstalling());
    EXPECT_EQ(opened, std::vector<QUrl>{server.url("/tidvane/")});
    EXPECT_FALSE(scriptStarted());
    EXPECT_FALSE(quitRequested);

    // When the desktop cannot open the page, the status says where it is instead.
    openerWorks = false;
    // The refused attempt did not use up the offer, so a second install needs no new check.
    install(*updater);
    EXPECT_EQ(
        updater->statusMessage(),
        QString(
            "Este Tidvane não roda de uma pasta de instalação própria que possa ser substituída; nada foi "
            "instalado. Baixe a nova versão em ") +
            server.url("/tidvane/") + ".");
}

}  // namespace
}  // namespace tidvane
