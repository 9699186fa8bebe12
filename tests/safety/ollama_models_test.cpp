// Ollama's store judged by Ollama's own pull and prune: a blob stays while a
// manifest names it, and since a pull writes the manifest last, no unnamed
// blob and no partial download goes while a pull may be under way or an
// Ollama runs. Real files, and the processes of a /proc laid out as the
// kernel lays it out (the readers take a root for that).

#include "safety/ollama_models.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "safety/store_test_home.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

using test::digestOf;
using namespace std::chrono_literals;

// Sets the modification time; the change time is the system's (now).
void setModified(const std::string& path, platform::Date when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec stamp{seconds.count(), static_cast<long>((since - seconds) / 1ns)};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class OllamaModelsTest : public test::StoreHomeTest {
protected:
    OllamaModelsTest() : models_(home(".ollama/models")) {
        test::ollamaManifest(models_, "llama3/latest", digestOf('1'), {digestOf('2')});
        for (char c : {'1', '2'}) test::ollamaBlob(models_, blob(c), 1024);
    }

    static std::string blob(char c, const std::string& suffix = {}) {
        return "sha256-" + digestOf(c) + suffix;
    }
    std::string file(const std::string& name) const { return models_ + "/blobs/" + name; }
    // A file of the store written `age` before `now` by its modification time.
    std::string written(const std::string& name, platform::Date now, std::chrono::minutes age) const {
        const std::string path = test::ollamaBlob(models_, name, 512);
        setModified(path, now - age);
        return path;
    }

    // A process table below `root`/proc with one process per program.
    std::string processes(const std::vector<std::string>& programs) const {
        const std::string root = dir_.makeDir("system-" + std::to_string(++tables_));
        int pid = 1;
        for (const auto& program : programs) {
            const std::string folder = root + "/proc/" + std::to_string(pid++);
            std::filesystem::create_directories(folder);
            EXPECT_EQ(::symlink(program.c_str(), (folder + "/exe").c_str()), 0);
            test::writeTextFile(folder + "/cmdline", program + std::string(1, '\0'));
        }
        return root;
    }

    std::string models_;
    mutable int tables_ = 0;
};

// Each case lays out one state of the store and of the system, as Ollama
// leaves them, and names what stays; the rest of the store's unnamed blobs
// and partials may go.
TEST_F(OllamaModelsTest, NothingUnnamedGoesWhileAPullMayBeUnderWayOrAnOllamaRuns) {
    // Two hours ahead, files written now are two hours old by both their
    // times: the change time cannot be set back.
    const platform::Date later = platform::now() + 2h;
    const std::string pulling =
        "Arquivos de download do Ollama (-partial) foram gravados, copiados ou restaurados na última hora; "
        "um "
        "ollama pull pode estar em andamento.";
    const std::string serving = "O Ollama está em execução e pode estar baixando um modelo.";
    struct Case {
        const char* state;
        std::function<void()> lay;
        platform::Date now;
        std::vector<std::string> programs;
        std::optional<std::string> kept;  // the reason every unnamed blob and partial stays
    };
    const std::vector<Case> cases{
        {"a removed model's blob and a download abandoned three hours ago",
         [&] {
             written(blob('9'), later, 180min);
             written(blob('7', "-partial"), later, 180min);
             written(blob('7', "-partial-0"), later, 180min);
         },
         later,
         {"/usr/lib/systemd/systemd", "/usr/bin/bash"},
         std::nullopt},
        {"a pull under way: a finished layer no manifest names yet, the layer being written and the "
         "75-minute-old record of its first part",
         [&] {
             written(blob('9'), later, 5min);
             written(blob('8', "-partial"), later, 1min);
             written(blob('8', "-partial-0"), later, 75min);
         },
         later,
         {"/usr/bin/bash"},
         pulling},
        {"a -partial unpacked with its old modification time a moment ago: its change time is new",
         [&] {
             written(blob('9'), platform::now(), 180min);
             written(blob('7', "-partial"), platform::now(), 180min);
         },
         platform::now(),
         {"/usr/bin/bash"},
         pulling},
        {"a part's record written lately beside its -partial untouched for three hours: judged by the "
         "-partial",
         [&] {
             written(blob('9'), later, 180min);
             written(blob('7', "-partial"), later, 180min);
             written(blob('7', "-partial-1"), later, 2min);
         },
         later,
         {"/usr/bin/bash"},
         std::nullopt},
        {"a part's record written lately with no -partial beside it: judged by its own time",
         [&] {
             written(blob('9'), later, 180min);
             written(blob('7', "-partial-1"), later, 2min);
         },
         later,
         {"/usr/bin/bash"},
         pulling},
        {"ollama serve runs (started by systemd or by hand)",
         [&] {
             written(blob('9'), later, 180min);
             written(blob('7', "-partial"), later, 180min);
         },
         later,
         {"/usr/bin/bash", "/usr/local/bin/ollama"},
         serving},
        {"the program replaced while it runs still counts",
         [&] { written(blob('9'), later, 180min); },
         later,
         {"/usr/bin/ollama (deleted)"},
         serving},
    };
    for (const auto& [state, lay, now, programs, kept] : cases) {
        SCOPED_TRACE(state);
        std::filesystem::remove_all(models_ + "/blobs");
        for (char c : {'1', '2'}) test::ollamaBlob(models_, blob(c), 1024);
        lay();
        const auto store = OllamaModels::readStore(models_, now, processes(programs));
        for (const auto& entry : std::filesystem::directory_iterator(models_ + "/blobs")) {
            const std::string name = entry.path().filename();
            const bool named = name == blob('1') || name == blob('2');
            EXPECT_EQ(OllamaModels::keeps(store, name),
                      named ? std::optional<std::string>("Um modelo do Ollama usa este arquivo.") : kept)
                << name;
        }
    }
}

// What cannot be read proves nothing unused.
TEST_F(OllamaModelsTest, AStoreOrSystemNotReadWholeKeepsEveryUnnamedBlob) {
    const platform::Date later = platform::now() + 2h;
    written(blob('9'), later, 180min);
    const std::string bash = processes({"/usr/bin/bash"});
    EXPECT_EQ(OllamaModels::keeps(OllamaModels::readStore(models_, later, bash), blob('9')), std::nullopt);
    // No process table to read: an Ollama may run.
    EXPECT_TRUE(
        OllamaModels::keeps(OllamaModels::readStore(models_, later, dir_.makeDir("no-proc")), blob('9')));
    test::writeTextFile(models_ + "/manifests/registry.ollama.ai/library/broken/latest", "{\"layers\": [");
    EXPECT_EQ(OllamaModels::keeps(OllamaModels::readStore(models_, later, bash), blob('9')),
              "Não foi possível ler os manifestos do Ollama; nenhum arquivo de modelo será removido.");
}

// The gate asks the same rule right before each removal, on the running system.
TEST_F(OllamaModelsTest, TheGateAsksTheSameRule) {
    const platform::Date later = platform::now() + 2h;
    if (OllamaModels::readStore(models_, later).serving) GTEST_SKIP() << "an ollama runs on this machine";
    safety_.now = [later] { return later; };
    const std::string unnamed = written(blob('9'), later, 180min);
    const std::string abandoned = written(blob('7', "-partial"), later, 180min);
    EXPECT_EQ(refusal(file(blob('1'))), "Um modelo do Ollama usa este arquivo. " + file(blob('1')));
    EXPECT_EQ(refusal(unnamed), std::nullopt);
    EXPECT_EQ(refusal(abandoned), std::nullopt);
    const std::string writing = written(blob('8', "-partial"), later, 1min);
    for (const auto& path : {unnamed, abandoned, writing}) {
        EXPECT_EQ(
            refusal(path),
            "Arquivos de download do Ollama (-partial) foram gravados, copiados ou restaurados na última "
            "hora; um ollama pull pode estar em andamento. " +
                path);
    }
}

TEST_F(OllamaModelsTest, BlobNames) {
    const std::string hex = digestOf('a');
    for (const auto& [name, isBlob, isPartial] : std::vector<std::tuple<std::string, bool, bool>>{
             {"sha256-" + hex, true, false},
             {"sha256-" + hex + "-partial", false, true},
             {"sha256-" + hex + "-partial-12", false, true},
             {"sha256-" + hex + "-partial-", false, false},
             {"sha256-" + hex + "-partial-x", false, false},
             {"sha256-" + digestOf('A'), false, false},
             {"sha256-" + digestOf('a', 63), false, false},
             {"sha256:" + hex, false, false},
         }) {
        EXPECT_EQ(OllamaModels::isBlobName(name), isBlob) << name;
        EXPECT_EQ(OllamaModels::isPartialName(name), isPartial) << name;
    }
}

}  // namespace
}  // namespace tidvane
