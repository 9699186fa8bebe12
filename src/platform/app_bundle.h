#pragma once

// What an application bundle says about itself in "Contents/Info.plist".
// Every field is read only when it holds a string: the installed-apps scan,
// the dropped-app inspection and the Trash's app check each apply their own
// fallbacks on top of these raw values.

#include <optional>
#include <string>

namespace tidvane::platform {

struct AppBundleProperties {
    // False when the file is missing, unreadable or not a dictionary.
    bool hasDictionary = false;
    std::optional<std::string> identifier;    // CFBundleIdentifier
    std::optional<std::string> displayName;   // CFBundleDisplayName
    std::optional<std::string> name;          // CFBundleName
    std::optional<std::string> shortVersion;  // CFBundleShortVersionString
    std::optional<std::string> version;       // CFBundleVersion
    std::optional<std::string> feedAddress;   // SUFeedURL, unchecked text

    bool operator==(const AppBundleProperties&) const = default;
};

// Reads `bundlePath`/Contents/Info.plist (XML or binary). The bundle path is
// used as given: a caller that must not follow a link checks it before.
AppBundleProperties readAppBundleProperties(const std::string& bundlePath);

// The bundle's file name without its extension: "/Applications/Editor.app"
// gives "Editor". Used where a bundle names no display name.
std::string bundleFileStem(const std::string& bundlePath);

}  // namespace tidvane::platform
