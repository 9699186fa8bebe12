// The caches of a developer's and a gamer's Linux home: Steam's, the package
// stores of Cargo, Go, conda and pnpm, and the Electron caches inside
// installed Flatpaks' data; and what each of them must never offer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "analysis/catalog_test.h"
#include "analysis/launcher_caches.h"
#include "analysis/linux_app_caches.h"
#include "analysis/main_catalog.h"
#include "analysis/tool_catalogs.h"
#include "platform/system_tools.h"
#include "support/linux_app_fixtures.h"

namespace tidvane {
namespace {

// Each test lays folders out in a temporary home, runs one catalog function over it and compares
// the planned rows with literal ones in full, so an extra, missing or repeated row fails it.
// touches() covers what such a list doesn't say outright: that no planned location overlaps a
// folder that must stay.
class LinuxCachesTest : public CatalogTest {
protected:
    // The rows whose title begins with `prefix`.
    static std::vector<PlannedRow> titled(const std::vector<PlannedRow>& all, std::string_view prefix) {
        // Filtering keeps the rows in the order the catalog planned them, so a test that compares
        // the result with a vector still checks that order.
        std::vector<PlannedRow> kept;
        for (const auto& row : all) {
            if (row.title.starts_with(prefix)) kept.push_back(row);
        }
        return kept;
    }

    // One catalog planned as planned() does, with `usage` and the stores'
    // clock at `now`: by default, no process runs and the home was laid out
    // more than an hour before.
    IntelligentStorageScanner plannedAt(void (*catalog)(IntelligentStorageScanner&), FileUsageSnapshot usage,
                                        platform::Date now = platform::now() + std::chrono::hours(2)) {
        // The clock and the planning flag are set before the catalog runs because it reads them
        // while it runs. With planning on, the tests read the outcome from scanner.planned; the
        // Flatpak runtimes test leaves it off and reads report.findings. The lambda captures `now`
        // by value because the scanner is returned and outlives this call's parameters.
        IntelligentStorageScanner scanner(home(), std::move(usage), control_);
        scanner.planning = true;
        scanner.now = [now] { return now; };
        catalog(scanner);
        return scanner;
    }
    static FileUsageSnapshot running(std::map<int, std::vector<std::string>> processes) {
        // Assigning even an empty map gives processArguments a value: running({}) means the
        // processes were read and none runs. A default FileUsageSnapshot leaves it without a
        // value, which means they were not read, and the conda rows then hold packages back.
        FileUsageSnapshot usage;
        usage.processArguments = std::move(processes);
        return usage;
    }

    // Whether any planned location lies in or holds `relative`.
    bool touches(const IntelligentStorageScanner& scanner, const std::string& relative) const {
        // Three overlaps count: the same path, a planned location inside `place`, and one that
        // contains it. The added slash keeps siblings apart: a planned ~/miniconda3/pkgs2 does not
        // touch miniconda3/pkgs, while a planned ~/miniconda3 does. Rows with a preserve reason
        // count too, so this cannot be used for something that lies inside a folder listed as
        // kept.
        const std::string place = home(relative);
        for (const auto& planned : scanner.planned) {
            if (planned.url == place || planned.url.starts_with(place + "/") ||
                place.starts_with(planned.url + "/"))
                return true;
        }
        return false;
    }
};

// A Steam install with every cache, its games, Proton prefixes and players' data.
void makeSteamInstall(const test::TempDir& dir, const std::string& install) {
    // Caches and things to keep lie side by side in one install, each with a file so that none is
    // an empty folder. `install` is relative to the temporary directory here, so callers put
    // "home/" before it, whereas steamRows() takes the same folder relative to the home.
    for (const char* folder :
         {"steamapps/shadercache/570", "appcache/httpcache/3f", "appcache/librarycache",
          "config/htmlcache/Cache", "logs", "steamapps/downloading/730", "steamapps/common/Dota 2",
          "steamapps/compatdata/570/pfx", "userdata/1234/570", "ubuntu12_32"}) {
        dir.writeFile(install + "/" + folder + "/content", "x");
    }
}

// The expected rows of one install, in planning order. Only the last takes the preserve reason: an
// open Steam holds back the unfinished downloads and leaves the shader, store, library, browser
// and log rows as they are.
std::vector<PlannedRow> steamRows(const std::string& install, std::optional<std::string> downloadsPreserve) {
    const auto cache = JunkCategory::userCaches;
    return {
        {install + "/steamapps/shadercache", "Steam · cache de shaders", cache, true, std::nullopt,
         "Shaders compilados dos jogos; o Steam os baixa ou compila de novo, e as primeiras partidas podem "
         "engasgar."},
        {install + "/appcache/httpcache", "Steam · cache de downloads da loja", cache},
        {install + "/appcache/librarycache", "Steam · imagens da biblioteca", cache},
        {install + "/config/htmlcache", "Steam · cache do navegador interno", cache},
        {install + "/logs", "Steam · logs", JunkCategory::userLogs},
        {install + "/steamapps/downloading", "Steam · downloads não concluídos", cache, true,
         std::move(downloadsPreserve),
         "Downloads e atualizações que não terminaram; o Steam baixa de novo o que faltar ao retomá-los."},
    };
}

// The cases share one temporary home, each with a single install reached or used in a different
// way. Comparing the whole list is what proves "once": an install found by two paths would add six
// more rows.
TEST_F(LinuxCachesTest, SteamsCachesAreOfferedOnceAndNeverItsGamesOrSaves) {
    const std::string running =
        "O Steam está aberto e pode estar baixando; feche o Steam e analise novamente.";
    struct Case {
        const char* name;
        std::function<void()> layOut;
        std::string install;                // where the rows are expected, relative to the home
        std::vector<std::string> programs;  // running, relative to the home ("/..." absolute)
        std::optional<std::string> downloadsPreserve;
    };
    const std::vector<Case> cases = {
        {"~/.steam/steam leads to ~/.local/share/Steam",
         [&] {
             // Three paths now lead to one folder: the real one, ~/.steam/steam and ~/.steam/root.
             // The rows are expected a single time and under the real path. An ASSERT that fails
             // here leaves only the lambda, so the loop goes on to the scan and its comparisons
             // fail as well.
             makeSteamInstall(dir_, "home/.local/share/Steam");
             dir_.makeDir("home/.steam");
             ASSERT_EQ(::symlink(home(".local/share/Steam").c_str(), home(".steam/steam").c_str()), 0);
             ASSERT_EQ(::symlink(home(".local/share/Steam").c_str(), home(".steam/root").c_str()), 0);
         },
         ".local/share/Steam",
         {},
         std::nullopt},
        {"Debian's install, reached only through ~/.steam/steam",
         [&] {
             // The link's target is relative, so it resolves from ~/.steam to
             // ~/.steam/debian-installation. There is no ~/.local/share/Steam in this case, so the
             // link has to be followed, and the rows name the folder it leads to. The running bash
             // shows that a program other than Steam holds nothing back.
             makeSteamInstall(dir_, "home/.steam/debian-installation");
             ASSERT_EQ(::symlink("debian-installation", home(".steam/steam").c_str()), 0);
         },
         ".steam/debian-installation",
         {"/usr/bin/bash"},
         std::nullopt},
        {"a download may be running while Steam is open",
         [&] { makeSteamInstall(dir_, "home/.local/share/Steam"); },
         ".local/share/Steam",
         {".local/share/Steam/ubuntu12_32/steam"},
         running},
        {"Steam started from elsewhere is Steam too",
         [&] { makeSteamInstall(dir_, "home/.local/share/Steam"); },
         ".local/share/Steam",
         {"/usr/lib/steam/steam"},
         running},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both roots go before each layout because the home is shared: the ~/.steam/steam link of
        // the first case would make symlink() fail with EEXIST in the second. remove_all deletes
        // links themselves without following them, so the order of the two calls doesn't matter.
        std::filesystem::remove_all(home(".local"));
        std::filesystem::remove_all(home(".steam"));
        c.layOut();
        FileUsageSnapshot usage;
        for (const auto& program : c.programs) {
            // A program in the home goes through resolveSymlinks so that it has the resolved form
            // this list holds, even when the temporary directory itself lies behind a link. An
            // absolute one such as /usr/lib/steam/steam is passed as written. No process arguments
            // are set, so Steam has to be recognised by its executable's path alone.
            usage.resolvedExecutablePaths.push_back(
                program.starts_with('/') ? program : platform::resolveSymlinks(home(program)));
        }

        const auto scanner = planned(scanLauncherCaches, usage);

        EXPECT_EQ(rows(scanner), steamRows(c.install, c.downloadsPreserve));
        // Games, Proton prefixes and saves are checked apart from the rows because they share
        // parents with caches: a row for the whole of steamapps would take steamapps/common along
        // with the shader cache.
        for (const char* kept : {"steamapps/common", "steamapps/compatdata", "userdata"}) {
            EXPECT_FALSE(touches(scanner, c.install + "/" + kept)) << kept;
        }
    }
}

TEST_F(LinuxCachesTest, HeroicAndObsKeepTheirCachesAndLogsButNotTheirSettings) {
    // Each program's settings lie beside its caches: GamesConfig next to images-cache,
    // basic/scenes next to logs. A catalog that took ~/.config/heroic or ~/.config/obs-studio
    // whole would therefore give other rows than those below.
    makeFolders({".config/heroic/images-cache", ".config/heroic/logs", ".config/heroic/GamesConfig",
                 ".config/obs-studio/logs", ".config/obs-studio/basic/scenes"});
    const auto scanner = planned(scanLauncherCaches);
    EXPECT_EQ(rows(scanner),
              (std::vector<PlannedRow>{
                  {".config/heroic/images-cache", "Heroic · cache de imagens", JunkCategory::userCaches},
                  {".config/heroic/logs", "Heroic · logs", JunkCategory::userLogs},
                  {".config/obs-studio/logs", "OBS Studio · logs", JunkCategory::userLogs},
              }));
}

// The tools' variables name where their caches are; a value that is no
// absolute path names nothing.
TEST_F(LinuxCachesTest, ToolVariablesMoveTheirStores) {
    // Default and custom stores all exist during every case, so the rows show which one a variable
    // selected and not merely which one was there. Only custom/cargo has a registry/index, which
    // is why Cargo gives one row by default and two with CARGO_HOME. The folders the relative
    // values name exist under the home too, so resolving those values from there would change the
    // result.
    makeFolders({".cargo/git/checkouts", "custom/cargo/git/checkouts", "custom/cargo/registry/index",
                 "go/pkg/mod", "custom/mod", "gopath1/pkg/mod", "gopath2/pkg/mod", ".local/share/pnpm/store",
                 "custom/pnpm/store"});
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> variables;
        std::vector<std::string> locations;  // of the Cargo, Go and pnpm rows, in order
    };
    // The variables don't all act alike. CARGO_HOME replaces ~/.cargo, GOMODCACHE wins over
    // GOPATH, and of a GOPATH list such as gopath1:gopath2 only gopath1/pkg/mod is listed.
    // PNPM_HOME adds its store before the default one instead of replacing it. A relative value
    // leaves the default in place.
    const std::vector<Case> cases = {
        {"defaults", {}, {".cargo/git/checkouts", "go/pkg/mod", ".local/share/pnpm/store"}},
        {"CARGO_HOME",
         {{"CARGO_HOME", home("custom/cargo")}},
         {"custom/cargo/registry/index", "custom/cargo/git/checkouts", "go/pkg/mod",
          ".local/share/pnpm/store"}},
        {"GOMODCACHE before GOPATH",
         {{"GOMODCACHE", home("custom/mod")}, {"GOPATH", home("gopath1")}},
         {".cargo/git/checkouts", "custom/mod", ".local/share/pnpm/store"}},
        {"the first folder of GOPATH",
         {{"GOPATH", home("gopath1") + ":" + home("gopath2")}},
         {".cargo/git/checkouts", "gopath1/pkg/mod", ".local/share/pnpm/store"}},
        {"relative values",
         {{"GOPATH", "gopath2"}, {"CARGO_HOME", "custom/cargo"}},
         {".cargo/git/checkouts", "go/pkg/mod", ".local/share/pnpm/store"}},
        {"PNPM_HOME, and the default store too",
         {{"PNPM_HOME", home("custom/pnpm")}},
         {".cargo/git/checkouts", "go/pkg/mod", "custom/pnpm/store", ".local/share/pnpm/store"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that its scope is one case: each case expects the default
        // stores of the tools whose variables it does not name.
        test::ScopedEnv variables;
        for (const auto& [name, value] : c.variables) variables.set(name, value);
        std::vector<std::string> locations;
        // scanPackageManagers plans rows of other tools as well, so only these three are picked by
        // title. "Go ·" includes the separator so that a title which merely begins with the
        // letters Go is not taken for Go's.
        for (const auto& row : rows(planned(scanPackageManagers))) {
            if (row.title.starts_with("Cargo") || row.title.starts_with("Go ·") ||
                row.title.starts_with("pnpm")) {
                locations.push_back(row.location);
            }
        }
        EXPECT_EQ(locations, c.locations);
    }
}

// The package caches stay as a whole: what conda clean removes safely is
// offered piece by piece (archives, the index cache, extracted packages no
// environment uses); the environments and the base install are never touched.
TEST_F(LinuxCachesTest, CondaOffersOnlyThePiecesOfItsPackageCaches) {
    // Two caches and one install without any: mambaforge has no pkgs folder and so gives no row.
    // Inside miniconda3/pkgs the numpy folder has an info folder, as an extracted package does,
    // while stray has none and gets no row. The archives come in both of conda's formats, .conda
    // and .tar.bz2, and urls.txt is neither.
    makeFolders({"miniconda3/pkgs/numpy-1.26.4-py312/info", "miniconda3/pkgs/cache", "miniconda3/envs/ml/lib",
                 "miniconda3/bin", "miniconda3/lib/python3.12", "mambaforge/envs/web", "mambaforge/conda-meta",
                 ".conda/pkgs/cache", ".conda/envs/old", "miniconda3/pkgs/stray"});
    dir_.writeFile("home/miniconda3/pkgs/numpy-1.26.4-py312.conda", "x");
    dir_.writeFile("home/miniconda3/pkgs/zlib-1.3.tar.bz2", "x");
    dir_.writeFile("home/miniconda3/pkgs/urls.txt", "x");
    dir_.writeFile("home/.conda/environments.txt", "x");
    // Both conditions for offering packages are met here: the processes are known and none is
    // conda, and the clock stands two hours after the files were written. Without either, the
    // package and archive rows would carry a preserve reason.
    const auto scanner = plannedAt(scanPackageManagers, running({}));
    const std::string preserve =
        "Cache de pacotes do conda. O que conda clean remove com segurança aparece item a item: pacotes baixados, "
        "cache de índices e pacotes extraídos que nenhum ambiente usa.";
    const std::string archive =
        "Pacote baixado pelo conda, já extraído ou instalado; é o que conda clean --tarballs apaga. Uma nova "
        "instalação baixa de novo o que precisar.";
    const std::string index = "Índices dos canais baixados pelo conda; são baixados de novo quando preciso.";
    const auto dev = JunkCategory::devCaches;
    // The order is part of the check: one cache after the other, and in each the folder as a
    // whole, its index cache, the extracted packages and then the archives. The folder's own row
    // has the preserve text, so the rows of the pieces inside it are the only ones offered.
    EXPECT_EQ(titled(rows(scanner), "conda"),
              (std::vector<PlannedRow>{
                  {"miniconda3/pkgs", "conda · pacotes baixados (miniconda3)", dev, false, preserve},
                  {"miniconda3/pkgs/cache", "conda · cache de índices (miniconda3)", dev, true, std::nullopt, index},
                  {"miniconda3/pkgs/numpy-1.26.4-py312", "conda · pacote extraído numpy-1.26.4-py312 (miniconda3)", dev,
                   true, std::nullopt,
                   "Pacote extraído que nenhum ambiente usa: nenhum conda-meta o cita e nenhum ambiente tem links "
                   "para os arquivos dele. É o que conda clean --packages apaga."},
                  {"miniconda3/pkgs/numpy-1.26.4-py312.conda",
                   "conda · pacote baixado numpy-1.26.4-py312.conda (miniconda3)", dev, true, std::nullopt, archive},
                  {"miniconda3/pkgs/zlib-1.3.tar.bz2", "conda · pacote baixado zlib-1.3.tar.bz2 (miniconda3)", dev,
                   true, std::nullopt, archive},
                  {".conda/pkgs", "conda · pacotes baixados (.conda)", dev, false, preserve},
                  {".conda/pkgs/cache", "conda · cache de índices (.conda)", dev, true, std::nullopt, index},
              }));
    // No row at all may overlap these, not even a preserved one, so touches() is strict enough. It
    // also catches a row for the whole of miniconda3 or .conda.
    for (const char* kept : {"miniconda3/envs", "miniconda3/bin", "miniconda3/lib", "mambaforge",
                             ".conda/envs", ".conda/environments.txt"}) {
        EXPECT_FALSE(touches(scanner, kept)) << kept;
    }
    // touches() cannot be used for these two: the preserved miniconda3/pkgs row contains both and
    // would always match. Skipping the preserved rows leaves the offered ones, and none of those
    // may be the kept path or a folder above it.
    for (const auto& row : rows(scanner)) {
        if (row.preserve) continue;
        for (const char* kept : {"miniconda3/pkgs/urls.txt", "miniconda3/pkgs/stray"}) {
            EXPECT_FALSE(row.location == kept || std::string_view(kept).starts_with(row.location + "/"))
                << row.location << " takes " << kept;
        }
    }
}

// An extracted package an environment uses stays, saying which environment:
// one its conda-meta names, one whose files it holds by hard links (conda's
// default) or by soft links (allow_softlinks, always_softlink). One nothing
// uses is offered.
TEST_F(LinuxCachesTest, CondaHoldsBackThePackagesAnEnvironmentUses) {
    // Each install shows another kind of use: miniconda3 by a conda-meta record, mambaforge by a
    // hard link, anaconda3 by a soft link. tqdm lies in the same cache as six, beside the same
    // environment, but nothing links to it. It shows that use is judged for each package and not
    // for a cache as a whole.
    makeFolders({"miniconda3/pkgs/numpy-1.26.4-py312/info", "mambaforge/pkgs/zlib-1.3/info",
                 "anaconda3/pkgs/six-1.16/info", "anaconda3/pkgs/tqdm-4.66/info", "miniconda3/envs/ml/conda-meta",
                 "mambaforge/envs/web/conda-meta", "anaconda3/envs/old/conda-meta", "anaconda3/envs/old/lib",
                 "mambaforge/envs/web/lib"});
    // The record's file name equals the package folder's name, version and build included, while
    // its content gives only the bare name numpy.
    dir_.writeFile("home/miniconda3/envs/ml/conda-meta/numpy-1.26.4-py312.json", R"({"name": "numpy"})");
    dir_.writeFile("home/mambaforge/pkgs/zlib-1.3/lib/libz.so", "z");
    // After this the library has two names for one inode, one in the package and one in the
    // environment, and no path in the environment points back to the cache. Both lie in the
    // temporary home, as a hard link needs a single file system. If the call failed, zlib would be
    // a package nothing uses, so the test stops here.
    ASSERT_EQ(::link(home("mambaforge/pkgs/zlib-1.3/lib/libz.so").c_str(),
                     home("mambaforge/envs/web/lib/libz.so").c_str()),
              0);
    dir_.writeFile("home/anaconda3/pkgs/six-1.16/lib/six.py", "six");
    // The link's text is the absolute path of the file in the package, so removing the package
    // would leave the environment with a dangling link.
    ASSERT_EQ(::symlink(home("anaconda3/pkgs/six-1.16/lib/six.py").c_str(), home("anaconda3/envs/old/lib/six.py").c_str()),
              0);
    dir_.writeFile("home/anaconda3/pkgs/tqdm-4.66/lib/tqdm.py", "tqdm");
    const auto scanner = plannedAt(scanPackageManagers, running({}));
    // A map from location to reason makes the comparison independent of planning order and leaves
    // titles and notes to the other tests. A nullopt value means the package is offered.
    std::map<std::string, std::optional<std::string>> preserves;
    for (const auto& row : titled(rows(scanner), "conda · pacote extraído")) preserves[row.location] = row.preserve;
    EXPECT_EQ(preserves, (std::map<std::string, std::optional<std::string>>{
                             {"miniconda3/pkgs/numpy-1.26.4-py312", "O ambiente ~/miniconda3/envs/ml usa este pacote."},
                             {"mambaforge/pkgs/zlib-1.3",
                              "O ambiente ~/mambaforge/envs/web usa arquivos deste pacote por links físicos."},
                             {"anaconda3/pkgs/six-1.16",
                              "O ambiente ~/anaconda3/envs/old usa arquivos deste pacote por links simbólicos."},
                             {"anaconda3/pkgs/tqdm-4.66", std::nullopt},
                         }));
}

// conda extracts every package into its cache before it links them into the
// environment: while it runs, or a package of the cache changed within the
// hour (by its change time too: unpacked files keep old modification times),
// no package and no archive of that cache is offered, and each row says why.
// What an environment uses keeps saying which; the index cache is no package.
TEST_F(LinuxCachesTest, CondaOffersNothingOfACacheItMayBeInstallingInto) {
    // One cache with each kind of piece: numpy, which nothing uses, with its archive; six, which
    // the ml environment records; and the index cache. Only numpy and its archive change from case
    // to case.
    makeFolders({"miniconda3/pkgs/numpy-2.1.1-py312_0/info", "miniconda3/pkgs/six-1.16/info",
                 "miniconda3/envs/ml/conda-meta", "miniconda3/pkgs/cache"});
    dir_.writeFile("home/miniconda3/envs/ml/conda-meta/six-1.16.json", R"({"name": "six"})");
    dir_.writeFile("home/miniconda3/pkgs/numpy-2.1.1-py312_0.conda", "x");
    // As tar and conda leave them: old modification times, the change time of now.
    test::setTreeModifiedAgo(home("miniconda3"), std::chrono::hours(24 * 3));
    // It begins with the closing parenthesis because each case puts the program and process number
    // before it: "(conda, processo 4242" joined to ") e pode estar...".
    const std::string runningText =
        ") e pode estar instalando pacotes deste cache; analise de novo quando ele terminar.";
    // `processes` has three meaningful states: a list, an empty map for "read, and nothing runs",
    // and nullopt for "not read", which holds packages back just as a running conda does.
    struct Case {
        const char* name;
        std::optional<std::map<int, std::vector<std::string>>> processes;
        bool anHourLater;
        std::optional<std::string> preserve;  // of the unused package and of the archive
    };
    // Process 4242 is a Python interpreter whose second argument is the conda script, and the
    // reason names conda, so looking at the first argument alone would miss it. micromamba is a
    // program of its own and is found as the first argument. An unrelated /sbin/init holds nothing
    // back.
    const std::vector<Case> cases{
        {"nothing runs, an hour later", std::map<int, std::vector<std::string>>{{1, {"/sbin/init"}}}, true,
         std::nullopt},
        {"conda create runs",
         std::map<int, std::vector<std::string>>{
             {1, {"/sbin/init"}},
             {4242, {home("miniconda3/bin/python3.12"), home("miniconda3/bin/conda"), "create", "-n", "web"}}},
         true, "O conda está em execução (conda, processo 4242" + runningText},
        {"micromamba runs", std::map<int, std::vector<std::string>>{{77, {"micromamba", "install", "scipy"}}}, true,
         "O conda está em execução (micromamba, processo 77" + runningText},
        {"the processes were not read", std::nullopt, true,
         "Não foi possível verificar os processos em execução; o conda pode estar instalando pacotes deste cache."},
        {"a package was extracted within the hour", std::map<int, std::vector<std::string>>{}, false,
         "Pacotes deste cache mudaram na última hora: o conda pode estar instalando e ainda não ligou o pacote "
         "ao ambiente. Analise de novo mais tarde."},
    };
    // The layout is never touched between the cases; only the usage and the clock differ. Setting
    // modification times three days back cannot move the change times, which stay at the moment of
    // the layout. Read at now() they fall within the hour and hold the packages back; read two
    // hours later they don't.
    for (const auto& [name, processes, anHourLater, preserve] : cases) {
        FileUsageSnapshot usage;
        usage.processArguments = processes;
        const auto scanner = anHourLater ? plannedAt(scanPackageManagers, std::move(usage))
                                         : plannedAt(scanPackageManagers, std::move(usage), platform::now());
        std::map<std::string, std::optional<std::string>> preserves;
        for (const auto& row : titled(rows(scanner), "conda · ")) preserves[row.location] = row.preserve;
        // The used package keeps its environment's reason in all the cases, so that reason comes
        // before a running conda, unread processes or a recent change.
        EXPECT_EQ(preserves, (std::map<std::string, std::optional<std::string>>{
                                 {"miniconda3/pkgs",
                                  "Cache de pacotes do conda. O que conda clean remove com segurança aparece item a "
                                  "item: pacotes baixados, cache de índices e pacotes extraídos que nenhum ambiente "
                                  "usa."},
                                 {"miniconda3/pkgs/cache", std::nullopt},
                                 {"miniconda3/pkgs/numpy-2.1.1-py312_0", preserve},
                                 {"miniconda3/pkgs/numpy-2.1.1-py312_0.conda", preserve},
                                 {"miniconda3/pkgs/six-1.16", "O ambiente ~/miniconda3/envs/ml usa este pacote."},
                             }))
            << name;
    }
}

// What removing an extracted package does, in the review: conda extracts it
// again, or downloads it again, when an environment needs it.
TEST_F(LinuxCachesTest, CondaSaysWhatRemovingAnExtractedPackageDoes) {
    makeFolders({"miniconda3/pkgs/numpy-2.1.1-py312_0/info"});
    const auto scanner = plannedAt(scanPackageManagers, running({}));
    // The local variable hides the fixture's planned() for the rest of this test. The item is
    // looked up in scanner.planned instead of through rows() because PlannedRow, as compared in
    // these tests, doesn't show the consequence text.
    const auto planned = std::find_if(scanner.planned.begin(), scanner.planned.end(), [&](const auto& item) {
        return item.url == home("miniconda3/pkgs/numpy-2.1.1-py312_0");
    });
    // Both assertions guard what follows: the iterator must not be dereferenced at the end, and
    // sizedConsequence may be unset and must hold something before it is called.
    ASSERT_NE(planned, scanner.planned.end());
    ASSERT_TRUE(planned->row.sizedConsequence);
    // An empty measurement is enough because the expected text mentions no size.
    EXPECT_EQ(planned->row.sizedConsequence(StorageMeasurement{}),
              "Quando um ambiente precisar deste pacote, o conda o extrai de novo do pacote baixado ou o baixa outra "
              "vez.");
}

// Poetry's cache holds the environments of the projects it manages: each is
// offered for review as a project's environment, never with the package cache.
TEST_F(LinuxCachesTest, PoetrysEnvironmentsAreNotPartOfItsCache) {
    makeFolders({".cache/pypoetry/cache/repositories/PyPI", ".cache/pypoetry/artifacts/3f",
                 ".cache/pypoetry/virtualenvs/loja-api-Xk2p9s1Q-py3.12/lib"});
    const auto scanner = planned(scanFiles);
    // The environment gets a row of its own beside the two cache folders, with a note that tells
    // how to recreate it, while artifacts and cache need none.
    EXPECT_EQ(titled(rows(scanner), "Poetry"),
              (std::vector<PlannedRow>{
                  {".cache/pypoetry/artifacts", "Poetry · artifacts", JunkCategory::devCaches},
                  {".cache/pypoetry/cache", "Poetry · cache", JunkCategory::devCaches},
                  {".cache/pypoetry/virtualenvs/loja-api-Xk2p9s1Q-py3.12",
                   "Poetry · ambiente loja-api-Xk2p9s1Q-py3.12", JunkCategory::devCaches, true, std::nullopt,
                   "Ambiente virtual de um projeto, criado pelo Poetry com os pacotes que o projeto instalou; "
                   "poetry install o recria na pasta do projeto, se ela ainda existir."},
              }));
    // This goes over all the rows and not only those titled Poetry: a general row for the folders
    // of ~/.cache could take pypoetry whole, environments included, under another title.
    for (const auto& row : rows(scanner)) {
        EXPECT_NE(row.location, ".cache/pypoetry") << row;
        EXPECT_NE(row.location, ".cache/pypoetry/virtualenvs") << row;
    }
}

// Inside a Flatpak's data only what an installed app's program refills: its
// cache folder, the caches of its Electron user-data folders and OBS's logs.
TEST_F(LinuxCachesTest, FlatpakElectronCachesOfInstalledAppsOnly) {
    // Both installation folders and the list of further installations are moved into the temporary
    // directory, so the Flatpaks of the machine running the test cannot change which apps count as
    // installed. no-installations.d is never created, which means there are no others.
    env_.set("FLATPAK_USER_DIR", dir_.makeDir("flatpak-user"));
    env_.set("FLATPAK_SYSTEM_DIR", dir_.makeDir("flatpak-system"));
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpakInstallationsConfig = dir_ / "no-installations.d";
    const platform::ScopedSystemTools scopedTools(tools);
    // An app counts as installed by its folder under app/ in an installation. One lies in the
    // user's installation and the other in the system's, so both have to be read.
    dir_.makeDir("flatpak-user/app/com.discordapp.Discord/x86_64/stable");
    dir_.makeDir("flatpak-system/app/com.obsproject.Studio/x86_64/stable");
    const std::string discord = ".var/app/com.discordapp.Discord/";
    const std::string obs = ".var/app/com.obsproject.Studio/";
    // The list mixes what is offered with neighbours that must stay. discord/config/Cache has the
    // right name but lies directly in config, outside the user-data folder. The literals are
    // wrapped in std::string because a braced list in a range-for needs elements of a single type.
    for (const std::string& folder :
         {discord + "cache/fontconfig", discord + "config/discord/Cache/Cache_Data",
          discord + "config/discord/Code Cache", discord + "config/discord/GPUCache",
          discord + "config/discord/DawnCache", discord + "config/discord/Local Storage",
          discord + "config/discord/IndexedDB", discord + "config/Cache", discord + "data/saved",
          obs + "config/obs-studio/logs", obs + "config/obs-studio/basic/scenes",
          obs + "config/obs-studio/crashes", std::string(".var/app/com.slack.Slack/config/Slack/Cache"),
          discord + "config/obs-studio/logs",
          std::string(".var/app/org.example.Notebook/config/Notebook/Cache/notes")}) {
        makeOldFolder(folder);
    }
    // Discord's is a Chromium user-data folder; the made-up notebook app only
    // names a folder of its notes Cache.
    dir_.writeFile("home/" + discord + "config/discord/Local State", "{}");
    // Slack's is one too, but Slack is not installed: its data is its
    // uninstaller's. OBS's log folder in Discord's data is no log of Discord's.
    dir_.writeFile("home/.var/app/com.slack.Slack/config/Slack/Local State", "{}");
    // The notebook app is installed, so only the lack of a Local State file keeps its Cache out.
    // Slack is the opposite: it has Local State but no installation. Each of the two fails a
    // single condition, which shows that both are required.
    dir_.makeDir("flatpak-user/app/org.example.Notebook/x86_64/stable");
    const auto scanner = planned(scanLinuxApplicationCaches);
    const auto cache = [](std::string location, std::string title) {
        return PlannedRow{std::move(location), std::move(title), JunkCategory::userCaches};
    };
    EXPECT_EQ(
        rows(scanner),
        (std::vector<PlannedRow>{
            cache(discord + "cache", "Flatpak · com.discordapp.Discord"),
            cache(discord + "config/discord/Cache", "Flatpak · com.discordapp.Discord · Cache"),
            cache(discord + "config/discord/Code Cache", "Flatpak · com.discordapp.Discord · Code Cache"),
            cache(discord + "config/discord/GPUCache", "Flatpak · com.discordapp.Discord · GPUCache"),
            cache(discord + "config/discord/DawnCache", "Flatpak · com.discordapp.Discord · DawnCache"),
            {obs + "config/obs-studio/logs", "OBS Studio (Flatpak) · logs", JunkCategory::userLogs},
        }));
    // touches() also looks upwards, so a row for the whole of Discord's config folder would fail
    // here even though its caches are rightly offered from inside it.
    for (const std::string& kept :
         {discord + "config/discord/Local Storage", discord + "config/discord/IndexedDB",
          discord + "config/obs-studio", discord + "config/Cache", discord + "data", obs + "config/obs-studio/basic",
          obs + "config/obs-studio/crashes", std::string(".var/app/com.slack.Slack/config"),
          std::string(".var/app/org.example.Notebook/config")}) {
        EXPECT_FALSE(touches(scanner, kept)) << kept;
    }
}

// Runtimes no installed app uses are one row per installation, measured as
// the sum of those runtimes and removed by Flatpak alone, whatever their size:
// nothing but Flatpak may take them, so a small row is offered all the same.
TEST_F(LinuxCachesTest, UnusedFlatpakRuntimesAreOneRowPerInstallation) {
    // With both variables unset, the user's installation is looked for in its default place,
    // ~/.local/share/flatpak. The system's is moved by its variable, and the third is known only
    // through its .conf file, so the three installations are found in three different ways.
    env_.unset("FLATPAK_USER_DIR").unset("XDG_DATA_HOME");
    env_.set("FLATPAK_SYSTEM_DIR", dir_.makeDir("flatpak-system"));
    platform::SystemTools tools = platform::SystemTools::current();
    tools.flatpakInstallationsConfig = dir_ / "installations.d";
    const platform::ScopedSystemTools scopedTools(tools);
    const std::string extra = dir_.makeDir("flatpak-extra");
    dir_.writeFile("installations.d/extra.conf", "[Installation \"extra\"]\nPath=" + extra + "\n");
    const std::string user = home(".local/share/flatpak");
    const std::string system = dir_ / "flatpak-system";
    // The user's installation has a runtime in use, org.example.Platform, beside two that are not.
    // The locale runtime names org.gnome.Platform as the one it extends, and the reason below
    // mentions it as that runtime's extension. The sizes differ so that a wrong sum shows: the
    // unused ones hold 40 and 20 MiB of content, and the 30 MiB of the used one must not be
    // counted.
    test::deployFlatpak(user, {.identifier = "org.example.Editor", .name = "Editor"});
    test::deployFlatpakRuntime(user, "org.example.Platform/x86_64/24", "", 30 << 20);
    const std::string gnome = test::deployFlatpakRuntime(user, "org.gnome.Platform/x86_64/44", "", 40 << 20);
    const std::string locale = test::deployFlatpakRuntime(user, "org.gnome.Platform.Locale/x86_64/44",
                                                          "runtime/org.gnome.Platform/x86_64/44", 20 << 20);
    test::deployFlatpak(
        system, {.identifier = "org.kde.Viewer", .name = "Viewer", .runtime = "org.kde.Platform/x86_64/6.7"});
    test::deployFlatpakRuntime(system, "org.kde.Platform/x86_64/6.7", "", 1 << 20);
    test::deployFlatpakRuntime(extra, "org.old.Platform/x86_64/1", "", 1 << 20);

    // Installed weeks ago: a folder changed within the hour would be held back as recent.
    for (const std::string& installation : {user, extra}) {
        test::setTreeModifiedAgo(installation + "/runtime", std::chrono::days(20));
    }
    // Planning stays off here, unlike in plannedAt(), because the test needs finished findings
    // with measured sizes, a disposition and a removal method.
    IntelligentStorageScanner scanner(home(), FileUsageSnapshot{}, control_);
    scanner.now = &readingTime;
    scanLinuxApplicationCaches(scanner);
    // The pointers refer to elements of scanner.report.findings and stay valid because the scanner
    // lives to the end of the test and nothing is added to its report after the catalog has run.
    std::vector<const StorageFinding*> found;
    for (const auto& finding : scanner.report.findings) {
        if (finding.title.starts_with("Runtimes do Flatpak")) found.push_back(&finding);
    }
    ASSERT_EQ(found.size(), 2u) << "nothing of the system's installation, whose runtime an app uses";

    const StorageFinding& mine = *found[0];
    // The finding points at the runtime folder shared with org.example.Platform, although it
    // covers only part of it. What gets removed is therefore decided by the references in the
    // removal method and not by this path.
    EXPECT_EQ(mine.url, user + "/runtime");
    EXPECT_EQ(mine.title, "Runtimes do Flatpak sem uso · instalação do usuário");
    EXPECT_EQ(mine.removal,
              RemovalMethod::flatpakUnusedRuntimes(user, {"runtime/org.gnome.Platform/x86_64/44",
                                                          "runtime/org.gnome.Platform.Locale/x86_64/44"}));
    EXPECT_EQ(mine.disposition, StorageDisposition::review);
    EXPECT_EQ(
        mine.reason,
        "Nenhum aplicativo instalado usa: org.gnome.Platform 44 (com a extensão org.gnome.Platform.Locale "
        "44). O Flatpak desinstala destes os que ainda estiverem sem uso, e nada além deles.");
    EXPECT_FALSE(mine.rebuildable) << "never preselected";
    // What du counts for the two runtimes, not the whole runtime folder.
    const std::string du = dir_ / "du.txt";
    // du is given both folders in one call: -B1 counts in bytes and -c adds a total as the last
    // line, which tail and cut reduce to its number. In a single run du counts a file with several
    // hard links once, so the total is no plain sum when the folders share files.
    ASSERT_EQ(
        std::system(
            ("du -s -c -B1 '" + gnome + "' '" + locale + "' | tail -n 1 | cut -f1 > '" + du + "'").c_str()),
        0);
    // The file ends with cut's line break, so the text is taken up to the first one before it is
    // compared with the decimal number.
    EXPECT_EQ(std::to_string(mine.measurement.allocatedBytes),
              test::readFile(du).substr(0, test::readFile(du).find('\n')));

    const StorageFinding& small = *found[1];
    EXPECT_EQ(small.title, "Runtimes do Flatpak sem uso · instalação extra");
    // This secures the premise of the checks around it: the runtime was made with 1 MiB of content
    // and the bound is 50 MiB, so the row is offered for review although it is small.
    EXPECT_LT(small.measurement.allocatedBytes, 50 << 20);
    EXPECT_EQ(small.disposition, StorageDisposition::review);
    EXPECT_EQ(small.removal, RemovalMethod::flatpakUnusedRuntimes(extra, {"runtime/org.old.Platform/x86_64/1"}));
    EXPECT_EQ(small.reason,
              "Nenhum aplicativo instalado usa: org.old.Platform 1. O Flatpak desinstala destes os que ainda "
              "estiverem sem uso, e nada além deles.");
}

}  // namespace
}  // namespace tidvane
