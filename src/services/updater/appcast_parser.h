#pragma once

// Reads the update feed another application names in its bundle (an RSS-style
// "appcast") and keeps what the app update check needs from its first item:
// the offered version, a short plain-text note and the download address.
//
// The feed comes from the network, so the reader is deliberately narrow: it
// streams the document, stops at a document type declaration (so no entity
// of any kind is ever declared, let alone expanded or fetched) and never
// fails loudly. Element and attribute names are matched as written, prefix
// included ("sparkle:version"); namespace declarations are not consulted.
//
// Thread-safe: every call works on its own state.

#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

namespace tidvane {

class SimpleAppcastParser {
public:
    struct ParsedUpdate {
        std::string version{};  // the short version when present, else the build version; never empty
        std::string notes{};    // the description without markup, at most 260 characters; may be empty
        std::optional<std::string> downloadURL{};  // the enclosure's address, when it parses

        bool operator==(const ParsedUpdate&) const = default;
    };

    // What the first item offers, or nothing when the document is not XML, has
    // no item, or its first item carries no usable version. A malformed
    // document still gives a result when a version was read before the error.
    static std::optional<ParsedUpdate> parseLatestVersion(const QByteArray& feed);

    // The notes as shown: every tag replaced by a space, runs of white space
    // folded to one space, trimmed, then cut to 260 user-perceived characters.
    static std::string cleanedNotes(const QString& description);

    SimpleAppcastParser() = delete;
};

}  // namespace tidvane
