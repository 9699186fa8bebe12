// What one sampling pass of the system monitor costs on this machine: every
// reading of the running system and the arithmetic over it, as the monitor's
// timer takes them every three seconds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "model/system_sampling.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/system_readings.h"

namespace {

using tidvane::platform::LinuxSystemReadings;

const LinuxSystemReadings& readings() {
    static const LinuxSystemReadings system;
    return system;
}

// The pass the timer runs while no screen shows the costlier readings.
void cheapPass(tidvane::ProcessorLoadSampler& load) {
    benchmark::DoNotOptimize(readings().disk());
    benchmark::DoNotOptimize(readings().memory());
    benchmark::DoNotOptimize(load.sample(readings().processorTicks()));
    benchmark::DoNotOptimize(readings().battery());
}

bool readingsWork(benchmark::State& state) {
    if (!readings().processorTicks() || !readings().memory() || !readings().disk() ||
        !readings().networkTotals()) {
        state.SkipWithError("a reading of the running system failed");
        return false;
    }
    return true;
}

void BM_CheapPass(benchmark::State& state) {
    if (!readingsWork(state)) return;
    tidvane::ProcessorLoadSampler load;
    for (auto _ : state) cheapPass(load);
}
BENCHMARK(BM_CheapPass);

// The pass while the popover is open, or a forced one: all six readings.
void BM_FullPass(benchmark::State& state) {
    if (!readingsWork(state)) return;
    tidvane::ProcessorLoadSampler load;
    tidvane::ThroughputSampler throughput(0);
    const int self = static_cast<int>(::getpid());
    std::size_t listed = 0;
    for (auto _ : state) {
        cheapPass(load);
        benchmark::DoNotOptimize(throughput.sample(readings().networkTotals(), 1));
        listed = tidvane::topMemoryApps(readings().runningApplications(), self).size();
    }
    state.counters["apps listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_FullPass);

// Where the full pass spends its time.
void BM_NetworkTotals(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(readings().networkTotals());
}
BENCHMARK(BM_NetworkTotals);

void BM_RunningApplications(benchmark::State& state) {
    std::size_t running = 0;
    for (auto _ : state) running = readings().runningApplications().size();
    state.counters["apps running"] = static_cast<double>(running);
}
BENCHMARK(BM_RunningApplications);

// The same walk when an application runs many processes (a browser does):
// each of them adds its status, start time and memory reads.
void BM_RunningApplicationsWithProcesses(benchmark::State& state) {
    char folder[] = "/tmp/tidvane-monitor-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::filesystem::create_directory(std::string(folder) + "/applications");
    std::ofstream(std::string(folder) + "/applications/sleeper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=sleep 600\n";
    std::vector<tidvane::platform::ChildProcess> children;
    tidvane::platform::SpawnOptions sleeper;
    sleeper.executable = "/bin/sleep";
    sleeper.arguments = {"600"};
    for (int i = 0; i < state.range(0); ++i)
        children.push_back(tidvane::platform::ChildProcess::spawn(sleeper));

    const tidvane::platform::RunningApplicationReader reader("/", {folder}, ::getuid());
    const auto running = reader.read();
    if (running.size() != 1 || running[0].processes.size() < children.size()) {
        state.SkipWithError("the sleeping children were not found");
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(reader.read());
    }
    children.clear();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RunningApplicationsWithProcesses)->Arg(40);

void BM_InstalledApplicationsUnchanged(benchmark::State& state) {
    // The desktop entries are parsed once and kept until a folder changes;
    // this is the check that they did not.
    const tidvane::platform::RunningApplicationReader reader("/", tidvane::platform::dataDirectories(),
                                                             ::getuid());
    std::size_t installed = 0;
    for (auto _ : state) installed = reader.installedApplications().size();
    state.counters["installed"] = static_cast<double>(installed);
}
BENCHMARK(BM_InstalledApplicationsUnchanged);

}  // namespace

BENCHMARK_MAIN();
