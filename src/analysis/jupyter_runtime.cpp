/*
 * Turns the leftover runtime files of ended Jupyter kernels and servers into rows of the scanner.
 * The process list is derived once from the scanner's usage snapshot, and without it nothing is
 * offered. Each child of a runtime folder must then have a recognised name, be a regular file and
 * have no reason to be kept, in that order, before it is appended with the wording for its kind.
 */
#include "analysis/jupyter_runtime.h"

#include <sys/stat.h>

#include "analysis/catalog_support.h"
#include "platform/date.h"
#include "platform/file_url.h"

namespace tidvane {
namespace {

constexpr const char* kKernelNote =
    "Arquivo de conexão de um kernel do Jupyter que já terminou; o Jupyter cria outro a cada kernel.";
constexpr const char* kServerNote =
    "Arquivo de um servidor do Jupyter que já terminou; o Jupyter cria outros a cada servidor.";

// Nothing recreates them, and nothing needs them any more.
constexpr std::string_view kKernelConsequence = "Nada se perde: o kernel que usava este arquivo já terminou.";
constexpr std::string_view kServerConsequence =
    "Nada se perde: o servidor que usava este arquivo já terminou.";

// Uses lstat, so a link is refused even when it leads to a regular file; a file that has vanished
// since the listing is refused too.
bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void scanJupyterRuntime(IntelligentStorageScanner& scanner) {
    const auto processes = JupyterRuntime::processesOf(scanner.usage);
    // Without the running processes a live kernel's file cannot be told from a stale one.
    if (!processes) return;
    // Taken once, so every file is judged against the same moment.
    const platform::Date now = scanner.now();
    for (const auto& folder : JupyterRuntime::runtimeFolders(scanner.home)) {
        for (const auto& child : scanner.children(folder)) {
            const std::string name = platform::lastPathComponent(child);
            const auto file = JupyterRuntime::runtimeFileOf(name);
            if (!file || !isRegularFile(child)) continue;
            // Any reason returned keeps the file, and it gets no row at all.
            if (JupyterRuntime::keptBecause(child, *processes, now)) continue;
            const bool kernel = file->kind == JupyterRuntime::RuntimeFile::Kind::kernel;
            // The file name in parentheses tells several rows of one kind apart.
            scanner.append(child, {.title = std::string(kernel ? "Jupyter · kernel encerrado ("
                                                               : "Jupyter · servidor encerrado (") +
                                            name + ")",
                                   .category = JunkCategory::devCaches,
                                   .note = kernel ? kKernelNote : kServerNote,
                                   .sizedConsequence = consequenceOf(
                                       {RowWords::own, kernel ? kKernelConsequence : kServerConsequence})});
        }
    }
}

}  // namespace tidvane
