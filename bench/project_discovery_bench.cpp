// The two project discoveries of one analysis, run side by side as the
// analysis runs them, over a home whose "dev" folder holds 300 git
// repositories (30 of them with two linked worktrees each) and 2,000
// project-artifact candidates (1,800 ignored node_modules folders inside the
// repositories, 200 in plain folders). Both fan git out: the repository
// discovery asks every repository for its worktrees and every worktree for
// its state; the artifact discovery asks git, through the safety rules,
// whether each candidate is ignored.
//
// Besides the time, it reports what matters for the 35-second git window: the
// peak number of git processes running at once (sampled from /proc every
// millisecond) and how much of the git work was done inside the window.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/artifact_discovery.h"
#include "analysis/repository_discovery.h"
#include "platform/paths.h"
#include "platform/spawn.h"

namespace {

using namespace tidvane;
namespace fs = std::filesystem;

constexpr int repositoryCount = 300;
constexpr int repositoriesWithWorktrees = 30;
constexpr int projectsPerRepository = 6;
constexpr int plainProjects = 200;

void git(const std::string& folder, std::vector<std::string> arguments) {
    std::vector<std::string> line{"-C", folder, "-c", "user.email=b@example.com", "-c", "user.name=Bench"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    platform::SpawnOptions options;
    options.executable = "/usr/bin/git";
    options.arguments = line;
    auto child = platform::ChildProcess::spawn(options);
    const auto status = child.wait();
    if (!status.exited || status.code != 0) {
        std::fprintf(stderr, "git failed in %s\n", folder.c_str());
        std::abort();
    }
}

void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// Children of this process whose command is git, and all children.
std::pair<int, int> countChildren() {
    const std::string self = std::to_string(::getpid());
    int gits = 0;
    int all = 0;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
        std::string state, ppid;
        std::istringstream rest(line.substr(close + 2));
        rest >> state >> ppid;
        if (ppid != self) continue;
        ++all;
        gits += comm == "git" ? 1 : 0;
    }
    if (proc) ::closedir(proc);
    return {gits, all};
}

struct Fixture {
    std::string root;
    std::string home;

    Fixture() {
        if (!std::getenv("TIDVANE_READ_WORKER")) {
            const auto self = fs::read_symlink("/proc/self/exe");
            ::setenv("TIDVANE_READ_WORKER",
                     (self.parent_path().parent_path() / "bin/TidvaneReadWorker").c_str(), 1);
        }
        char pattern[] = "/tmp/tidvane-discovery-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        home = root + "/home";
        ::setenv("HOME", (root + "/git-home").c_str(), 1);

        // One repository made by git, copied: a repository does not care where it lies.
        const std::string model = root + "/model";
        fs::create_directories(model);
        git(model, {"init", "-q", "-b", "main"});
        write(model + "/.gitignore", "node_modules/\n");
        for (int p = 0; p < projectsPerRepository; ++p) {
            write(model + "/p" + std::to_string(p) + "/package.json", "{}");
            write(model + "/p" + std::to_string(p) + "/node_modules/dep/index.js", "x");
        }
        git(model, {"add", "-A"});
        git(model, {"commit", "-q", "-m", "start"});
        for (int r = 0; r < repositoryCount; ++r) {
            const std::string repository = home + "/dev/repo" + std::to_string(r);
            fs::create_directories(home + "/dev");
            fs::copy(model, repository, fs::copy_options::recursive);
            if (r < repositoriesWithWorktrees) {
                for (int w = 0; w < 2; ++w) {
                    const std::string name = "repo" + std::to_string(r) + "-wt" + std::to_string(w);
                    git(repository, {"worktree", "add", "-q", "-b", name, home + "/dev/" + name});
                }
            }
        }
        for (int p = 0; p < plainProjects; ++p) {
            const std::string project = home + "/Projects/plain" + std::to_string(p);
            write(project + "/package.json", "{}");
            write(project + "/node_modules/dep/index.js", "x");
        }
    }
    ~Fixture() { fs::remove_all(root); }
};

void BM_ProjectDiscoveries(benchmark::State& state) {
    static Fixture fixture;
    for (auto _ : state) {
        std::atomic<bool> sampling{true};
        std::atomic<int> peakGits{0};
        std::atomic<int> peakChildren{0};
        std::thread sampler([&] {
            while (sampling) {
                const auto [gits, all] = countChildren();
                if (gits > peakGits) peakGits = gits;
                if (all > peakChildren) peakChildren = all;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

        ScanControl control;
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        ArtifactDiscovery artifacts;
        double artifactSeconds = 0;
        std::thread artifactJob([&] {
            artifacts = discoverArtifacts(fixture.home, {}, control);
            artifactSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        });
        const auto repositories = discoverRepositories(
            {fixture.home, {}, ReadInventory::create(), {}, FileUsageSnapshot{}, &control});
        const double repositorySeconds = std::chrono::duration<double>(Clock::now() - start).count();
        artifactJob.join();
        sampling = false;
        sampler.join();

        std::size_t assessed = 0;
        for (const auto& worktree : repositories.worktrees) assessed += worktree.resource ? 1 : 0;
        std::size_t offered = 0;
        for (const auto& item : artifacts.items) offered += item.protection ? 0 : 1;
        state.counters["worktrees_found"] = static_cast<double>(repositories.worktrees.size());
        state.counters["worktrees_assessed"] = static_cast<double>(assessed);
        state.counters["listing_pending"] = repositories.listingPending ? 1 : 0;
        state.counters["artifact_candidates"] = static_cast<double>(artifacts.items.size());
        state.counters["artifacts_confirmed_by_git"] = static_cast<double>(offered);
        state.counters["repositories_s"] = repositorySeconds;
        state.counters["artifacts_s"] = artifactSeconds;
        state.counters["peak_git_processes"] = peakGits.load();
        state.counters["peak_child_processes"] = peakChildren.load();
        // What the window left undone is the figure itself; only a wrong
        // set-up stops the run.
        if (artifacts.items.size() != repositoryCount * projectsPerRepository + plainProjects) {
            state.SkipWithError("the artifact walk did not see every candidate");
        }
    }
}
BENCHMARK(BM_ProjectDiscoveries)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
