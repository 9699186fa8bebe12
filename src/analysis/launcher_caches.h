#pragma once

// The caches and logs of game launchers and recorders on Linux: Steam's
// (in ~/.local/share/Steam and in what ~/.steam/steam leads to, each install
// once), Heroic's and OBS Studio's. Never what a game or its player keeps:
// Steam's installed games (steamapps/common), Proton prefixes with saved
// games (steamapps/compatdata) and the players' own data (userdata).

#include <array>
#include <optional>
#include <string_view>

#include "analysis/catalog_support.h"
#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

namespace LauncherCaches {

// Where Steam may be installed, relative to the home, in this order.
inline constexpr std::array<std::string_view, 2> steamRoots{".local/share/Steam", ".steam/steam"};

// Relative to a Steam install, in row order.
inline constexpr std::array<CacheLocation, 5> steamCaches{{
    {"steamapps/shadercache", "Steam · cache de shaders", true,
     "Shaders compilados dos jogos; o Steam os baixa ou compila de novo, e as primeiras partidas podem "
     "engasgar.",
     JunkCategory::userCaches},
    {"appcache/httpcache", "Steam · cache de downloads da loja", false, std::nullopt, JunkCategory::userCaches},
    {"appcache/librarycache", "Steam · imagens da biblioteca", false, std::nullopt, JunkCategory::userCaches},
    {"config/htmlcache", "Steam · cache do navegador interno", false, std::nullopt, JunkCategory::userCaches},
    {"logs", "Steam · logs", false, std::nullopt, JunkCategory::userLogs},
}};

// Downloads and updates Steam left unfinished; offered only while Steam is closed.
inline constexpr std::string_view steamDownloads = "steamapps/downloading";
inline constexpr std::string_view steamDownloadsTitle = "Steam · downloads não concluídos";
inline constexpr std::string_view steamDownloadsNote =
    "Downloads e atualizações que não terminaram; o Steam baixa de novo o que faltar ao retomá-los.";
inline constexpr std::string_view steamRunningPreserve =
    "O Steam está aberto e pode estar baixando; feche o Steam e analise novamente.";

// Relative to the home, in row order.
inline constexpr std::array<CacheLocation, 3> launcherFolders{{
    {".config/heroic/images-cache", "Heroic · cache de imagens", false, std::nullopt, JunkCategory::userCaches},
    {".config/heroic/logs", "Heroic · logs", false, std::nullopt, JunkCategory::userLogs},
    {".config/obs-studio/logs", "OBS Studio · logs", false, std::nullopt, JunkCategory::userLogs},
}};

}  // namespace LauncherCaches

void scanLauncherCaches(IntelligentStorageScanner& scanner);

}  // namespace tidvane
