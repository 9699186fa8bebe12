#include "update/app_update_info.h"

namespace tidvane {

AppUpdateInfo AppUpdateInfo::from(const UpdateManifest& manifest, const UpdateManifest::Asset& asset,
                                  std::string downloadsPageURL) {
    AppUpdateInfo info;
    info.tagName = manifest.tagName.value_or("v" + manifest.version);
    info.version = manifest.version;
    info.title = "Tidvane " + manifest.version;
    info.releaseNotes = manifest.notes.value_or("");
    info.htmlURL = std::move(downloadsPageURL);
    // Internet date-time with a zone and no fractional seconds; anything else reads as no date.
    if (manifest.publishedAt) info.publishedAt = platform::parseIso8601(*manifest.publishedAt);
    // The trust rules already require the address to be a plain absolute https address.
    info.downloadURL = asset.url;
    info.assetName = asset.name;
    info.assetSizeBytes = asset.size;
    return info;
}

}  // namespace tidvane
