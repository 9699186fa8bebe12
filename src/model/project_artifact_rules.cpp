/*
 * Decides which folders are rebuildable project output, by folder name plus evidence on disk. A
 * fixed table pairs folder names with the files that must lie beside or inside them, and a lookup
 * walks it in order until one entry's evidence holds. Further queries find the project a folder
 * belongs to and tell whether its packages are recorded, so that it can be rebuilt. The table is
 * built once and not changed; the disk is read anew on each query that needs it, so answers follow
 * the files as they are at that moment.
 */
#include "model/project_artifact_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"

namespace tidvane {
namespace {

// A file or a folder, through symbolic links: a dangling link does not count.
bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Order matters, since rule() takes the first entry that fits: "build" is in both the Gradle and
// the CMake entry, so a build folder beside build.gradle is Gradle's even if it holds a
// CMakeCache.txt. Values are positional and must follow the order of Rule's fields.
std::vector<ProjectArtifactPolicy::Rule> makeRules() {
    const std::vector<std::string> rubyMarkers{"Gemfile", "config.ru", "Rakefile"};
    return {
        {{"node_modules"},
         {"package.json"},
         std::nullopt,
         "Dependências Node.js",
         "Rode npm/yarn/pnpm install para baixar as dependências novamente."},
        {{".next", ".nuxt", ".svelte-kit", ".turbo", ".parcel-cache", ".angular", ".expo"},
         {"package.json"},
         std::nullopt,
         "Cache de build JavaScript",
         "O próximo build ou servidor de desenvolvimento recria esta pasta."},
        {{".build"},
         {"Package.swift"},
         std::nullopt,
         "Build do Swift Package Manager",
         "O próximo swift build recompila o pacote e baixa as dependências."},
        {{"target"},
         {"Cargo.toml", "pom.xml"},
         std::nullopt,
         "Build Rust/Maven",
         "O próximo cargo build ou mvn package recompila o projeto."},
        {{"Pods"},
         {"Podfile"},
         std::nullopt,
         "Dependências CocoaPods",
         "Rode pod install para baixar os Pods novamente."},
        {{".venv", "venv"},
         {},
         "pyvenv.cfg",
         "Ambiente virtual Python",
         "Recrie o ambiente (python -m venv) e reinstale os pacotes.",
         true},
        {{".dart_tool"},
         {"pubspec.yaml"},
         std::nullopt,
         "Cache Dart/Flutter",
         "O próximo flutter pub get recria esta pasta."},
        // A multi-project build leaves a small build/ at its root (reports,
        // temporary files) beside the large ones of its subprojects: each counts.
        {{".gradle", "build"},
         {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"},
         std::nullopt,
         "Build Gradle",
         "O próximo build do Gradle recompila o projeto.",
         false,
         1},
        {{"tmp"},
         rubyMarkers,
         std::nullopt,
         "Temporários e cache Rails/Ruby",
         "O Rails recria tmp/cache, miniprofiler e sessões automaticamente."},
        {{"log"},
         rubyMarkers,
         std::nullopt,
         "Logs de desenvolvimento e teste Rails",
         "Arquivos development.log e test.log serão recriados vazios."},
        {{".local"},
         {"package.json", "Gemfile", "Package.swift", "Podfile", "Cargo.toml", ".gitignore"},
         std::nullopt,
         "Sandbox e SDKs locais do projeto (.local)",
         "Caches, SDKs ou builds isolados na pasta .local do projeto.",
         false,
         1'048'576,
         true},
        {{"build"},
         {},
         "CMakeCache.txt",
         "Build CMake",
         "O próximo cmake e build recriam a pasta e recompilam o projeto."},
        {{"dist"},
         {"package.json"},
         std::nullopt,
         "Build JavaScript (dist)",
         "O próximo build do projeto (npm run build) recria esta pasta."},
        {{"__pycache__"},
         {},
         std::nullopt,
         "Bytecode Python (__pycache__)",
         "O Python recria os arquivos .pyc na próxima execução.",
         false,
         1},
        // The linters' caches mark themselves as caches (CACHEDIR.TAG).
        {{".ruff_cache"},
         {},
         "CACHEDIR.TAG",
         "Cache do Ruff",
         "O Ruff recria o cache na próxima verificação.",
         false,
         1},
        {{".mypy_cache"},
         {},
         "CACHEDIR.TAG",
         "Cache do mypy",
         "O mypy recria o cache na próxima verificação, que demora um pouco mais.",
         false,
         1},
        {{".aider.tags.cache.v3"},
         {},
         "cache.db",
         "Cache de tags do aider",
         "O aider recria o mapa do repositório na próxima sessão.",
         false,
         1},
        {{".ipynb_checkpoints"},
         {},
         std::nullopt,
         "Cópias de segurança de notebooks Jupyter (.ipynb_checkpoints)",
         "São as cópias que o Jupyter guarda dos notebooks; sem elas, só a versão salva de cada notebook "
         "fica.",
         false,
         1,
         true,
         true},
    };
}

constexpr std::string_view kCopySuffix = "-checkpoint";

// The file a copy named "<name>-checkpoint<.ext>" keeps, "<name><.ext>", as
// Jupyter names it (the extension from the name's last dot, as Python's
// os.path.splitext takes it); nothing for a name no copy has.
std::optional<std::string> copiedName(std::string_view copy) {
    // Searches from the right, and at > 0 both demands a name before the suffix and keeps at - 1
    // from wrapping. "Untitled-checkpoint.ipynb" gives "Untitled.ipynb". In
    // "a-checkpoint.b-checkpointc" the last suffix is followed by "c", which is no extension, so
    // the earlier one is tried and gives "a.b-checkpointc".
    for (auto at = copy.rfind(kCopySuffix); at != std::string_view::npos && at > 0;
         at = copy.rfind(kCopySuffix, at - 1)) {
        const std::string_view extension = copy.substr(at + kCopySuffix.size());
        // What follows the suffix must be empty or a single extension: "a-checkpoint.tar.gz" has a
        // second dot and yields nothing.
        if (extension.empty() ||
            (extension.front() == '.' && extension.find('.', 1) == std::string_view::npos)) {
            return std::string(copy.substr(0, at)) + std::string(extension);
        }
    }
    return std::nullopt;
}

// Whether every entry of the folder of copies at `path` is a file that
// copies one still beside the folder. A folder that is not there holds no
// copy; one that cannot be read, or holds anything else, is kept.
bool everyCopyHasItsFile(std::string_view path, const std::string& parent) {
    const std::string folder(path);
    const auto names = platform::directoryNames(folder);
    if (!names) {
        struct stat status {};
        // lstat does not follow links, so a dangling link at this path counts as present and the
        // answer is false. Just ENOENT means absent; a folder that fails to list for lack of
        // permission also gives false.
        return ::lstat(folder.c_str(), &status) != 0 && errno == ENOENT;
    }
    // An empty folder passes. One subfolder, symbolic link or oddly named file fails the whole
    // folder, because removing it could lose something that has no other copy.
    return std::all_of(names->begin(), names->end(), [&](const std::string& name) {
        struct stat status {};
        const auto copied = copiedName(name);
        return copied && ::lstat(platform::appendPath(folder, name).c_str(), &status) == 0 &&
               S_ISREG(status.st_mode) && exists(platform::appendPath(parent, *copied));
    });
}

// The copies test is an extra condition and does not replace the others. A content marker is
// looked for inside the folder itself and settles the answer, so markers are not consulted then;
// markers are looked for beside the folder, and one is enough. A rule with neither, such as that
// of __pycache__, goes by name alone.
bool recognises(const ProjectArtifactPolicy::Rule& rule, std::string_view path, const std::string& parent) {
    if (rule.copiesFilesBeside && !everyCopyHasItsFile(path, parent)) return false;
    if (rule.contentMarker) return exists(platform::appendPath(path, *rule.contentMarker));
    if (rule.markers.empty()) return true;
    return std::any_of(rule.markers.begin(), rule.markers.end(), [&](const std::string& marker) {
        return exists(platform::appendPath(parent, marker));
    });
}

constexpr std::size_t kPyprojectReadLimit = 1 << 20;

// A pyproject.toml declares packages in a `dependencies` array ([project],
// PEP 621) or in a dependency table ([tool.poetry.dependencies],
// [dependency-groups]...). A file that only configures tools records none.
bool declaresDependencies(const std::string& pyproject) {
    const auto text = platform::readRegularFile(pyproject, kPyprojectReadLimit);
    // A file that cannot be read counts as declaring nothing, so the folder is not taken for one
    // whose packages are recorded.
    if (!text) return false;
    bool declares = false;
    platform::forEachLine(*text, [&](std::string_view line) {
        // Indentation is skipped, so a commented-out line starts with "#" here and matches neither
        // branch below.
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) return;
        line.remove_prefix(start);
        if (line.starts_with('[')) {
            const auto close = line.find(']');
            declares = declares || (close != std::string_view::npos &&
                                    line.substr(0, close).find("dependencies") != std::string_view::npos);
        } else if (line.starts_with("dependencies")) {
            const auto rest = line.substr(std::string_view("dependencies").size());
            const auto sign = rest.find_first_not_of(" \t");
            // The equals sign has to be the next thing after the word: "dependencies = [" counts,
            // "dependencies-extra = 1" does not.
            declares = declares || (sign != std::string_view::npos && rest[sign] == '=');
        }
    });
    return declares;
}

// Shared by recordsPackages and showsProject, so a name added here also makes its folder a
// project. The prefix and suffix test takes "requirements.txt" as well as "requirements-dev.txt".
bool isPackageRecord(std::string_view name) {
    if (name.starts_with("requirements") && name.ends_with(".txt")) return true;
    return name == "Pipfile" || name == "poetry.lock" || name == "uv.lock" || name == "environment.yml";
}

// What makes a folder a project of its own, besides the rules' markers and
// the records of packages. Not a .gitignore: any folder inside a project may
// hold one.
constexpr std::array<std::string_view, 6> kProjectFiles{".git",      "pyproject.toml", "setup.py",
                                                        "setup.cfg", "CMakeLists.txt", "go.mod"};

// A folder that cannot be listed shows no project, and projectFolder then goes on to the one above
// it.
bool showsProject(const std::string& folder) {
    const auto names = platform::directoryNames(folder);
    if (!names) return false;
    const auto marks = [](const std::string& name) {
        if (isPackageRecord(name)) return true;
        if (std::find(kProjectFiles.begin(), kProjectFiles.end(), name) != kProjectFiles.end()) return true;
        // The .local rule lists .gitignore among its markers, so it has to be left out by name
        // here.
        return name != ".gitignore" &&
               std::any_of(ProjectArtifactPolicy::rules().begin(), ProjectArtifactPolicy::rules().end(),
                           [&](const ProjectArtifactPolicy::Rule& rule) {
                               return std::find(rule.markers.begin(), rule.markers.end(), name) !=
                                      rule.markers.end();
                           });
    };
    return std::any_of(names->begin(), names->end(), [&](const std::string& name) {
        // The name test goes first, so the disk is asked just about entries that could count; a
        // dangling link does not.
        return marks(name) && exists(platform::appendPath(folder, name));
    });
}

}  // namespace

std::string ProjectArtifactPolicy::projectFolder(std::string_view path, std::string_view root) {
    const std::string parent = platform::parentPath(path);
    const std::string top(root);
    for (std::string folder = parent;; folder = platform::parentPath(folder)) {
        // The added slash keeps /home/u2 from passing as inside /home/u; "/" already ends in one.
        // Any other root must come without a trailing slash, or no folder would count as inside.
        const bool inside = folder == top || folder.starts_with(top == "/" ? top : top + "/");
        if (!inside) break;
        if (showsProject(folder)) return folder;
        // Ends the climb at the top, after that folder too has been tested.
        if (folder == top || folder == "/") break;
    }
    return parent;
}

bool ProjectArtifactPolicy::recordsPackages(const Rule& rule, std::string_view path) {
    // Rules that need no record pass without touching the disk.
    if (!rule.needsPackageRecord) return true;
    const std::string project = platform::parentPath(path);
    const auto names = platform::directoryNames(project);
    if (!names) return false;
    for (const auto& name : *names) {
        if (isPackageRecord(name) && exists(platform::appendPath(project, name))) return true;
    }
    // pyproject.toml is opened last, once no other record was found, because its presence alone
    // proves nothing and its text has to be read.
    return std::find(names->begin(), names->end(), "pyproject.toml") != names->end() &&
           declaresDependencies(platform::appendPath(project, "pyproject.toml"));
}

const std::vector<ProjectArtifactPolicy::Rule>& ProjectArtifactPolicy::rules() {
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // ends, so the pointers rule() returns stay valid.
    static const std::vector<Rule> table = makeRules();
    return table;
}

// Goes by the folder's name alone and reads no disk: a name listed in any rule with this flag
// answers true, whatever lies beside the folder.
bool ProjectArtifactPolicy::chosenByUser(std::string_view name) {
    return std::any_of(rules().begin(), rules().end(),
                       [&](const Rule& rule) { return rule.chosenByUser && rule.names.contains(name); });
}

// Null means that no entry has both the name and its evidence, so a name in the table is not
// enough: node_modules without a package.json beside it gets no rule. The name is compared first,
// which spares the disk for other folders.
const ProjectArtifactPolicy::Rule* ProjectArtifactPolicy::rule(std::string_view path) {
    const std::string name = platform::lastPathComponent(path);
    const std::string parent = platform::parentPath(path);
    for (const Rule& candidate : rules()) {
        if (candidate.names.contains(name) && recognises(candidate, path, parent)) return &candidate;
    }
    return nullptr;
}

}  // namespace tidvane
