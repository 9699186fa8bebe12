/*
 * Reads the descriptive texts of an application bundle from its property list and, separately,
 * derives a name from the bundle's path alone. The two functions do not call each other, so
 * choosing the fallback is up to the caller.
 */
#include "platform/app_bundle.h"

#include "platform/property_list.h"

namespace tidvane::platform {

AppBundleProperties readAppBundleProperties(const std::string& bundlePath) {
    AppBundleProperties properties;
    const auto list = PropertyList::readFile(bundlePath + "/Contents/Info.plist");
    // The flag stays false here, which tells an unusable file from a dictionary that merely lacks
    // the keys.
    if (!list || !list->root().isDictionary()) return properties;
    const PropertyListNode root = list->root();
    properties.hasDictionary = true;
    properties.identifier = root.string("CFBundleIdentifier");
    properties.displayName = root.string("CFBundleDisplayName");
    properties.name = root.string("CFBundleName");
    properties.shortVersion = root.string("CFBundleShortVersionString");
    properties.version = root.string("CFBundleVersion");
    properties.feedAddress = root.string("SUFeedURL");
    return properties;
}

std::string bundleFileStem(const std::string& bundlePath) {
    std::string_view name = bundlePath;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    // "/A/My.Tool.app/" becomes "My.Tool.app" and then "My.Tool", as only the last extension goes;
    // "/" gives an empty name.
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

}  // namespace tidvane::platform
