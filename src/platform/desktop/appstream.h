#pragma once

// AppStream metadata, as Flatpak installations keep it: an app's metainfo
// (its releases) and a remote's catalog (its components' names). Pure
// functions of the text they are given; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tidvane::platform {

// The version of the first <release> of a metainfo document (the newest, as
// the format orders them); nothing when it names none.
std::optional<std::string> metainfoReleaseVersion(std::string_view xml);

// The name an AppStream catalog gives the component whose <id> is
// `identifier` (or `identifier`.desktop, as older catalogs write it): its
// own <name> in pt_BR, then pt, then untranslated; a developer's name is no
// app's. Nothing when the catalog has no such component or it has no name.
std::optional<std::string> appstreamName(std::string_view xml, std::string_view identifier);

}  // namespace tidvane::platform
