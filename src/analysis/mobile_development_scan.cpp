/*
 * Looks over the installed Xcode apps, the iOS simulators, the Android virtual devices and the
 * Android SDKs with their system images. Each simulator, virtual device and image assessed leaves
 * both an entry in the report's developmentResources and a row in the scanner. A device's row
 * starts as a preserved one and gains a removal only when DeviceRemoval accepts the device; image
 * rows never gain one. scanMobileDevelopment sets the order, in which the virtual devices must
 * come before the images: the links read from their config.ini files decide whether an image
 * counts as needed.
 */
#include "analysis/mobile_development_scan.h"

#include <array>
#include <cstdlib>
#include <set>

#include "devtools/device_removal.h"
#include "devtools/simulator_inspection.h"
#include "devtools/virtual_device_inspection.h"
#include "platform/file_url.h"
#include "platform/system_tools.h"
#include "readcore/read_entry.h"

namespace tidvane {
namespace {

using State = DevelopmentResource::State;
namespace Inspector = MobileDevelopmentInspector;

constexpr const char* kXcodePreserve =
    "Xcode instalado, incluindo ferramentas e SDKs. Não é um cache de build. Revise versões instaladas "
    "separadamente no sistema.";
constexpr const char* kSimulatorConsequence =
    "Apaga o simulador com os apps e dados de teste instalados nele. O Xcode cria outro, vazio, quando você "
    "precisar.";
constexpr const char* kAVDConsequence =
    "Apaga o emulador com os apps e dados instalados nele. A imagem de sistema fica; recrie o emulador no "
    "Device "
    "Manager.";
constexpr const char* kDevicesUnverifiedIssue =
    "Estado dos dispositivos iOS não verificado. Nenhum dispositivo foi considerado descartável.";
constexpr const char* kImageGuidance =
    "Remova versões escolhidas pelo SDK Manager do Android Studio. Não apague a pasta SDK inteira.";
constexpr const char* kImageUnusedUsage = "Componente instalado; não é cache de build.";
constexpr const char* kSnapshotsPreserve =
    "Snapshots de boot do emulador; limpe-os com Limpar Snapshots de Boot na seção do emulador.";
constexpr const char* kSdkTemporaryNote =
    "Sobras de downloads e instalações do SDK Manager; o SDK não as usa depois de instalar.";
constexpr double kDeviceListSeconds = 12;
// Each one that holds an absolute path adds an SDK in androidSdks, and a single such value is
// enough for defaultLinuxAndroidSdk to withhold the default under the home.
constexpr std::array<const char*, 2> kAndroidSdkVariables{"ANDROID_HOME", "ANDROID_SDK_ROOT"};

// Puts one space between the lines and none in front: {"a", "b"} gives "a b", and an empty list
// gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

// Strips slashes from both ends and leaves the inner ones, so "/system-images/android-34/" becomes
// "system-images/android-34". A text of slashes only, or an empty one, gives an empty string.
std::string trimmedSlashes(std::string_view text) {
    const auto first = text.find_first_not_of('/');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of('/') - first + 1));
}

std::optional<std::string> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value is refused here as well, since its first character is the terminator. A
    // relative path counts as if the variable were not set.
    if (!value || value[0] != '/') return std::nullopt;
    return std::string(value);
}

bool isDirectory(const std::string& path) {
    const auto entry = ReadEntry::read(path, {});
    return entry && entry->kind == EntryKind::directory;
}

void scanXcodeApps(IntelligentStorageScanner& scanner) {
    for (const auto& child : scanner.children("/Applications")) {
        const auto name = platform::lastPathComponent(child);
        // The prefix lets in side-by-side installs such as "Xcode-beta.app". The extension test
        // also guards the cut below, which takes the four characters of ".app" off:
        // "Xcode-beta.app" is 14 long and leaves the 10 of "Xcode-beta".
        if (platform::pathExtension(child) != "app" || !name.starts_with("Xcode")) continue;
        scanner.append(child, {.title = name.substr(0, name.size() - 4) + " · aplicativo e SDKs",
                               .preserve = kXcodePreserve});
    }
}

void scanSimulators(IntelligentStorageScanner& scanner) {
    // Takes the listing the scanner already holds, if there is one, and otherwise runs simctl here
    // with the time limit above.
    const InspectionCommandResult listing =
        scanner.simulatorDevices ? scanner.simulatorDevices->value()
                                 : InspectionCommand::run(platform::SystemTools::current().xcrun,
                                                          {"simctl", "list", "devices", "--json"},
                                                          kDeviceListSeconds, scanner.control);
    // Output is parsed only after a clean exit within the limit: a listing cut short could pass
    // for a complete one with fewer devices.
    const auto devices = listing.exitCode == 0 && !listing.timedOut
                             ? Inspector::parseIOSDevices(listing.output)
                             : std::nullopt;
    if (!devices) {
        // Without the tool there is no simulator whose state went unchecked.
        if (Inspector::simulatorTool()) scanner.report.issues.push_back(kDevicesUnverifiedIssue);
        return;
    }
    const std::string devicesFolder =
        platform::appendPath(scanner.home, "Library/Developer/CoreSimulator/Devices");
    for (const auto& device : *devices) {
        const std::string folder = platform::appendPath(devicesFolder, device.id);
        const auto resource = Inspector::assessIOS(device, folder, scanner.usage);
        // Reported whatever the outcome below, so a simulator that cannot be removed still shows
        // its state and evidence.
        scanner.report.developmentResources.push_back(resource);
        // Idle days are worked out only for a device in the review state. In any other state the
        // value stays empty, and the eligibility check receives it that way.
        const auto idleDays = resource.state == State::review
                                  ? DeviceRemoval::idleDays({device.lastBooted}, platform::now())
                                  : std::nullopt;
        // Offered only when its removal would recognise it: a listing is
        // outside input, and its identifier names the folder.
        CatalogRow row{.title = "iOS · " + device.name,
                       .preserve = joined(resource.evidence),
                       .consequence = kSimulatorConsequence};
        // The note reads *idleDays, so this check has to be false whenever idleDays is empty. A
        // device that fails it keeps the row as built, with its evidence as the reason to stay.
        if (DeviceRemoval::isEligibleSimulator(device.id, folder, idleDays)) {
            row.note = "Simulador desligado, sem ser iniciado há " + std::to_string(*idleDays) + " dias. " +
                       runtimeName(device.runtime) + ".";
            row.idleDays = idleDays;
            row.removal = RemovalMethod::simulator(device.id);
        }
        scanner.append(folder, row);
    }
}

// The image links of the virtual devices seen, and whether every device named one.
struct ImageLinks {
    std::vector<std::string> links;
    // Starts true, so that with no virtual devices at all the images can still be judged. One
    // device whose configuration names no image turns it false for all of them.
    bool complete = true;
};

ImageLinks scanVirtualDevices(IntelligentStorageScanner& scanner) {
    ImageLinks images;
    // A device is often met twice, as "Pixel.avd" and through the path in "Pixel.ini". The set
    // keeps one entry per path text, so it is assessed and reported once.
    std::set<std::string> locations;
    for (const auto& home : Inspector::virtualDeviceHomes(scanner.home)) {
        for (const auto& child : scanner.children(home)) {
            const auto extension = platform::pathExtension(child);
            if (extension == "avd") {
                locations.insert(child);
            } else if (extension == "ini") {
                const auto pointer = Inspector::readINI(child, scanner.control);
                const auto path = pointer.find("path");
                // The pointer file is what finds a device stored outside the folders listed here.
                // A path that is not absolute is ignored, as there is no base to resolve it
                // against.
                if (path != pointer.end() && path->second.starts_with("/")) locations.insert(path->second);
            }
        }
    }

    for (const auto& location : locations) {
        if (scanner.control->stopped()) break;
        const auto config = Inspector::readINI(platform::appendPath(location, "config.ini"), scanner.control);
        if (const auto image = config.find("image.sysdir.1"); image != config.end()) {
            // Trimmed because the value may end in a slash, as in
            // "system-images/android-34/google_apis/x86_64/", while the texts scanSystemImage
            // compares it with do not.
            images.links.push_back(trimmedSlashes(image->second));
        } else {
            images.complete = false;
        }
        const auto resource = Inspector::assessAndroid(location, config, scanner.usage);
        scanner.report.developmentResources.push_back(resource);
        const auto idleDays =
            resource.state == State::review
                ? DeviceRemoval::idleDays({DeviceRemoval::lastUse(location)}, platform::now())
                : std::nullopt;
        CatalogRow row{.title = "Android · " + resource.title,
                       .preserve = joined(resource.evidence),
                       .consequence = kAVDConsequence};
        // The removal's own recognition, so an offered device is never
        // refused for what it is or where it lies.
        if (DeviceRemoval::isEligibleAVD(location, idleDays, scanner.home)) {
            row.note = "Emulador sem uso há " + std::to_string(*idleDays) + " dias; nenhum emulador aberto.";
            row.idleDays = idleDays;
            row.removal = RemovalMethod::androidAVD();
        }
        scanner.append(location, row);
        // Measured for the device's own button, which removes only them.
        scanner.append(platform::appendPath(location, DeviceRemoval::avdSnapshotsFolder),
                       {.title = "Android · " + resource.title + " · snapshots de boot",
                        .preserve = kSnapshotsPreserve});
    }
    return images;
}

// Counts the devices linked to one image and turns the count into a state and a sentence, used
// both as evidence and as the row's preserve text.
void scanSystemImage(IntelligentStorageScanner& scanner, const ImageLinks& images, const std::string& abi,
                     const std::string& platformName, const std::string& tag) {
    const std::string abiName = platform::lastPathComponent(abi);
    const std::string relative = "system-images/" + platformName + "/" + tag + "/" + abiName;
    // A link may name the image relative to its SDK or by its full path. The full path loses its
    // leading slash here because the links lost theirs. The relative form does not say which SDK
    // it means, so the same image in two SDKs counts as linked in both, which errs towards keeping
    // it.
    const std::string absolute = trimmedSlashes(abi);
    std::int64_t linkCount = 0;
    for (const auto& link : images.links) linkCount += link == relative || link == absolute ? 1 : 0;

    const std::string sentence =
        linkCount >= 1
            ? "Imagem vinculada a " + std::to_string(linkCount) +
                  " AVD(s) analisado(s), mesmo que estejam desligados."
            : "Nenhum vínculo encontrado nos AVDs analisados. Projetos futuros ou AVDs em locais não "
              "configurados ainda podem precisar desta imagem.";
    const auto blocker = scanner.usage.blockerDetail(abi);

    DevelopmentResource resource;
    resource.kind = DevelopmentResource::Kind::android;
    resource.title = "Imagem · " + platformName + " · " + abiName;
    resource.url = abi;
    // The order decides. Usage issues or a device without a link make the count unreliable, so
    // they give unknown before anything else is asked; then a blocker, then a link. An image
    // linked to two devices is preserved when every device named its image, but unknown when a
    // third named none.
    resource.state = !scanner.usage.issues.empty() || !images.complete ? State::unknown
                     : blocker                                         ? State::inUse
                     : linkCount >= 1                                  ? State::preserved
                                                                       : State::review;
    resource.evidence = {sentence, blocker ? blocker->reason : kImageUnusedUsage};
    resource.guidance = kImageGuidance;
    scanner.report.developmentResources.push_back(std::move(resource));
    // Preserved even in the review state: the guidance sends the user to the SDK Manager, and no
    // removal is set here.
    scanner.append(abi, {.title = "Android · " + relative, .preserve = sentence});
}

// The Android SDKs this analysis knows of: the default places and the ones
// the SDK's variables name.
std::set<std::string> androidSdks(const IntelligentStorageScanner& scanner) {
    // A set, so that an SDK both in a default place and named by a variable is scanned once. The
    // variables' values are standardized first, to give equal places equal text.
    std::set<std::string> roots{platform::appendPath(scanner.home, "Library/Android/sdk"),
                                "/opt/homebrew/share/android-commandlinetools"};
    for (const char* name : kAndroidSdkVariables) {
        if (auto value = absoluteVariable(name)) roots.insert(platform::standardizePath(*value));
    }
    if (auto linuxDefault = defaultLinuxAndroidSdk(scanner.home)) roots.insert(std::move(*linuxDefault));
    return roots;
}

// What the SDK Manager leaves of its downloads; the SDK itself stays. Each
// SDK's row names its SDK: two SDKs' rows must not read alike.
void scanSdkLeftovers(IntelligentStorageScanner& scanner, const std::set<std::string>& roots) {
    for (const auto& root : roots) {
        scanner.append(platform::appendPath(root, ".temp"),
                       {.title = "Android · downloads temporários do SDK (" +
                                 platform::homeRelativePath(root, scanner.home) + ")",
                        .category = JunkCategory::devCaches,
                        .note = kSdkTemporaryNote});
    }
}

// Descends through system-images by platform, tag and ABI, the three names that make up the
// relative link a device stores.
void scanSystemImages(IntelligentStorageScanner& scanner, const ImageLinks& images,
                      const std::set<std::string>& roots) {
    for (const auto& root : roots) {
        for (const auto& platformFolder : scanner.children(platform::appendPath(root, "system-images"))) {
            const auto platformName = platform::lastPathComponent(platformFolder);
            if (!platformName.starts_with("android-")) continue;
            for (const auto& tag : scanner.children(platformFolder)) {
                if (!isDirectory(tag)) continue;
                for (const auto& abi : scanner.children(tag)) {
                    // Leaves only the innermost loop. The outer loops go on listing, but meet this
                    // test again before another image is assessed.
                    if (scanner.control->stopped()) break;
                    if (!isDirectory(abi)) continue;
                    scanSystemImage(scanner, images, abi, platformName, platform::lastPathComponent(tag));
                }
            }
        }
    }
}

}  // namespace

// Builds the path without looking whether the folder exists, so a value returned does not mean an
// SDK is installed there.
std::optional<std::string> defaultLinuxAndroidSdk(const std::string& home) {
    for (const char* name : kAndroidSdkVariables) {
        if (absoluteVariable(name)) return std::nullopt;
    }
    return platform::appendPath(home, "Android/Sdk");
}

// Turns "com.apple.CoreSimulator.SimRuntime.iOS-17-2" into "iOS 17.2": what follows the last
// marker is kept, the first dash becomes a space and the later ones dots. Without the marker the
// whole identifier is treated the same way, and without a dash it is returned as it stands.
std::string runtimeName(std::string_view identifier) {
    constexpr std::string_view marker = "SimRuntime.";
    if (const auto at = identifier.rfind(marker); at != std::string_view::npos) {
        identifier.remove_prefix(at + marker.size());
    }
    const auto dash = identifier.find('-');
    if (dash == std::string_view::npos) return std::string(identifier);
    std::string version(identifier.substr(dash + 1));
    for (auto& c : version) c = c == '-' ? '.' : c;
    return std::string(identifier.substr(0, dash)) + " " + version;
}

void scanMobileDevelopment(IntelligentStorageScanner& scanner) {
    if (scanner.control->stopped()) return;
    scanXcodeApps(scanner);
    scanSimulators(scanner);
    const auto images = scanVirtualDevices(scanner);
    const auto sdks = androidSdks(scanner);
    scanSdkLeftovers(scanner, sdks);
    scanSystemImages(scanner, images, sdks);
}

}  // namespace tidvane
