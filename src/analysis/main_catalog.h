#pragma once

// The main storage catalog: the fixed places every analysis looks at (user
// caches and logs, Xcode's build folders, package-manager caches, ~/.cache,
// Chrome's code-signing clones, downloads, tool version stores and the large
// places shown for information only), and the developer sub-catalogs it runs.
// Paths are relative to the scanner's home folder unless absolute.

#include <array>
#include <string_view>

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

// A home-relative place and the title of its row.
struct CatalogLocation {
    std::string_view path;
    std::string_view title;
};

// A place shown for information only, with the text that says why it stays.
struct PreservedLocation {
    std::string_view path;
    std::string_view title;
    std::string_view preserve;
};

namespace MainCatalog {

inline constexpr std::array<CatalogLocation, 9> developerCacheLocations{{
    {".npm/_cacache", "npm"},
    {".gradle/caches", "Gradle"},
    {".bun/install/cache", "Bun"},
    {".cargo/registry/cache", "Cargo"},
    {"Library/Caches/com.apple.dt.Xcode", "Xcode"},
    {"Library/Developer/CoreSimulator/Caches", "Cache de simuladores"},
    {".triton/cache", "Triton · kernels compilados"},
    {".nv/ComputeCache", "CUDA · cache de compilação"},
    {".continue/index", "Continue · índice do código"},
}};

// Offered for review when the path names Docker, the Gradle wrapper or
// downloaded data sets (slow to download again).
inline constexpr std::array<CatalogLocation, 8> developerLeftoverLocations{{
    {".keras/datasets", "Keras · conjuntos de dados baixados"},
    {".npm/_npx", "Pacotes temporários do npm/npx"},
    {".gradle/wrapper", "Distribuições do Gradle"},
    {".expo/ios-simulator-app-cache", "Cache do Expo para iOS"},
    {".expo/expo-go", "Downloads do Expo Go"},
    {"Library/Application Support/Claude/Cache", "Cache do Claude Desktop"},
    {"Library/Application Support/Claude/Code Cache", "Cache de código do Claude Desktop"},
    {"Library/Application Support/com.docker.install", "Instalador antigo pendente do Docker Desktop"},
}};

// ~/.cache is to Linux what Library/Caches is elsewhere: its children are the
// user's caches, but for these folders a later catalog names more precisely.
inline constexpr std::array<std::string_view, 2> dotCacheNamedElsewhere{"JetBrains", "pypoetry"};

// Folders of ~/.cache that hold installed models or runtimes (exact names).
inline constexpr std::array<std::string_view, 2> modelRuntimeFolderNames{"huggingface", "lm-studio"};

inline constexpr std::array<std::string_view, 4> partialDownloadExtensions{"part", "crdownload", "download", "tmp"};
// Installers as the Linux desktop downloads them stand beside dmg and pkg.
inline constexpr std::array<std::string_view, 8> installerExtensions{"dmg", "pkg",        "deb",     "rpm",
                                                                     "appimage", "flatpakref", "flatpak", "snap"};

inline constexpr std::array<PreservedLocation, 12> preservedLocations{{
    {"Library/Application Support/Google/Chrome", "Dados e perfis do Chrome",
     "Contém perfis, preferências e componentes instalados; preservar."},
    {"Library/Application Support/Google/Chrome/OptGuideOnDeviceModel", "Modelo local do Chrome",
     "Modelo instalado para recursos do navegador; não é uma cópia temporária."},
    {"Library/Application Support/Claude", "Dados do Claude",
     "Inclui máquina virtual, histórico e configurações; preservar a pasta completa."},
    {"Library/Application Support/Cursor", "Dados do Cursor",
     "Inclui histórico, configurações e dados dos projetos; preservar a pasta completa."},
    {"Library/Developer/CoreSimulator/Devices", "Dados dos simuladores iOS",
     "Desligado não significa descartável: contém aplicativos e dados de testes."},
    {".android/avd", "Emuladores Android", "Contém dados e snapshots de emuladores; preservar mesmo quando desligados."},
    {"Library/Developer/Xcode/Archives", "Arquivos de distribuição Xcode", "Archives e símbolos de distribuição preservados."},
    {"Library/Developer/Xcode/iOS DeviceSupport", "Suporte a dispositivos iOS",
     "Componentes de desenvolvimento instalados; revisar no Xcode."},
    {"Library/Containers/com.docker.docker/Data", "Disco e dados Docker",
     "Não apagar Docker.raw: contém containers, imagens e bancos de dados."},
    {"Library/Application Support/Claude/vm_bundles", "Máquina virtual Claude",
     "Dados da máquina virtual; não é cache descartável."},
    {"Library/pnpm/store", "Store pnpm",
     "Usar o gerenciador para identificar dependências sem uso; preservar o store completo."},
    {"Library/Android/sdk", "SDK Android",
     "Ferramentas e imagens instaladas; revisar no gerenciador do SDK."},
}};

// Podman's rootless storage holds files of other user ids and layers that
// only podman knows how to let go: never removed file by file, only through
// `podman image prune` when podman is installed.
inline constexpr std::string_view podmanTitle = "Podman · imagens e containers";
inline constexpr std::string_view podmanPreserve =
    "Imagens, containers e volumes do Podman; libere espaço com podman image prune, nunca apagando os "
    "arquivos.";
inline constexpr std::string_view podmanMissingPreserve =
    "Imagens, containers e volumes do Podman; o podman não está instalado, então nada aqui é removido.";
inline constexpr std::string_view podmanNothingToPrunePreserve =
    "Imagens, containers e volumes do Podman; não há imagens sem uso para o podman image prune remover.";
inline constexpr std::string_view podmanNote =
    "Só as imagens sem nome que nenhum container usa saem, pelo podman image prune: o tamanho é o das "
    "camadas só delas. O restante do armazenamento (imagens com nome, containers e volumes) fica.";
inline constexpr std::string_view podmanConsequence =
    "O Podman apaga as imagens sem uso; ele as baixa de novo quando um container precisar delas.";

// Why an Android SDK stays, wherever it lies (also Android Studio's Linux
// default, offered after the fixed rows when no variable names an SDK).
inline constexpr std::string_view androidSdkPreserve = preservedLocations.back().preserve;

// Why the newest version of a tool stays while older ones are offered for review.
inline constexpr std::string_view currentVersionPreserve = "Versão atual, recente ou não verificável; preservar.";

// Listed only so the report says whether the app could read them.
inline constexpr std::array<std::string_view, 3> accessProbeFolders{".Trash", "Library/Mail", "Library/Messages"};

// Absolute places a deep analysis shows for information (after the catalog).
inline constexpr std::array<std::string_view, 3> deepInventoryRoots{"/Applications", "/Library", "/opt/homebrew"};

}  // namespace MainCatalog

// The main catalog: offers every place above to the gate, in the fixed order
// that decides which row wins a path, and runs the developer sub-catalogs
// under their timing keys.
void scanFiles(IntelligentStorageScanner& scanner);

}  // namespace tidvane
