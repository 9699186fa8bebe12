#include "analysis/claude_catalog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/catalog_support.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"
#include "platform/unicode.h"
#include "safety/storage_paths.h"

namespace tidvane {
namespace {

// A temporary folder and what its removal means: none of them holds a session.
struct TemporaryFolder {
    std::string_view folder;
    std::string_view title;
    RemovalWords words;
};

constexpr std::string_view kClaudeCodeFolder = ".claude";
constexpr std::string_view kClaudeProjectsFolder = ".claude/projects";
constexpr std::string_view kClaudeDesktopFolder = "Library/Application Support/Claude";

constexpr TemporaryFolder kClaudeCodeCacheFolders[] = {
    {"debug", "Claude Code · logs de diagnóstico", {RowWords::logsLost}},
    {"shell-snapshots",
     "Claude Code · snapshots de terminal",
     {RowWords::own,
      "Nada se perde: o Claude Code grava um novo snapshot do terminal a cada sessão que inicia."}},
    {"paste-cache",
     "Claude Code · cache de colagens",
     {RowWords::own, "Os textos colados em prompts antigos, guardados aqui, se perdem."}},
    {"statsig",
     "Claude Code · cache de configuração remota",
     {RowWords::own, "O Claude Code baixa de novo a configuração remota na próxima sessão."}},
    {"telemetry",
     "Claude Code · telemetria pendente",
     {RowWords::own, "A telemetria ainda não enviada é descartada."}},
    {"cache", "Claude Code · cache CLI", {RowWords::refilled}},
};
constexpr std::string_view kClaudeCodeCacheNote =
    "Arquivos temporários do Claude Code; recriados quando necessário.";

constexpr TemporaryFolder kClaudeDesktopCacheFolders[] = {
    {"GPUCache", "Claude Desktop · GPUCache", {RowWords::refilled}},
    {"DawnGraphiteCache", "Claude Desktop · DawnGraphiteCache", {RowWords::refilled}},
    {"DawnWebGPUCache", "Claude Desktop · DawnWebGPUCache", {RowWords::refilled}},
    {"GraphiteDawnCache", "Claude Desktop · GraphiteDawnCache", {RowWords::refilled}},
    {"logs", "Claude Desktop · logs", {RowWords::logsLost}},
};
constexpr std::string_view kClaudeDesktopCacheNote =
    "Cache gráfico/logs do Claude Desktop; recriados automaticamente.";
constexpr std::string_view kOlderVersionConsequence =
    "Só esta versão anterior sai; a versão atual continua instalada.";

// Each holds one folder per installed version, named by the version.
constexpr std::string_view kClaudeDesktopVersionedFolders[] = {"claude-code", "claude-code-vm"};

constexpr std::size_t kSessionReadLimit = 65'536;
constexpr std::int64_t kIdleProjectDays = 30;
constexpr const char* kResumeNotice = " Estas conversas deixam de aparecer no /resume.";

CatalogRow aiRow(std::string title) { return {.title = std::move(title), .category = JunkCategory::aiTools}; }

// Newest version first; names compare with their digit runs as numbers.
std::vector<std::string> versionsNewestFirst(std::vector<std::string> children) {
    std::erase_if(children, [](const std::string& child) {
        return !platform::beginsWithNumeric(platform::lastPathComponent(child));
    });
    std::stable_sort(children.begin(), children.end(), [](const std::string& a, const std::string& b) {
        return platform::compareNumeric(platform::lastPathComponent(a), platform::lastPathComponent(b)) > 0;
    });
    return children;
}

void offerVersions(IntelligentStorageScanner& scanner, const std::string& desktop) {
    for (const auto name : kClaudeDesktopVersionedFolders) {
        const std::string component(name);
        const auto versions = versionsNewestFirst(scanner.children(platform::appendPath(desktop, name)));
        if (versions.empty()) continue;
        const std::string current = platform::lastPathComponent(versions.front());
        CatalogRow newest = aiRow("Claude Desktop · " + component + " v" + current + " (atual)");
        newest.preserve = "Versão mais recente instalada de " + component + "; preservada.";
        offerKeepingSqliteUnits(scanner, versions.front(), newest);
        for (auto older = versions.begin() + 1; older != versions.end(); ++older) {
            CatalogRow row = aiRow("Claude Desktop · " + component + " v" +
                                   platform::lastPathComponent(*older) + " (versão antiga)");
            row.note = "Versão anterior substituída pela v" + current + ".";
            row.sizedConsequence = consequenceOf({RowWords::own, kOlderVersionConsequence});
            offerKeepingSqliteUnits(scanner, *older, row);
        }
    }
}

// A path of a session's own words names a folder only when it is absolute,
// holds no NUL byte and never climbs: anything else could name a place the
// session never ran in.
bool namesFolder(const std::string& path) {
    if (!path.starts_with('/') || path.find('\0') != std::string::npos) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        if (rest.substr(0, slash) == "..") return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

void offerProject(IntelligentStorageScanner& scanner, const std::string& project) {
    struct Session {
        std::string path;
        std::optional<platform::Date> modified;
    };
    std::vector<Session> sessions;
    for (auto& child : scanner.children(project)) {
        if (platform::pathExtension(child) != "jsonl") continue;
        auto modified = platform::modificationDate(child);
        sessions.push_back({std::move(child), modified});
    }
    if (sessions.empty()) return;

    std::optional<platform::Date> lastActivity;
    for (const auto& session : sessions) {
        if (session.modified && (!lastActivity || *session.modified > *lastActivity))
            lastActivity = session.modified;
    }
    std::stable_sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) {
        return a.modified.value_or(platform::Date::min()) > b.modified.value_or(platform::Date::min());
    });

    std::optional<std::string> workingDirectory;
    for (const auto& session : sessions) {
        if ((workingDirectory = sessionWorkingDirectory(session.path))) break;
    }

    std::string name = platform::lastPathComponent(project);
    if (workingDirectory) {
        name = platform::lastPathComponent(*workingDirectory);
        // Only a certain absence says the project is gone: a folder on a
        // volume that is not mounted, or behind a parent we cannot read, may
        // well be alive, and is judged by its idle days like any other.
        if (folderPresence(*workingDirectory) == FolderPresence::removed) {
            CatalogRow row = aiRow("Claude Code · conversas de " + name + " (pasta removida)");
            row.review = true;
            row.note = "A pasta do projeto não existe mais (" + *workingDirectory + ")." + kResumeNotice;
            offerKeepingSqliteUnits(scanner, project, row);
            return;
        }
    }

    const auto days = daysSince(lastActivity);
    if (!days || *days < kIdleProjectDays) return;
    const std::string count = std::to_string(*days);
    CatalogRow row = aiRow("Claude Code · conversas de " + name + " (" + count + "d sem uso)");
    row.review = true;
    row.note = "Nenhuma sessão neste projeto há " + count + " dias." + kResumeNotice;
    offerKeepingSqliteUnits(scanner, project, row);
}

}  // namespace

void scanClaudeCode(IntelligentStorageScanner& scanner) {
    const std::string code = platform::appendPath(scanner.home, kClaudeCodeFolder);
    for (const auto& [folder, title, words] : kClaudeCodeCacheFolders) {
        CatalogRow row = aiRow(std::string(title));
        row.note = std::string(kClaudeCodeCacheNote);
        row.sizedConsequence = consequenceOf(words);
        offerKeepingSqliteUnits(scanner, platform::appendPath(code, folder), row);
    }

    const std::string desktop = platform::appendPath(scanner.home, kClaudeDesktopFolder);
    for (const auto& [folder, title, words] : kClaudeDesktopCacheFolders) {
        CatalogRow row = aiRow(std::string(title));
        row.note = std::string(kClaudeDesktopCacheNote);
        row.sizedConsequence = consequenceOf(words);
        offerKeepingSqliteUnits(scanner, platform::appendPath(desktop, folder), row);
    }

    offerVersions(scanner, desktop);

    for (const auto& project : scanner.children(platform::appendPath(scanner.home, kClaudeProjectsFolder))) {
        if (scanner.control->stopped()) continue;
        offerProject(scanner, project);
    }
}

std::optional<std::string> sessionWorkingDirectory(const std::string& sessionFile) {
    // A session is the tool's own file: a link or a special file in its place
    // is not read.
    const auto head = platform::readRegularFilePrefix(sessionFile, kSessionReadLimit, /*followLink=*/false);
    if (!head) return std::nullopt;
    std::optional<std::string> found;
    platform::forEachLine(head.content, [&](std::string_view line) {
        if (found || line.empty()) return;
        // A line cut by the read limit does not parse and is passed over.
        const auto value = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!value.is_object()) return;
        const auto cwd = value.find("cwd");
        if (cwd == value.end() || !cwd->is_string()) return;
        const auto& path = cwd->get_ref<const std::string&>();
        if (namesFolder(path)) found = platform::standardizePath(path);
    });
    return found;
}

FolderPresence folderPresence(const std::string& folder, std::span<const std::string_view> volumeParents) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) return FolderPresence::present;
    if (errno != ENOENT) return FolderPresence::unknown;

    const std::string parent = platform::parentPath(folder);
    const platform::UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd) return FolderPresence::unknown;

    // Under a parent of removable volumes the folder's own volume is mounted
    // only when one of the first two levels below that parent, above the
    // folder, is a mount root: an empty mount point left behind says nothing
    // about the folder, and a missing folder right in such a parent is most
    // likely a volume that is not mounted.
    for (const auto volumes : volumeParents) {
        if (!StoragePaths::contains(std::string(volumes), parent)) continue;
        std::string level(volumes);
        const std::string_view below =
            std::string_view(folder).substr(volumes.size() == 1 ? 1 : volumes.size() + 1);
        std::size_t start = 0;
        bool mounted = false;
        for (int depth = 0; depth < 2; ++depth) {
            const auto end = below.find('/', start);
            if (end == std::string_view::npos) break;  // the folder itself is not a level above it
            level = platform::appendPath(level, below.substr(start, end - start));
            const platform::UniqueFd levelFd(
                ::open(level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (levelFd && platform::isMountRoot(levelFd.get())) {
                mounted = true;
                break;
            }
            start = end + 1;
        }
        if (!mounted) return FolderPresence::unknown;
    }
    return FolderPresence::removed;
}

}  // namespace tidvane
