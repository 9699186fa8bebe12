/*
 * Tests the list of installed files, which decides what an update may replace. A list line pairs a
 * SHA-256 digest with a path relative to the prefix; InstalledFiles::read parses it, firstChanged
 * compares it with the disk, checkInstalledPrefix turns problems into refusals, and
 * planReplacement combines the old list with the bundle's. The fixture writes small prefixes and
 * bundles with matching lists, and tests then disturb one thing and expect a particular refusal.
 * The last test runs the CMake script that writes the list and reads its result back.
 */
#include "update/installed_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/spawn.h"
#include "support/child_process.h"
#include "support/archive_builder.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;
using test::installedFileLine;

// A prefix with the app's files and their list, and other programs' files.
class InstalledPrefix : public ::testing::Test {
protected:
    // Declared first because the two folders below are made inside it during initialization.
    test::TempDir dir;
    std::string prefix = dir.makeDir("prefix");
    std::string bundle = dir.makeDir("bundle");

    // RefusesToReplaceWhatIsNotOurs also calls this by hand after deleting the prefix, so it must
    // build everything from nothing and keep no state of its own.
    void SetUp() override {
        install(prefix, {{"bin/tidvane", "old app"}, {"share/tidvane/bundle-info.json", "{}"}});
        dir.writeFile("prefix/bin/other-tool", "other");
        dir.writeFile("prefix/share/keyrings/login.keyring", "secret");
    }

    // Writes `files` below `root` and lists them as installed.
    void install(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files) {
        std::string list;
        for (const auto& [path, content] : files) {
            fs::create_directories(fs::path(root + "/" + path).parent_path());
            test::writeFile(root + "/" + path, content);
            // The digest comes from the content in memory, so a list describes the files as they
            // were written. Tests that edit a file afterwards get a mismatch without touching the
            // list.
            list += installedFileLine(path, content);
        }
        // Needed when no listed file lies in this folder, as with a bundle that holds only
        // bin/tidvane. The list does not name itself.
        fs::create_directories(root + "/share/tidvane");
        test::writeFile(root + "/share/tidvane/installed-files", list);
    }

    std::string refusalOfPlan() {
        try {
            // checkInstalledPrefix runs first, as an argument, so a refusal from either function
            // is caught here. The result "" means that a plan was made; any other kind of
            // exception escapes and fails the test.
            planReplacement(prefix, checkInstalledPrefix(prefix), bundle);
        } catch (const InstallRefusal& refusal) {
            return refusal.what();
        }
        return "";
    }
};

TEST_F(InstalledPrefix, ReadsTheListAndFindsEveryFileAsInstalled) {
    const auto files = InstalledFiles::read(prefix);
    ASSERT_TRUE(files);
    // Two entries for three files of ours on disk: the list file is not one of its own entries.
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[0].path, "bin/tidvane");
    EXPECT_EQ((*files)[0].sha256, test::sha256Hex("old app"));
    EXPECT_EQ(InstalledFiles::firstChanged(prefix, *files), std::nullopt);
    EXPECT_EQ(checkInstalledPrefix(prefix).size(), 2u);

    // A changed file, a link in a file's place or on its way, a missing file.
    test::writeFile(prefix + "/bin/tidvane", "changed");
    EXPECT_EQ(InstalledFiles::firstChanged(prefix, *files), "bin/tidvane");
    fs::remove(prefix + "/bin/tidvane");
    // The link first points at nothing, then at a file with the original bytes. Its digest would
    // match, so the path is reported only because a link stands where a regular file was
    // installed.
    fs::create_symlink(dir / "elsewhere", prefix + "/bin/tidvane");
    test::writeFile(dir / "elsewhere", "old app");
    EXPECT_EQ(InstalledFiles::firstChanged(prefix, *files), "bin/tidvane");
    fs::remove(prefix + "/bin/tidvane");
    EXPECT_EQ(InstalledFiles::firstChanged(prefix, *files), "bin/tidvane");
    // Now the file itself is regular and has the right content, but the folder on the way to it is
    // a link. Checking just the last component of the path would miss this.
    fs::rename(prefix + "/bin", dir / "real-bin");
    fs::create_symlink(dir / "real-bin", prefix + "/bin");
    test::writeFile(dir / "real-bin/tidvane", "old app");
    EXPECT_EQ(InstalledFiles::firstChanged(prefix, *files), "bin/tidvane");
}

TEST_F(InstalledPrefix, RefusesAListThatIsNotPlain) {
    const std::string digest = test::sha256Hex("x");
    // The accepted form is a lower-case digest of 64 characters, two blanks, a relative path and a
    // line feed. Each case departs from it in one respect; substr(1), for instance, leaves 63
    // characters, and bin/../../etc/passwd goes down one level and up two.
    const struct {
        std::string list;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {digest + "  bin/tidvane", "no final line feed"},
        {digest + " bin/tidvane\n", "one blank"},
        {digest.substr(1) + "  bin/tidvane\n", "short digest"},
        {"X" + digest.substr(1) + "  bin/tidvane\n", "upper case digest"},
        {digest + "  /etc/passwd\n", "absolute"},
        {digest + "  bin/../../etc/passwd\n", "climbs"},
        {digest + "  bin//tidvane\n", "empty component"},
        {digest + "  ./bin/tidvane\n", "dot component"},
        {digest + "  -rf\n", "looks like an option"},
        {digest + "  bin/tid\tvane\n", "control character"},
        {digest + "  bin/tidvane.tidvane-old\n", "a name the update uses"},
        {digest + "  share/tidvane/installed-files\n", "the list itself"},
        {digest + "  bin/tidvane\n" + digest + "  bin/tidvane\n", "repeated"},
    };
    for (const auto& c : cases) {
        test::writeFile(prefix + "/share/tidvane/installed-files", c.list);
        // One bad line discards the whole list. In the repeated case both lines are well formed by
        // themselves, yet nothing is returned, not even the first entry.
        EXPECT_EQ(InstalledFiles::read(prefix), std::nullopt) << c.why;
    }
    fs::remove(prefix + "/share/tidvane/installed-files");
    // A list that is absent looks the same to the caller as one that is malformed: nullopt in both
    // cases.
    EXPECT_EQ(InstalledFiles::read(prefix), std::nullopt) << "missing";
    try {
        checkInstalledPrefix(prefix);
        // Reached only if the call above did not throw; without it, an accepted prefix would pass
        // unnoticed.
        ADD_FAILURE() << "a prefix without its list was accepted";
    } catch (const InstallRefusal& refusal) {
        EXPECT_EQ(
            std::string(refusal.what()),
            "A pasta " + prefix + " não tem a lista dos arquivos que o Tidvane instalou; nada foi alterado.");
    }
}

TEST_F(InstalledPrefix, PlansToReplaceOnlyOurFiles) {
    // The new bundle drops bundle-info.json and adds the worker, so the two path lists of the plan
    // must differ in both directions.
    install(bundle, {{"bin/tidvane", "new app"}, {"libexec/tidvane/TidvaneReadWorker", "worker"}});
    // Stops here with the refusal's text if there is one, so the direct call below cannot throw.
    ASSERT_EQ(refusalOfPlan(), "");
    const ReplacementPlan plan = planReplacement(prefix, checkInstalledPrefix(prefix), bundle);
    // The vectors compare in order: the old list's entries as written, then the list file itself.
    // other-tool and login.keyring are in neither vector, so the update never names them.
    EXPECT_EQ(plan.oldPaths, (std::vector<std::string>{"bin/tidvane", "share/tidvane/bundle-info.json",
                                                       "share/tidvane/installed-files"}));
    // For the new files the list comes first, ahead of the bundle's entries in their own order.
    EXPECT_EQ(plan.newPaths, (std::vector<std::string>{"share/tidvane/installed-files", "bin/tidvane",
                                                       "libexec/tidvane/TidvaneReadWorker"}));
}

TEST_F(InstalledPrefix, RefusesToReplaceWhatIsNotOurs) {
    // Each case starts from an intact prefix and a bundle with the given files, then prepare
    // spoils one of the two. The expected texts are compared in full, so they also fix which path
    // is named to the user.
    const struct {
        std::vector<std::pair<std::string, std::string>> incoming;
        std::function<void()> prepare;
        std::string refusal;
        const char* why;
    } cases[] = {
        {{{"bin/tidvane", "new"}, {"bin/other-tool", "ours now?"}},
         [] {},
         "O arquivo " + prefix + "/bin/other-tool já existe e não é do Tidvane; nada foi instalado.",
         "a new file over another program's file"},
        {{{"bin/tidvane", "new"}},
         [this] { dir.writeFile("prefix/bin/tidvane.tidvane-new", "left"); },
         "O arquivo " + prefix +
             "/bin/tidvane.tidvane-new ficou de uma atualização anterior; nada foi instalado.",
         "a leftover of an earlier update"},
        {{{"bin/tidvane", "new"}, {"lib/tidvane/plugin.so", "x"}},
         [this] { fs::create_symlink("/usr/lib", prefix + "/lib"); },
         "O caminho " + prefix + "/lib/tidvane/plugin.so passa por um link ou arquivo; nada foi instalado.",
         "a new file below a link"},
        {{{"bin/tidvane", "new"}},
         [this] { test::writeFile(prefix + "/bin/tidvane", "edited"); },
         "O arquivo " + prefix + "/bin/tidvane não é o que o Tidvane instalou; nada foi alterado.",
         "an installed file that changed"},
        {{{"bin/tidvane", "new"}},
         [this] { test::writeFile(bundle + "/bin/tidvane", "swapped"); },
         "O pacote baixado não confere com a sua lista de arquivos (bin/tidvane); nada foi instalado.",
         "a package that differs from its own list"},
        {{{"bin/tidvane", "new"}},
         [this] { fs::remove(bundle + "/share/tidvane/installed-files"); },
         "O pacote baixado não traz a lista dos seus arquivos; nada foi instalado.",
         "a package without its list"},
    };
    for (const auto& c : cases) {
        // Both folders are rebuilt for each case, since a leftover or a link from the case before
        // would cause its refusal again. remove_all deletes a symbolic link without following it,
        // so the case that links to /usr/lib loses just the link.
        fs::remove_all(bundle);
        fs::create_directories(bundle);
        fs::remove_all(prefix);
        SetUp();
        install(bundle, c.incoming);
        // Has to come after install: it changes files that the lists already describe, or removes
        // the list itself.
        c.prepare();
        EXPECT_EQ(refusalOfPlan(), c.refusal) << c.why;
    }
}

TEST_F(InstalledPrefix, APrefixThisUserCannotWriteIsRefused) {
    // Installed by root (say with sudo into /opt); the app runs as an ordinary user.
    for (const std::string& folder :
         {dir.path(), prefix, prefix + "/bin", prefix + "/share", prefix + "/share/tidvane"})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // Owner may write, others may only read. The folders above got 0755 for the same reason, the
    // temporary one included, so that another user can still reach the prefix and read the list,
    // and the refusal is about writing alone.
    for (const std::string& file : {prefix + "/bin/tidvane", prefix + "/share/tidvane/bundle-info.json",
                                    prefix + "/share/tidvane/installed-files"})
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // Runs in a child because a process that has given up root cannot take it back, and the later
    // tests need this one unchanged.
    const int outcome = test::runInChild([&] {
        // The group goes first: after setuid the process may no longer change it. The result 90
        // stands for a failed switch and is distinct from the outcomes below.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 90;
        try {
            checkInstalledPrefix(prefix);
            // 1 means that the prefix was accepted, 0 that it was refused with exactly the
            // expected text, and 2 that it was refused with another one.
            return 1;
        } catch (const InstallRefusal& refusal) {
            return std::string(refusal.what()) ==
                           "Este usuário não pode gravar em " + prefix +
                               "/bin, onde o Tidvane está instalado; nada foi alterado."
                       ? 0
                       : 2;
        }
    });
    if (::geteuid() != 0 && ::access(prefix.c_str(), W_OK) == 0) {
        // An ordinary user running the tests owns the prefix: nothing to refuse.
        EXPECT_EQ(outcome, 1);
        return;
    }
    // Reached by root, whose child switched to another user, and by a user without write access to
    // the prefix.
    EXPECT_EQ(outcome, 0);
}

TEST(InstalledFilesList, TheInstallStepListsEveryInstalledRegularFile) {
    test::TempDir dir;
    const std::string prefix = dir.makeDir("prefix");
    dir.writeFile("prefix/bin/tidvane", "app");
    dir.writeFile("prefix/share/tidvane/bundle-info.json", "{}");
    dir.writeFile("prefix/lib/libx.so.1", "library");
    // Also recorded by the install step below, but a link is not a regular file, so only libx.so.1
    // may end up in the list.
    fs::create_symlink("libx.so.1", prefix + "/lib/libx.so");
    // What the install step recorded, in its order, one path twice.
    const std::string installed = prefix + "/share/tidvane/bundle-info.json;" + prefix + "/bin/tidvane;" +
                                  prefix + "/lib/libx.so;" + prefix + "/lib/libx.so.1;" + prefix +
                                  "/bin/tidvane";
    platform::SpawnOptions options;
    options.executable = TIDVANE_CMAKE_COMMAND;
    // CMake separates list items with semicolons, hence the form of the recorded paths. The -D
    // definitions have to stand before -P, or the script would not see them.
    options.arguments = {"-DINSTALLED_FILES_PREFIX=" + prefix, "-DINSTALLED_FILES=" + installed, "-P",
                         std::string(TIDVANE_SOURCE_DIR) + "/cmake/InstalledFilesList.cmake"};
    const platform::ExitStatus status = platform::ChildProcess::spawn(options).wait();
    ASSERT_TRUE(status.exited && status.code == 0) << status.code;

    const auto files = InstalledFiles::read(prefix);
    // read refuses a list with a repeated path, so this already fails if bin/tidvane was written
    // twice.
    ASSERT_TRUE(files);
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& file : *files) listed.emplace_back(file.path, file.sha256);
    // Five recorded paths become three entries: the link and the repetition are dropped, the
    // prefix is cut off, and the rest is sorted by path although bundle-info.json was recorded
    // first.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                          {"bin/tidvane", test::sha256Hex("app")},
                          {"lib/libx.so.1", test::sha256Hex("library")},
                          {"share/tidvane/bundle-info.json", test::sha256Hex("{}")},
                      }));
    // Closes the circle: digests computed by CMake must agree with those the app computes from the
    // same files.
    EXPECT_EQ(InstalledFiles::firstChanged(prefix, *files), std::nullopt);
}

}  // namespace
}  // namespace tidvane
