// conda's package caches judged by `conda clean --packages`: an extracted
// package stays while any environment conda knows records it in its
// conda-meta or holds its files by links, wherever that environment lies:
// an install's base or envs/, a folder of a .condarc's envs_dirs, or a prefix
// only ~/.conda/environments.txt lists. Real files, laid out as conda does.

#include "safety/conda_packages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "safety/store_test_home.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

class CondaPackagesTest : public test::StoreHomeTest {
protected:
    CondaPackagesTest() : pkgs_(home("miniforge3/pkgs")) {}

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

}  // namespace
}  // namespace tidvane
