#pragma once

// The developer catalog: the leftovers of developer tools (Xcode and the
// simulators, AI coding tools, editors, package and version managers, the
// per-user temporary area, Jupyter's runtime files), offered to the gate
// by one sub-catalog each.

#include <array>
#include <string_view>

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

namespace DeveloperCatalog {

// Each names a "<platform> DeviceSupport" folder of Xcode; both xrOS and
// visionOS are there, each has a folder of its own.
inline constexpr std::array<std::string_view, 6> deviceSupportPlatforms{"iOS",  "watchOS",  "tvOS",
                                                                        "xrOS", "visionOS", "macOS"};

struct XcodeLeftover {
    std::string_view path;
    std::string_view title;
    bool review;
};

inline constexpr std::array<XcodeLeftover, 6> xcodeLeftoverLocations{{
    {"Library/Developer/Xcode/UserData/Previews", "Xcode · dados das Previews", false},
    {"Library/Developer/Xcode/UserData/IB Support", "Xcode · suporte do Interface Builder", false},
    {"Library/Developer/Xcode/DocumentationCache", "Xcode · cache da documentação", false},
    {"Library/Developer/Xcode/Products", "Xcode · produtos exportados", true},
    {"Library/Developer/XCPGDevices", "Xcode · dispositivos dos Playgrounds", true},
    {"Library/Developer/CoreSimulator/Temp", "Simuladores · temporários", false},
}};

inline constexpr std::string_view deviceSupportNote =
    "Símbolos copiados de um dispositivo já conectado. O Xcode copia novamente na próxima conexão, o que pode "
    "levar alguns minutos.";

}  // namespace DeveloperCatalog

// Runs the developer sub-catalogs in their fixed order, then the empty
// "cat.artefatos" step (project artifacts are discovered by the analysis).
void scanDeveloperJunk(IntelligentStorageScanner& scanner);

// The Xcode device-support symbols and the fixed Xcode leftovers.
void scanXcodeLeftovers(IntelligentStorageScanner& scanner);

}  // namespace tidvane
