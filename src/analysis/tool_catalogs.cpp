/*
 * Builds the rows for caches and installs left by code editors, package managers and the mise
 * version manager. Each of the three scan functions works on its own: it derives paths from the
 * home folder or an environment variable and hands them to the scanner with a title and either a
 * note or a reason to preserve. Fixed tables give paths that are appended as they are, while
 * folders with variable contents are listed first, so an empty listing simply gives no rows.
 * Nothing is removed here.
 */
#include "analysis/tool_catalogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/desktop/app_caches.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "safety/conda_packages.h"

namespace tidvane {
namespace {

constexpr const char* kGemCacheNote =
    "Arquivos .gem em cache após a instalação; podem ser removidos sem afetar as gems instaladas.";
constexpr const char* kOllamaPreserve = "Modelos baixados. Remova os que não usa com ollama rm, sem apagar a pasta inteira.";
constexpr const char* kGoModulesNote =
    "Módulos baixados pelo Go, somente leitura como o Go os deixa; é o que go clean -modcache apaga. "
    "O próximo build baixa de novo os que usar.";
constexpr const char* kCondaPreserve =
    "Cache de pacotes do conda. O que conda clean remove com segurança aparece item a item: pacotes baixados, "
    "cache de índices e pacotes extraídos que nenhum ambiente usa.";
constexpr const char* kCondaArchiveNote =
    "Pacote baixado pelo conda, já extraído ou instalado; é o que conda clean --tarballs apaga. Uma nova "
    "instalação baixa de novo o que precisar.";
constexpr const char* kCondaIndexNote = "Índices dos canais baixados pelo conda; são baixados de novo quando preciso.";
constexpr const char* kCondaUnusedNote =
    "Pacote extraído que nenhum ambiente usa: nenhum conda-meta o cita e nenhum ambiente tem links para os "
    "arquivos dele. É o que conda clean --packages apaga.";
constexpr const char* kCondaUnusedConsequence =
    "Quando um ambiente precisar deste pacote, o conda o extrai de novo do pacote baixado ou o baixa outra vez.";
constexpr const char* kPnpmNote =
    "Pacotes baixados pelo pnpm; os node_modules dos projetos os têm por links físicos e continuam "
    "funcionando. O pnpm baixa de novo o que faltar; pnpm store prune remove só o que nenhum projeto usa.";
constexpr const char* kKotlinNativeNote =
    "Compilador Kotlin/Native baixado pelo plugin do Gradle; o próximo build baixa de novo a versão que usar.";
constexpr const char* kKotlinDaemonLogNote = "Log do daemon do Kotlin; um novo é criado quando o daemon inicia.";
constexpr const char* kKotlinNative = ".konan";
constexpr const char* kKotlinDaemon = ".kotlin/daemon";

// What an editor's folder that is no cache loses: its old logs, its crash
// reports. The caches read as their category says.
std::function<std::string(const StorageMeasurement&)> editorFolderConsequence(std::string_view folder) {
    if (folder == "logs") return consequenceOf({RowWords::logsLost});
    // Matched against the whole relative name from the editor table, so the slash has to stay in
    // step with that entry.
    if (folder == "Crashpad/completed")
        return consequenceOf({RowWords::own, "Você perderá estes relatórios de falhas antigos."});
    // An empty function: a name such as "GPUCache" gets no wording of its own.
    return {};
}

// Per-version gem folders: RubyGems' own, and the one Debian's RubyGems
// installs a user's gems in, told apart in the title.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kGemInstalls{{
    {".gem/ruby", ""},
    {".local/share/gem/ruby", ", ~/.local/share/gem"},
}};

constexpr const char* kPoetryCache = ".cache/pypoetry";
// A bare folder name, compared with the last path component of what lies in the Poetry cache.
constexpr const char* kPoetryEnvironments = "virtualenvs";
constexpr const char* kPoetryEnvironmentNote =
    "Ambiente virtual de um projeto, criado pelo Poetry com os pacotes que o projeto instalou; poetry install "
    "o recria na pasta do projeto, se ela ainda existir.";
constexpr const char* kMiseInstalls = ".local/share/mise/installs";
constexpr const char* kMiseDownloads = ".local/share/mise/downloads";

// lstat says the entry itself is a symbolic link; an entry that cannot be
// read says nothing, and counts as no link.
bool isSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Splits the installed versions of one tool into a single current one, which is preserved, and the
// rest, which are offered for review. The current one is found by comparing resolved paths, not
// names.
void offerVersions(IntelligentStorageScanner& scanner, const std::string& toolFolder) {
    const std::string tool = platform::lastPathComponent(toolFolder);
    // mise's alias links (latest, a major version) are not versions of their own.
    std::vector<std::string> versions = scanner.children(toolFolder);
    // Must come before the choice of a current version. With a real folder 20.1.0 and links "20"
    // and "latest" to it, all three would resolve to the same path and each would get its own row
    // as the main version.
    std::erase_if(versions, isSymbolicLink);
    // Highest version first, because the front element stands in as the current one when there is
    // no "latest" link. Names are compared as numbers, since plain text order would put 9.0.0
    // ahead of 20.1.0.
    std::stable_sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
        return platform::compareNumeric(platform::lastPathComponent(a), platform::lastPathComponent(b)) > 0;
    });
    // Taking front() of an empty vector is undefined, so a tool folder that holds nothing but
    // links has to leave here, without rows.
    if (versions.empty()) return;

    // The link wins over the version order: with 18.2.0 and 20.1.0 installed and "latest" pointing
    // to 18.2.0, it is 18.2.0 that is preserved and 20.1.0 that goes to review. Without such a
    // link the front of the sorted list, 20.1.0, is taken.
    const std::string latest = platform::appendPath(toolFolder, "latest");
    // Both sides without links: `latest` resolves through a home reached by a
    // link (/home -> /var/home) as well, and must still find its version.
    const std::string current = platform::resolveSymlinks(isSymbolicLink(latest) ? latest : versions.front());
    for (const auto& entry : versions) {
        const std::string version = platform::lastPathComponent(entry);
        if (platform::resolveSymlinks(entry) == current) {
            scanner.append(entry, {.title = "mise · " + tool + " " + version + " (versão principal)",
                                   .category = JunkCategory::devCaches,
                                   .preserve = "Versão mais recente/ativa de " + tool + " no mise; preservada por padrão."});
        } else {
            scanner.append(entry, {.title = "mise · " + tool + " " + version + " (versão adicional/antiga)",
                                   .category = JunkCategory::devCaches,
                                   .review = true,
                                   .note = "Versão extra de " + tool + " instalada em ~/.local/share/mise. Se nenhum "
                                           "projeto antigo exigir " + version +
                                           ", pode ser removida para liberar espaço."});
        }
    }
}

// The root that the cargoCacheFolders entries are relative to. The variable replaces the default,
// so caches under ~/.cargo are not offered when it points elsewhere.
std::string cargoHome(const IntelligentStorageScanner& scanner) {
    return platform::absoluteEnvironmentPath("CARGO_HOME").value_or(scanner.inHome(".cargo"));
}

// Where `go` keeps downloaded modules: $GOMODCACHE, else pkg/mod of the first
// folder of $GOPATH (a list, as PATH is), else ~/go/pkg/mod.
std::string goModuleCache(const IntelligentStorageScanner& scanner) {
    // Checked first because it names the cache folder itself, so nothing is appended to it,
    // whereas GOPATH names a parent that still needs pkg/mod.
    if (auto cache = platform::absoluteEnvironmentPath("GOMODCACHE")) return *cache;
    if (auto path = platform::absoluteEnvironmentPath("GOPATH")) {
        // For "/work/go:/opt/go" the colon is at index 8, which leaves "/work/go" and gives
        // /work/go/pkg/mod. With no colon find returns npos, and substr then keeps the whole
        // string.
        return platform::appendPath(path->substr(0, path->find(':')), "pkg/mod");
    }
    return scanner.inHome("go/pkg/mod");
}

// conda's package cache stays as a whole; what `conda clean` removes safely
// is offered piece by piece: the downloaded archives, the index cache and
// the extracted packages no environment uses. A used one stays, saying which
// environment uses it; while conda may be installing into a cache, none of
// its packages and archives goes.
void offerCondaPackageCaches(IntelligentStorageScanner& scanner) {
    // Gathered once, ahead of the loop, so that a package in any of the caches is checked against
    // the environments of all installs and not just those of its own.
    const auto environments = CondaPackages::knownEnvironments(scanner.home);
    for (const auto install : condaInstalls) {
        const std::string pkgs = platform::appendPath(scanner.inHome(install), "pkgs");
        // Tells apart rows for the same package in two installs, such as " (miniconda3)" and "
        // (miniforge3)".
        const std::string where = " (" + std::string(install) + ")";
        scanner.append(pkgs, {.title = "conda · pacotes baixados" + where,
                              .category = JunkCategory::devCaches,
                              .preserve = kCondaPreserve});
        const auto entries = scanner.children(pkgs);
        // One answer serves the whole cache, and it is asked for only when there are entries it
        // could apply to. A value is the reason shown for preserving; nullopt means nothing holds
        // the entries back.
        const auto busy = entries.empty() ? std::nullopt
                                          : CondaPackages::cacheBusy(pkgs, scanner.usage.processArguments,
                                                                     scanner.now());
        // Each entry falls into the first case that fits: index cache, archive, extracted package.
        // One that fits none gets no row and stays covered by the preserved row for pkgs as a
        // whole.
        for (const auto& entry : entries) {
            const std::string name = platform::lastPathComponent(entry);
            if (name == "cache") {
                scanner.append(entry, {.title = "conda · cache de índices" + where,
                                       .category = JunkCategory::devCaches,
                                       .review = true,
                                       .note = kCondaIndexNote});
            } else if (CondaPackages::isArchiveName(name)) {
                // An archive is recognised by its name alone and is not checked against the
                // environments; only a busy cache preserves it.
                scanner.append(entry, {.title = "conda · pacote baixado " + name + where,
                                       .category = JunkCategory::devCaches,
                                       .review = true,
                                       .preserve = busy,
                                       .note = kCondaArchiveNote});
            } else if (CondaPackages::isExtractedPackage(entry)) {
                // Being used by an environment takes precedence over a busy cache as the reason
                // shown. The package is left open to review only when both are empty.
                const auto user = CondaPackages::user(entry, environments, scanner.home);
                scanner.append(entry, {.title = "conda · pacote extraído " + name + where,
                                       .category = JunkCategory::devCaches,
                                       .review = true,
                                       .preserve = user ? user : busy,
                                       .note = kCondaUnusedNote,
                                       .sizedConsequence = [](const StorageMeasurement&) {
                                           // The text is the same for any size, so the measurement
                                           // is ignored. The lambda captures nothing and can
                                           // therefore be called after this loop has moved on.
                                           return std::string(kCondaUnusedConsequence);
                                       }});
            }
        }
    }
}

void offerNodeAndPythonStores(IntelligentStorageScanner& scanner) {
    offerCondaPackageCaches(scanner);
    std::vector<std::string> pnpmStores;
    if (auto pnpmHome = platform::absoluteEnvironmentPath("PNPM_HOME")) {
        pnpmStores.push_back(platform::appendPath(*pnpmHome, "store"));
    }
    // Pushed whether or not PNPM_HOME is set: the variable adds a place to look, unlike
    // CARGO_HOME, which replaces the default.
    pnpmStores.push_back(scanner.inHome(".local/share/pnpm/store"));
    for (const auto& store : pnpmStores) {
        scanner.append(store, {.title = "pnpm · store de pacotes",
                               .category = JunkCategory::devCaches,
                               .review = true,
                               .note = kPnpmNote});
    }
    // Poetry keeps the environments of the projects it manages beside its
    // package cache: each one is a project's, never part of the cache.
    for (const auto& child : scanner.children(scanner.inHome(kPoetryCache))) {
        const std::string name = platform::lastPathComponent(child);
        // A child such as "artifacts" becomes one row, "Poetry · artifacts". The environments
        // folder is the exception: it gets no row of its own and is opened one level further.
        if (name != kPoetryEnvironments) {
            scanner.append(child, {.title = "Poetry · " + name, .category = JunkCategory::devCaches});
            continue;
        }
        for (const auto& environment : scanner.children(child)) {
            // Marked as not rebuildable because recreating an environment takes the project's own
            // folder, which may no longer exist; for the same reason each one goes to review
            // separately.
            scanner.append(environment,
                           {.title = "Poetry · ambiente " + platform::lastPathComponent(environment),
                            .category = JunkCategory::devCaches,
                            .review = true,
                            .note = kPoetryEnvironmentNote,
                            .rebuildable = false});
        }
    }
    scanner.append(scanner.inHome(".nvm/.cache"),
                   {.title = "nvm · downloads em cache", .category = JunkCategory::devCaches});
}

void offerKotlin(IntelligentStorageScanner& scanner) {
    for (const auto& child : scanner.children(scanner.inHome(kKotlinNative))) {
        const std::string name = platform::lastPathComponent(child);
        // Keeps out the other folders of .konan. Two of them, dependencies and cache, already have
        // rows from packageManagerCacheLocations and would otherwise be offered a second time
        // under a compiler's title.
        if (!name.starts_with(kotlinNativePrebuiltPrefix)) continue;
        scanner.append(child, {.title = "Kotlin/Native · " + name,
                               .category = JunkCategory::devCaches,
                               .review = true,
                               .note = kKotlinNativeNote});
    }
    // Only its logs: the daemon finds a running instance by the other files there.
    for (const auto& child : scanner.children(scanner.inHome(kKotlinDaemon))) {
        const std::string name = platform::lastPathComponent(child);
        // Tested on the end of the name, so a file with ".log" in the middle and another suffix
        // after it is left out.
        if (!name.ends_with(".log")) continue;
        scanner.append(child, {.title = "Kotlin · log do daemon (" + name + ")",
                               .category = JunkCategory::devCaches,
                               .note = kKotlinDaemonLogNote,
                               .sizedConsequence = consequenceOf({RowWords::logsLost})});
    }
}

}  // namespace

// Tries both possible folders of each editor on whatever system it runs, so no platform switch is
// needed; a folder that is not there is passed over before any row is built.
void scanEditors(IntelligentStorageScanner& scanner) {
    for (const auto& [macFolder, linuxFolder, title] : EditorCatalog::editors) {
        // The same caches wherever the editor's build keeps its folder.
        for (const auto& folder : {scanner.inHome("Library/Application Support/" + std::string(macFolder)),
                                   scanner.inHome(".config/" + std::string(linuxFolder))}) {
            // An editor that is not installed leaves no trace at all in the report.
            struct stat info {};
            // Any failure of lstat skips this folder, not the editor: the other location is still
            // tried. The entry itself is examined without following it, so a link to a folder kept
            // elsewhere counts as present.
            if (::lstat(folder.c_str(), &info) != 0) continue;
            for (const auto cache : EditorCatalog::editorCacheFolderNames) {
                // The names are relative paths and may have more than one part:
                // "Crashpad/completed" reaches a folder two levels down. They are appended on the
                // name alone, without a check that each exists.
                scanner.append(platform::appendPath(folder, cache),
                               {.title = std::string(title) + " · " + std::string(cache),
                                .category = JunkCategory::editorCaches,
                                .sizedConsequence = editorFolderConsequence(cache)});
            }
            const std::string serviceWorker =
                platform::appendPath(folder, EditorCatalog::editorServiceWorkerCache);
            // Unlike the names in the loop above, this path has to pass a test on the disk before
            // it gets a row.
            if (platform::isElectronCache(serviceWorker)) {
                scanner.append(serviceWorker, {.title = std::string(title) + " · " +
                                                        std::string(EditorCatalog::editorServiceWorkerCache),
                                               .category = JunkCategory::editorCaches});
            }
        }
    }
}

// Order matters only for the sequence in which rows are appended; no step uses the result of an
// earlier one, apart from the Cargo root computed just before its table.
void scanPackageManagers(IntelligentStorageScanner& scanner) {
    for (const auto& cache : packageManagerCacheLocations) offerCache(scanner, scanner.home, cache);
    const std::string cargo = cargoHome(scanner);
    // The same helper as for the home table but with another root: with CARGO_HOME at /data/cargo,
    // "registry/cache" means /data/cargo/registry/cache.
    for (const auto& cache : cargoCacheFolders) offerCache(scanner, cargo, cache);
    scanner.append(goModuleCache(scanner), {.title = "Go · cache de módulos",
                                            .category = JunkCategory::devCaches,
                                            .review = true,
                                            .note = kGoModulesNote});
    offerNodeAndPythonStores(scanner);
    offerKotlin(scanner);
    for (const auto& [gems, where] : kGemInstalls) {
        // The children are Ruby versions, and only the cache folder inside each is offered, not
        // the version folder that holds it. For 3.2.0 the titles end in "(3.2.0)" and "(3.2.0,
        // ~/.local/share/gem)", so the two places can be told apart.
        for (const auto& child : scanner.children(scanner.inHome(gems))) {
            scanner.append(platform::appendPath(child, "cache"),
                           {.title = "RubyGems · pacotes .gem (" + platform::lastPathComponent(child) +
                                     std::string(where) + ")",
                            .category = JunkCategory::devCaches,
                            .note = kGemCacheNote});
        }
    }
    // One row for the whole folder, preserved, because models are meant to be removed one at a
    // time through ollama itself.
    scanner.append(scanner.inHome(".ollama/models"), {.title = "Modelos do Ollama", .preserve = kOllamaPreserve});
}

void scanVersionManagers(IntelligentStorageScanner& scanner) {
    const auto toolFolders = scanner.children(scanner.inHome(kMiseInstalls));
    // Passes on the full list before the loop, in which offerVersions asks for the children of
    // these same folders one by one.
    scanner.prefetchChildren(toolFolders);
    for (const auto& toolFolder : toolFolders) {
        // Looked at between tools, so a tool already begun gets all its rows. Stopping ends only
        // this loop, and the downloads row below is still appended. The control pointer is used
        // without a null check and must be set whenever there are tool folders.
        if (scanner.control->stopped()) break;
        offerVersions(scanner, toolFolder);
    }
    scanner.append(scanner.inHome(kMiseDownloads),
                   {.title = "mise · downloads em cache",
                    .category = JunkCategory::devCaches,
                    .note = "Instaladores baixados pelo mise; podem ser apagados com segurança."});
}

}  // namespace tidvane
