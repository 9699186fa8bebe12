#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/date.h"
#include "update/update_manifest.h"

namespace tidvane {

// One available update of the app itself, as the update check found it.
// Identified by its tag name.
struct AppUpdateInfo {
    std::string tagName;
    std::string version;
    std::string title;
    std::string releaseNotes;
    std::string htmlURL;  // the downloads page
    std::optional<platform::Date> publishedAt;
    std::optional<std::string> downloadURL;
    std::optional<std::string> assetName;
    std::int64_t assetSizeBytes = 0;
    // The asset that passed the trust rules; only a record with it and a
    // download address is ever downloaded.
    std::optional<UpdateManifest::Asset> verifiedAsset;

    const std::string& id() const { return tagName; }

    // The record of a manifest whose `asset` was chosen and trusted; its
    // verifiedAsset is left for the caller to set.
    static AppUpdateInfo from(const UpdateManifest& manifest, const UpdateManifest::Asset& asset,
                              std::string downloadsPageURL);

    bool operator==(const AppUpdateInfo&) const = default;
};

}  // namespace tidvane
