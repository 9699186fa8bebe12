// conda's package caches judged by `conda clean --packages`: an extracted
// package stays while any environment conda knows records it in its
// conda-meta or holds its files by links, wherever that environment lies:
// an install's base or envs/, a folder of a .condarc's envs_dirs, or a prefix
// only ~/.conda/environments.txt lists. And while conda may be installing
// into the cache (it extracts first and links after), nothing of it goes.
// Real files, laid out as conda does; real processes and a real tar.

#include "safety/conda_packages.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "inspection/inspection_command.h"
#include "platform/date.h"
#include "platform/spawn.h"
#include "safety/store_test_home.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRecentText =
    "Pacotes deste cache mudaram na última hora: o conda pode estar instalando e ainda não ligou o pacote ao "
    "ambiente. Analise de novo mais tarde.";

class CondaPackagesTest : public test::StoreHomeTest {
protected:
    // The gate judges an hour and more after the fixture was laid out, unless a test moves its clock,
    // over a process table of the test's own in which nothing runs: a conda at work elsewhere on the
    // machine (another test's, the developer's) is no concern of these tests.
    CondaPackagesTest() : pkgs_(home("miniforge3/pkgs")) {
        clockAt(platform::now() + 2h);
        std::filesystem::create_directories(dir_.path() + "/system/proc/self");
        safety_.systemRoot = dir_.path() + "/system";
    }

    void clockAt(platform::Date now) {
        safety_.now = [now] { return now; };
    }

    std::string package(const std::string& name) const {
        return test::condaPackage(pkgs_, name, "lib/lib" + name.substr(0, name.find('-')) + ".so");
    }
    // An environment at `prefix` whose conda-meta records `name` as conda writes it.
    void environmentWith(const std::string& prefix, const std::string& name) const {
        test::writeTextFile(
            prefix + "/conda-meta/" + name + ".json",
            R"({"name":")" + name.substr(0, name.find('-')) + R"(","fn":")" + name + R"(.conda"})");
    }

    std::string pkgs_;
};

// The later of the modification and change times of `path`.
platform::Date changedAt(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    const auto at = [](const struct timespec& time) {
        return platform::fromUnixNanoseconds(static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec);
    };
    return std::max(at(info.st_mtim), at(info.st_ctim));
}

// One package per way an environment uses it; each case is one thing conda
// checks, and a package nothing uses is the only one that may go.
TEST_F(CondaPackagesTest, EveryEnvironmentCondaKnowsKeepsWhatItUses) {
    struct Case {
        const char* rule;
        std::string package;
        std::function<void(const std::string&)> use;
        std::optional<std::string> user;
    };
    const std::vector<Case> cases{
        {"a named environment of the install records it", "numpy-2.1.1-py312h58c1407_0",
         [&](const std::string& p) {
             environmentWith(home("miniforge3/envs/ml"), platform::lastPathComponent(p));
         },
         "O ambiente ~/miniforge3/envs/ml usa este pacote."},
        {"an environment of another install (~/.conda/envs) names its archive", "scipy-1.14-py312_0",
         [&](const std::string& p) {
             test::writeTextFile(home(".conda/envs/old/conda-meta/python-3.12.json"),
                                 R"({"name":"scipy","extracted_package_dir":")" + p + R"("})");
         },
         "O ambiente ~/.conda/envs/old usa este pacote."},
        {"conda create -p ~/work/proj/.env: listed only in ~/.conda/environments.txt", "torch-2.4-cuda_0",
         [&](const std::string& p) {
             environmentWith(home("work/proj/.env"), platform::lastPathComponent(p));
             test::writeTextFile(home(".conda/environments.txt"),
                                 home("miniforge3") + "\n" + home("work/proj/.env") + "\n");
         },
         "O ambiente ~/work/proj/.env usa este pacote."},
        {"envs_dirs of ~/.condarc, a flow list with ~", "jax-0.4-py312_0",
         [&](const std::string& p) {
             environmentWith(home("envs-a/gpu"), platform::lastPathComponent(p));
             test::writeTextFile(home(".condarc"), "channels:\n  - conda-forge\nenvs_dirs: [~/envs-a]\n");
         },
         "O ambiente ~/envs-a/gpu usa este pacote."},
        {"envs_dirs of ~/.config/conda/condarc, a block list with $HOME", "arrow-17-h1_0",
         [&](const std::string& p) {
             environmentWith(home("envs b/etl"), platform::lastPathComponent(p));
             test::writeTextFile(home(".config/conda/condarc"),
                                 "envs_dirs:\n  - \"$HOME/envs b\"  # data\nchannel_priority: strict\n");
         },
         "O ambiente ~/envs b/etl usa este pacote."},
        {"envs_dirs of the install's own .condarc", "polars-1.0-py312_0",
         [&](const std::string& p) {
             environmentWith(home("envs-c/web"), platform::lastPathComponent(p));
             test::writeTextFile(home("miniforge3/.condarc"), "envs_dirs:\n- " + home("envs-c") + "\n");
         },
         "O ambiente ~/envs-c/web usa este pacote."},
        {"a file hard-linked into an environment", "zlib-1.3.1-hb9d3cd8_2",
         [&](const std::string& p) {
             test::writeTextFile(home("miniforge3/envs/web/conda-meta/history"), "");
             ASSERT_EQ(
                 ::link((p + "/lib/libzlib.so").c_str(), home("miniforge3/envs/web/lib/libzlib.so").c_str()),
                 0);
         },
         "O ambiente ~/miniforge3/envs/web usa arquivos deste pacote por links físicos."},
        {"a file soft-linked from the base (conda does not check these)", "six-1.16.0-pyhd8ed1ab_0",
         [&](const std::string& p) {
             test::writeTextFile(home("miniforge3/conda-meta/history"), "");
             std::filesystem::create_directories(home("miniforge3/lib"));
             ASSERT_EQ(::symlink((p + "/lib/libsix.so").c_str(), home("miniforge3/lib/libsix.so").c_str()),
                       0);
         },
         "O ambiente ~/miniforge3 usa arquivos deste pacote por links simbólicos."},
        {"a file with a hard link no known environment holds", "openssl-3.3.2-hb9d3cd8_0",
         [&](const std::string& p) {
             ASSERT_EQ(::link((p + "/lib/libopenssl.so").c_str(), home("libssl-copy").c_str()), 0);
         },
         "Arquivos deste pacote têm outros links físicos; um ambiente pode usá-los."},
        {"nothing uses it", "pandas-2.2.0-py312_0", [](const std::string&) {}, std::nullopt},
    };
    std::filesystem::create_directories(home("miniforge3/envs/web/lib"));
    for (const auto& item : cases) {
        const std::string path = package(item.package);
        item.use(path);
    }
    const auto environments = CondaPackages::knownEnvironments(home());
    ASSERT_TRUE(environments);
    for (const auto& [rule, name, use, user] : cases) {
        const std::string path = pkgs_ + "/" + name;
        EXPECT_EQ(CondaPackages::user(path, environments, home()), user) << rule;
        EXPECT_EQ(refusal(path), user ? std::optional<std::string>(*user + " " + path) : std::nullopt)
            << rule;
    }
    const std::string stray = test::writeSizedFile(pkgs_ + "/stray/file", 10);
    EXPECT_FALSE(CondaPackages::isExtractedPackage(pkgs_ + "/stray"));
    EXPECT_EQ(refusal(pkgs_ + "/stray"), std::nullopt) << stray;
}

// The environment variables name envs_dirs too.
TEST_F(CondaPackagesTest, EnvironmentFoldersFromTheEnvironment) {
    const std::string path = package("cuda-12-h0_0");
    environmentWith(home("scratch/envs/train"), "cuda-12-h0_0");
    EXPECT_EQ(refusal(path), std::nullopt);
    env_.set("CONDA_ENVS_PATH", "/nonexistent:" + home("scratch/envs"));
    EXPECT_EQ(refusal(path), "O ambiente ~/scratch/envs/train usa este pacote. " + path);
}

// Where environments lie cannot be told: every package stays.
TEST_F(CondaPackagesTest, AConfigurationNotUnderstoodKeepsEveryPackage) {
    const std::string path = package("pandas-2.2.0-py312_0");
    const std::string unknown =
        "Não foi possível ler a configuração do conda (.condarc ou environments.txt); um ambiente pode usar "
        "este pacote. " +
        path;
    for (const std::string& condarc :
         {std::string("envs_dirs: [~/a,\n  ~/b]\n"), std::string("envs_dirs:\n  - envs\n"),
          std::string("envs_dirs:\n  nested: x\n")}) {
        test::writeTextFile(home(".condarc"), condarc);
        EXPECT_EQ(refusal(path), unknown) << condarc;
    }
    test::writeTextFile(home(".condarc"), "envs_dirs: []\n");
    EXPECT_EQ(refusal(path), std::nullopt);
    const auto answer = answerAsOwner([&] {
        if (::chmod(home(".condarc").c_str(), 0) != 0) return std::string("chmod failed");
        return refusal(path).value_or("offered");
    });
    EXPECT_EQ(answer, unknown);
    ::chmod(home(".condarc").c_str(), 0644);
}

// conda extracts a package as tar does: its files keep the archive's old
// modification times and only their change time says it came now. Until
// conda links it, no environment uses it; within the hour it holds back every
// package and archive of its cache, the settled ones included.
TEST_F(CondaPackagesTest, APackageUnpackedWithinTheHourHoldsBackTheWholeCache) {
    const std::string settled = package("pandas-2.2.0-py312_0");
    const std::string archive = test::writeSizedFile(pkgs_ + "/pandas-2.2.0-py312_0.conda", 100);
    platform::Date settledAt{};
    for (const auto& path : {settled, settled + "/info", archive}) settledAt = std::max(settledAt, changedAt(path));
    // The unpacking comes strictly after: wait until the file system's clock has moved on.
    const std::string probe = test::writeTextFile(dir_.path() + "/probe", "");
    while (changedAt(probe) <= settledAt) ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);

    const std::string staging = dir_.path() + "/staging";
    test::condaPackage(staging, "numpy-2.1.1-py312_0", "lib/libnumpy.so");
    const std::string tarball = dir_.path() + "/numpy.tar";
    ASSERT_EQ(InspectionCommand::run("/bin/tar", {"-cf", tarball, "--mtime=@1700000000", "-C", staging, "."}, 60)
                  .exitCode,
              0);
    // Judged at a moment when only what comes next is within the hour.
    const platform::Date beforeUnpacking = changedAt(probe);
    clockAt(settledAt + 1h + (beforeUnpacking - settledAt) / 2);
    for (const auto& path : {settled, archive}) EXPECT_EQ(refusal(path), std::nullopt) << path;

    ASSERT_EQ(InspectionCommand::run("/bin/tar", {"-xf", tarball, "-C", pkgs_}, 60).exitCode, 0);
    const std::string fresh = pkgs_ + "/numpy-2.1.1-py312_0";
    struct stat unpacked {};
    ASSERT_EQ(::lstat(fresh.c_str(), &unpacked), 0);
    EXPECT_EQ(unpacked.st_mtime, 1700000000);
    for (const auto& path : {fresh, settled, archive}) EXPECT_EQ(refusal(path), kRecentText + (" " + path)) << path;

    clockAt(changedAt(fresh) + 1h + 1s);
    for (const auto& path : {fresh, settled, archive}) EXPECT_EQ(refusal(path), std::nullopt) << path;
}

// While a conda process runs it may be between extracting and linking:
// every package and archive of the caches stays until it ends. One an
// environment uses keeps saying which.
TEST_F(CondaPackagesTest, ARunningCondaHoldsBackEveryPackageAndArchiveUntilItEnds) {
    const std::string unused = package("pandas-2.2.0-py312_0");
    const std::string used = package("numpy-2.1.1-py312_0");
    environmentWith(home("miniforge3/envs/ml"), "numpy-2.1.1-py312_0");
    const std::string archive = test::writeSizedFile(pkgs_ + "/zlib-1.3.1-hb9d3cd8_2.tar.bz2", 100);
    // Not conda's cache: an archive of that name elsewhere is judged by nothing here.
    const std::string elsewhere = test::writeSizedFile(home("data/pkgs/results.tar.bz2"), 100);
    const std::string conda = dir_.path() + "/bin/conda";
    std::filesystem::create_directories(dir_.path() + "/bin");
    std::filesystem::create_symlink("/bin/sleep", conda);
    platform::ChildProcess child = platform::ChildProcess::spawn(
        {.executable = conda, .arguments = {"60"}, .environment = {}, .stdoutPath = {}, .stderrPath = {}});
    safety_.systemRoot = "/";  // where the child runs
    const std::string running = "O conda está em execução (conda, processo " + std::to_string(child.pid()) +
                                ") e pode estar instalando pacotes deste cache; analise de novo quando ele terminar.";

    for (const auto& path : {unused, archive}) EXPECT_EQ(refusal(path), running + " " + path) << path;
    EXPECT_EQ(refusal(used), "O ambiente ~/miniforge3/envs/ml usa este pacote. " + used);
    EXPECT_EQ(refusal(elsewhere), std::nullopt);

    ASSERT_TRUE(child.signal(SIGKILL));
    child.wait();
    for (const auto& path : {unused, archive}) EXPECT_EQ(refusal(path), std::nullopt) << path;
}

// conda at work, by its command line: the program itself, or a Python
// running its script or module, whatever options come first.
TEST(CondaProcesses, CondaAtWorkIsToldByItsProgramOrScript) {
    struct Case {
        std::vector<std::string> arguments;
        bool conda;
    };
    const std::vector<Case> cases{
        {{"/home/u/miniforge3/bin/python3.12", "/home/u/miniforge3/bin/conda", "create", "-n", "web"}, true},
        {{"/opt/conda/bin/python", "-s", "-X", "utf8", "/opt/conda/bin/conda", "install"}, true},
        {{"python3", "-m", "conda", "install", "numpy"}, true},
        {{"python3", "-Im", "conda.cli.main", "update"}, true},
        {{"python", "-W", "ignore", "-mconda_env", "create"}, true},
        {{"/home/u/miniforge3/bin/python3.12", "/home/u/miniforge3/bin/conda-build", "recipe"}, true},
        {{"mamba", "install", "-y", "scipy"}, true},
        {{"/home/u/.local/bin/micromamba", "create", "-p", "/tmp/env"}, true},
        {{"/tmp/Miniforge3/_conda", "constructor", "--extract-conda-pkgs"}, true},
        {{"conda.exe", "install"}, true},
        {{"/usr/bin/python3", "-c", "import conda"}, false},
        {{"/usr/bin/python3", "/usr/bin/jupyter-lab", "--notebook-dir=conda"}, false},
        {{"/bin/bash", "-c", "conda install numpy"}, false},
        {{"/usr/bin/vim", "environment-conda.yml"}, false},
        {{"/usr/bin/anaconda-navigator"}, false},
        {{}, false},
    };
    for (const auto& [arguments, conda] : cases) {
        std::string shown;
        for (const auto& argument : arguments) shown += argument + " ";
        EXPECT_EQ(CondaPackages::isCondaProcess(arguments), conda) << shown;
    }
}

// Where the process table cannot be read, whether conda runs is unknown:
// nothing of the cache goes.
TEST_F(CondaPackagesTest, AProcessTableThatCannotBeReadKeepsEveryPackage) {
    package("pandas-2.2.0-py312_0");
    // A folder with no proc/ in it stands for a system whose table is not mounted.
    EXPECT_EQ(CondaPackages::runningCommandLines(dir_.path()), std::nullopt);
    EXPECT_EQ(CondaPackages::cacheBusy(pkgs_, std::nullopt, platform::now() + 2h),
              "Não foi possível verificar os processos em execução; o conda pode estar instalando pacotes deste "
              "cache.");
    EXPECT_EQ(CondaPackages::cacheBusy(pkgs_, CondaPackages::CommandLines{}, platform::now() + 2h), std::nullopt);
    // And so right before a removal.
    const std::string unused = pkgs_ + "/pandas-2.2.0-py312_0";
    EXPECT_EQ(refusal(unused), std::nullopt);
    safety_.systemRoot = dir_.path();
    EXPECT_EQ(refusal(unused),
              "Não foi possível verificar os processos em execução; o conda pode estar instalando pacotes deste "
              "cache. " +
                  unused);
}

}  // namespace
}  // namespace tidvane
