/*
 * Turns the JSON text of a simulator list into IOSDevice records, and turns one such record plus a
 * usage snapshot into a resource with a state and evidence lines. parseIOSDevices validates and
 * sorts; readDevice rejects a bad entry by returning nothing, which the caller extends to the
 * whole list. assessIOS works from the parsed record alone and runs no command. The functions
 * share no state, so the caller carries text and records from one to the next.
 */
#include "devtools/simulator_inspection.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/system_tools.h"
#include "platform/unicode.h"
#include "platform/uuid.h"

namespace tidvane::MobileDevelopmentInspector {
namespace {

using nlohmann::json;

constexpr std::string_view kBooted = "Booted";
constexpr std::string_view kShutdown = "Shutdown";
constexpr std::string_view kInUseLine = "Dispositivo inicializado ou arquivos abertos; preservar.";
constexpr std::string_view kUnconfirmedLine = "Uso ou estado não confirmado; preservar.";
constexpr std::string_view kShutdownLine =
    "Desligado no momento. Contém aplicativos, bancos de dados e configurações de testes.";
constexpr std::string_view kRuntimeGoneLine =
    "Runtime indisponível. O dispositivo ainda pode conter dados de testes que precisam ser guardados.";

// The pointer refers into `object` and is valid only while that JSON value lives unchanged. A
// missing key and a value of another type both give null.
const std::string* stringMember(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// A date text is tried with and then without fractional seconds; one that
// fits neither form (a missing time zone, say) is no date at all.
std::optional<platform::Date> dateMember(const json& object, const char* key) {
    const std::string* text = stringMember(object, key);
    if (text == nullptr) return std::nullopt;
    if (auto date = platform::parseIso8601Fractional(*text)) return date;
    return platform::parseIso8601(*text);
}

// One absent date yields the other; a device with neither date keeps lastBooted empty.
std::optional<platform::Date> newest(std::optional<platform::Date> a, std::optional<platform::Date> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

std::optional<IOSDevice> readDevice(const json& object, const std::string& runtime) {
    const std::string* udid = stringMember(object, "udid");
    const std::string* name = stringMember(object, "name");
    const std::string* state = stringMember(object, "state");
    // The UDID must parse as a UUID but is kept exactly as written, because removal later compares
    // it letter for letter with the folder name.
    if (udid == nullptr || name == nullptr || state == nullptr || !platform::Uuid::parse(*udid)) {
        return std::nullopt;
    }
    IOSDevice device{*udid, *name, runtime, *state, std::nullopt, std::nullopt};
    // A missing or non-boolean flag leaves `available` unset rather than false, which keeps a
    // shut-down device from reaching either review verdict.
    if (const auto available = object.find("isAvailable");
        available != object.end() && available->is_boolean()) {
        device.available = available->get<bool>();
    }
    device.lastBooted = newest(dateMember(object, "lastUsedAt"), dateMember(object, "lastBootedAt"));
    return device;
}

}  // namespace

std::optional<std::vector<IOSDevice>> parseIOSDevices(std::string_view text) {
    // Bad JSON gives a discarded value instead of an exception, and the object test below turns
    // that into an empty result.
    const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;
    const auto devices = document.find("devices");
    if (devices == document.end() || !devices->is_object()) return std::nullopt;

    std::vector<IOSDevice> result;
    for (const auto& [runtime, list] : devices->items()) {
        if (!list.is_array()) return std::nullopt;
        for (const auto& entry : list) {
            if (!entry.is_object()) return std::nullopt;
            auto device = readDevice(entry, runtime);
            if (!device) return std::nullopt;
            result.push_back(std::move(*device));
        }
    }

    // Compare composed forms so that a name typed precomposed and one stored
    // decomposed sort as the same text.
    std::vector<std::pair<std::string, IOSDevice>> keyed;
    keyed.reserve(result.size());
    // std::move is only a cast here: the composed key is computed from the name before
    // emplace_back moves the device into the pair.
    for (auto& device : result) keyed.emplace_back(platform::toNfc(device.name), std::move(device));
    // Keys compare byte by byte, which for UTF-8 is code point order. Devices with equal names
    // keep their listing order: by runtime identifier, since this JSON type iterates object keys
    // sorted, then by position in the array.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    result.clear();
    for (auto& [key, device] : keyed) result.push_back(std::move(device));
    return result;
}

DevelopmentResource assessIOS(const IOSDevice& device, const std::string& path,
                              const FileUsageSnapshot& usage) {
    DevelopmentResource resource;
    resource.kind = DevelopmentResource::Kind::ios;
    resource.title = device.name;
    resource.url = path;
    resource.guidance = std::string(simulatorGuidance);
    resource.evidence = {
        "Estado informado pelo CoreSimulator: " + device.state + ".",
        "Runtime: " + device.runtime + ".",
    };

    // The first rule that holds decides; the service's own "Booted" outranks
    // an incomplete snapshot because it already proves use.
    const auto verdict = [&]() -> std::pair<DevelopmentResource::State, std::string_view> {
        using State = DevelopmentResource::State;
        if (device.state == kBooted) return {State::inUse, kInUseLine};
        if (!usage.issues.empty()) return {State::unknown, kUnconfirmedLine};
        if (usage.blockerDetail(path)) return {State::inUse, kInUseLine};
        // An unset optional equals neither true nor false, so a shut-down device of unstated
        // availability falls through to unknown, as does any other state text.
        if (device.state == kShutdown && device.available == true) return {State::review, kShutdownLine};
        if (device.state == kShutdown && device.available == false) return {State::review, kRuntimeGoneLine};
        return {State::unknown, kUnconfirmedLine};
    }();
    resource.state = verdict.first;
    resource.evidence.emplace_back(verdict.second);
    return resource;
}

std::optional<std::string> simulatorTool() {
    std::string tool = platform::SystemTools::current().xcrun;
    if (!platform::isRunnableFile(tool)) return std::nullopt;
    return tool;
}

}  // namespace tidvane::MobileDevelopmentInspector
