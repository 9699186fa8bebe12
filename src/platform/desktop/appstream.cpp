/*
 * Pulls single values out of AppStream XML by searching the text for tags, without building a
 * tree. One entry point takes the version attribute of a release tag; the other finds an id
 * element, cuts out the component around it, collects that component's names by language and picks
 * one. Both read views of the caller's text and return strings of their own. A missing quote or
 * closing tag ends in no result or a skipped element, not in an error.
 */
#include "platform/desktop/appstream.h"

#include <algorithm>
#include <map>

namespace tidvane::platform {
namespace {

// Returns the raw text between the quotes; entities such as &amp; are not undone here. Looking for
// version in ' old_version="1" version="2"' passes over the first hit, which follows '_', and
// gives 2.
std::optional<std::string> attributeValue(std::string_view tag, std::string_view attribute) {
    for (std::size_t at = tag.find(attribute); at != std::string_view::npos; at = tag.find(attribute, at + 1)) {
        // A whole attribute name: preceded by a blank, followed by '='.
        if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n')) continue;
        std::size_t rest = at + attribute.size();
        while (rest < tag.size() && tag[rest] == ' ') ++rest;
        if (rest >= tag.size() || tag[rest] != '=') continue;
        ++rest;
        while (rest < tag.size() && tag[rest] == ' ') ++rest;
        if (rest >= tag.size() || (tag[rest] != '"' && tag[rest] != '\'')) continue;
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        const char quote = tag[rest];
        const auto end = tag.find(quote, rest + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(tag.substr(rest + 1, end - rest - 1));
    }
    return std::nullopt;
}

// XML text with its five named entities undone and its outer blanks trimmed.
std::string xmlText(std::string_view text) {
    constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string decoded;
    // One pass, with the position moved past what was decoded: "&amp;lt;" becomes "&lt;" and not
    // "<". Anything outside the table, a numeric reference included, is copied as it stands.
    for (std::size_t at = 0; at < text.size();) {
        const auto entity = std::find_if(std::begin(entities), std::end(entities),
                                         [&](const auto& e) { return text.substr(at).starts_with(e.first); });
        if (entity != std::end(entities)) {
            decoded += entity->second;
            at += entity->first.size();
        } else {
            decoded += text[at++];
        }
    }
    const auto start = decoded.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    return decoded.substr(start, decoded.find_last_not_of(" \t\r\n") - start + 1);
}

// The <name> elements of one <component>, by language ("" untranslated),
// leaving out those of its <developer>.
std::map<std::string, std::string> componentNames(std::string_view component) {
    std::map<std::string, std::string> names;
    for (std::size_t at = component.find("<name"); at != std::string_view::npos;
         at = component.find("<name", at + 1)) {
        const std::size_t nameEnd = at + std::string_view("<name").size();
        if (nameEnd >= component.size() || (component[nameEnd] != '>' && component[nameEnd] != ' ' &&
                                            component[nameEnd] != '\t' && component[nameEnd] != '\n'))
            continue;  // <name_variant_suffix> and the like
        const auto developer = component.rfind("<developer", at);
        if (developer != std::string_view::npos) {
            const auto closed = component.rfind("</developer>", at);
            if (closed == std::string_view::npos || closed < developer) continue;
        }
        const auto tagEnd = component.find('>', nameEnd);
        if (tagEnd == std::string_view::npos || component[tagEnd - 1] == '/') continue;
        const auto close = component.find("</name>", tagEnd);
        // With no closing tag from here on, no later name could have one either.
        if (close == std::string_view::npos) break;
        const std::string language =
            attributeValue(" " + std::string(component.substr(nameEnd, tagEnd - nameEnd)), "xml:lang")
                .value_or("");
        std::string name = xmlText(component.substr(tagEnd + 1, close - tagEnd - 1));
        // The first name of a language wins, and an empty one leaves the place free for a later
        // one.
        if (!name.empty()) names.try_emplace(language, std::move(name));
    }
    return names;
}

}  // namespace

std::optional<std::string> metainfoReleaseVersion(std::string_view xml) {
    const auto releases = xml.find("<releases");
    if (releases == std::string_view::npos) return std::nullopt;
    for (std::size_t at = xml.find("<release", releases + 1); at != std::string_view::npos;
         at = xml.find("<release", at + 1)) {
        const std::size_t nameEnd = at + std::string_view("<release").size();
        // "<releases" again, or another tag that merely begins alike.
        if (nameEnd >= xml.size() || (xml[nameEnd] != ' ' && xml[nameEnd] != '\t' && xml[nameEnd] != '\n')) continue;
        const auto end = xml.find('>', nameEnd);
        if (end == std::string_view::npos) return std::nullopt;
        // The slice starts at the blank after the tag's name, which attributeValue needs in front
        // of the first attribute.
        auto version = attributeValue(xml.substr(nameEnd, end - nameEnd), "version");
        // The first release tag with attributes decides: when it has no version, later releases
        // are not tried.
        if (!version || version->empty()) return std::nullopt;
        return version;
    }
    return std::nullopt;
}

std::optional<std::string> appstreamName(std::string_view xml, std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    // The whole document is searched for the bare id before the form with the suffix gets its
    // turn.
    for (const std::string& id : {std::string(identifier), std::string(identifier) + ".desktop"}) {
        const std::string element = "<id>" + id + "</id>";
        for (auto at = xml.find(element); at != std::string_view::npos; at = xml.find(element, at + 1)) {
            // Its own component: the last one opened before it, not closed since.
            const auto start = xml.rfind("<component", at);
            if (start == std::string_view::npos) continue;
            const auto closedBefore = xml.rfind("</component>", at);
            if (closedBefore != std::string_view::npos && closedBefore > start) continue;
            // A component that is never closed runs to the end of the text, because npos is larger
            // than any size.
            const auto end = std::min(xml.find("</component>", at), xml.size());
            auto names = componentNames(xml.substr(start, end - start));
            // A component named only in other languages gives nothing, and the search goes on to
            // the next match of the id.
            for (const char* language : {"pt_BR", "pt", ""}) {
                if (auto found = names.find(language); found != names.end()) return std::move(found->second);
            }
        }
    }
    return std::nullopt;
}

}  // namespace tidvane::platform
