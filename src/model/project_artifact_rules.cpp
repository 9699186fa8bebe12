#include "model/project_artifact_rules.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/file_url.h"

namespace tidvane {
namespace {

// A file or a folder, through symbolic links: a dangling link does not count.
bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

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
         "Recrie o ambiente (python -m venv) e reinstale os pacotes."},
        {{".dart_tool"},
         {"pubspec.yaml"},
         std::nullopt,
         "Cache Dart/Flutter",
         "O próximo flutter pub get recria esta pasta."},
        {{".gradle", "build"},
         {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"},
         std::nullopt,
         "Build Gradle",
         "O próximo build do Gradle recompila o projeto."},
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
         "Caches, SDKs ou builds isolados na pasta .local do projeto."},
    };
}

bool recognises(const ProjectArtifactPolicy::Rule& rule, std::string_view path, const std::string& parent) {
    if (rule.contentMarker) return exists(platform::appendPath(path, *rule.contentMarker));
    return std::any_of(rule.markers.begin(), rule.markers.end(), [&](const std::string& marker) {
        return exists(platform::appendPath(parent, marker));
    });
}

}  // namespace

const std::vector<ProjectArtifactPolicy::Rule>& ProjectArtifactPolicy::rules() {
    static const std::vector<Rule> table = makeRules();
    return table;
}

const ProjectArtifactPolicy::Rule* ProjectArtifactPolicy::rule(std::string_view path) {
    const std::string name = platform::lastPathComponent(path);
    const std::string parent = platform::parentPath(path);
    for (const Rule& candidate : rules()) {
        if (candidate.names.contains(name) && recognises(candidate, path, parent)) return &candidate;
    }
    return nullptr;
}

}  // namespace tidvane
