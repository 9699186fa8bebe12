#pragma once

// The caches of code editors, of package managers (with the RubyGems and
// Ollama stores) and the tool installs of the mise version manager.

#include <array>
#include <optional>
#include <string_view>

#include "analysis/catalog_support.h"
#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

namespace EditorCatalog {

struct Editor {
    std::string_view macFolder;    // under Library/Application Support
    std::string_view linuxFolder;  // under .config, where the editor's Linux build keeps the same folders
    std::string_view title;
};

// In row order.
inline constexpr std::array<Editor, 7> editors{{
    {"Code", "Code", "VS Code"},
    {"Code - Insiders", "Code - Insiders", "VS Code Insiders"},
    {"Cursor", "Cursor", "Cursor"},
    {"Windsurf", "Windsurf", "Windsurf"},
    {"Antigravity", "Antigravity", "Antigravity"},
    {"VSCodium", "VSCodium", "VSCodium"},
    {"Kiro", "Kiro", "Kiro"},
}};

// Looked at inside each editor's folder, in this order.
inline constexpr std::array<std::string_view, 9> editorCacheFolderNames{
    "Cache",    "CachedData",        "CachedExtensionVSIXs", "Code Cache",         "GPUCache",
    "DawnGraphiteCache", "DawnWebGPUCache", "logs", "Crashpad/completed"};

// A service worker's response cache, which the editor's webviews refill as
// they run. Offered only in a Chromium user-data folder (its "Local State"
// beside it): elsewhere a folder of that name may hold anything.
inline constexpr std::string_view editorServiceWorkerCache = "Service Worker/CacheStorage";

}  // namespace EditorCatalog

using PackageManagerCache = CacheLocation;

inline constexpr std::array<PackageManagerCache, 19> packageManagerCacheLocations{{
    {".yarn/berry/cache", "Yarn · cache global", false, std::nullopt},
    {".npm/_logs", "npm · logs", false, std::nullopt},
    {".node-gyp", "node-gyp · cabeçalhos baixados", false, std::nullopt},
    {".rustup/downloads", "rustup · downloads", false, std::nullopt},
    {".rustup/tmp", "rustup · temporários", false, std::nullopt},
    {".android/build-cache", "Android · cache de build", false, std::nullopt},
    {".cocoapods/repos", "CocoaPods · repositórios de specs", true,
     "Repositório de specs; o CDN do CocoaPods substitui o clone local na maioria dos projetos."},
    {".m2/repository", "Maven · repositório local", true,
     "Inclui artefatos instalados com mvn install, que precisariam ser publicados de novo."},
    {".nuget/packages", "NuGet · pacotes", true, std::nullopt},
    {".pub-cache/hosted", "Dart/Flutter · pacotes", true, std::nullopt},
    {".bundle/cache", "Bundler (Ruby/Rails) · cache de gems", false, "Cache de pacotes .gem baixados pelo Bundler."},
    {".gem/specs", "RubyGems · cache de índices (specs)", false,
     "Índices de versões do RubyGems; recriados automaticamente."},
    {".local/share/gem/specs", "RubyGems · cache de índices (specs)", false,
     "Índices de versões do RubyGems; recriados automaticamente."},
    {".konan/dependencies", "Kotlin/Native · toolchains baixados", true,
     "LLVM e bibliotecas de sistema baixados pelo Kotlin/Native; o próximo build baixa de novo o que usar, o que "
     "pode levar vários minutos."},
    {".konan/cache", "Kotlin/Native · cache de compilação", false,
     "Bibliotecas da plataforma já compiladas pelo Kotlin/Native; o próximo build as compila de novo."},
    {".cabal/packages", "Cabal (Haskell) · pacotes baixados", true,
     "Índice do Hackage e pacotes baixados pelo cabal; o próximo build baixa de novo o que usar."},
    {".stack/pantry", "Stack (Haskell) · índice e fontes de pacotes", true,
     "Índice do Hackage e fontes baixados pelo Stack; o próximo build baixa de novo o que usar."},
    {".stack/snapshots", "Stack (Haskell) · pacotes compilados", true,
     "Pacotes dos snapshots já compilados pelo Stack; o próximo build baixa e compila de novo os que usar, o que "
     "pode levar muito tempo."},
    {".julia/compiled", "Julia · pacotes pré-compilados", false,
     "Cache de pré-compilação do Julia; cada pacote é compilado de novo na próxima vez que for carregado."},
}};

// Where the Kotlin/Native compilers the Gradle plugin downloads lie: folders
// of ~/.konan named by this prefix and their version.
inline constexpr std::string_view kotlinNativePrebuiltPrefix = "kotlin-native-prebuilt-";

// Cargo's caches, relative to its home ($CARGO_HOME, else ~/.cargo).
inline constexpr std::array<PackageManagerCache, 5> cargoCacheFolders{{
    {"registry/cache", "Cargo", false, std::nullopt},
    {"registry/src", "Cargo · fontes extraídas", false, std::nullopt},
    {"registry/index", "Cargo · índice do registro", false,
     "Índice de versões dos registros; o Cargo baixa de novo o que precisar."},
    {"git/db", "Cargo · dependências Git", true, std::nullopt},
    {"git/checkouts", "Cargo · checkouts de dependências Git", false,
     "Cópias extraídas de git/db; o Cargo as recria no próximo build."},
}};

// The installs of conda and mamba whose pkgs/ folder holds the packages they
// downloaded and extracted; ".conda" keeps only that folder. What `conda
// clean` frees safely is offered from pkgs/, never their envs/ nor the base
// install around pkgs/.
inline constexpr std::array<std::string_view, 5> condaInstalls{"miniconda3", "anaconda3", "miniforge3",
                                                               "mambaforge", ".conda"};

// Each editor's cache folders, in its macOS folder and then in its Linux one
// (only where that folder exists).
void scanEditors(IntelligentStorageScanner& scanner);
// The package-manager caches, Cargo's (in $CARGO_HOME), Go's module cache,
// conda's package caches, the pnpm store and nvm's downloads, the Kotlin/Native
// compilers and the Kotlin daemon's logs, RubyGems' per-version caches (its
// own and where Debian's RubyGems installs a user's gems) and Ollama's models.
void scanPackageManagers(IntelligentStorageScanner& scanner);
// Every installed mise version (the current one preserved, the others for
// review) and mise's downloads.
void scanVersionManagers(IntelligentStorageScanner& scanner);

}  // namespace tidvane
