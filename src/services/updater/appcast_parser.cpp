#include "services/updater/appcast_parser.h"

#include <QRegularExpression>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

namespace tidvane {
namespace {

constexpr qsizetype notesLimit = 260;

std::optional<std::string> addressOf(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) return std::nullopt;
    return text.toStdString();
}

// The state collected while the document streams past; one per document.
// Only the first item counts: once it has ended every further event is
// ignored, and the caller stops reading.
class FirstItemCollector {
public:
    void elementStarted(const QString& name, const QXmlStreamAttributes& attributes) {
        if (capturedFirstItem_) return;
        currentElement_ = name.toLower();
        if (currentElement_ == u"item") {
            insideItem_ = true;
            return;
        }
        if (!insideItem_ || currentElement_ != u"enclosure") return;
        // The enclosure's attributes overwrite whatever the item's elements
        // gave, whichever came first; the elements only fill what is absent.
        if (attributes.hasAttribute(QLatin1String("sparkle:shortVersionString")))
            shortVersion_ = attributes.value(QLatin1String("sparkle:shortVersionString")).toString();
        if (attributes.hasAttribute(QLatin1String("sparkle:version")))
            buildVersion_ = attributes.value(QLatin1String("sparkle:version")).toString();
        if (attributes.hasAttribute(QLatin1String("url")))
            downloadURL_ = addressOf(attributes.value(QLatin1String("url")).toString());
    }

    // Element ends leave `currentElement_` alone on purpose: text after a
    // child of the description belongs to that child, and text after the
    // description's own end still joins the description.
    void text(const QString& piece) {
        if (!insideItem_ || capturedFirstItem_) return;
        if (currentElement_ == u"sparkle:shortversionstring") {
            fillOnce(shortVersion_, piece);
        } else if (currentElement_ == u"sparkle:version") {
            fillOnce(buildVersion_, piece);
        } else if (currentElement_ == u"description") {
            description_ += piece;
        }
    }

    void elementEnded(const QString& name) {
        if (insideItem_ && name.toLower() == u"item") {
            insideItem_ = false;
            capturedFirstItem_ = true;
        }
    }

    bool done() const { return capturedFirstItem_; }

    std::optional<SimpleAppcastParser::ParsedUpdate> result() const {
        // An empty short version (an attribute given as "") gives nothing: the
        // build version is only a stand-in for a missing one.
        const std::optional<QString>& version = shortVersion_ ? shortVersion_ : buildVersion_;
        if (!version || version->isEmpty()) return std::nullopt;
        return SimpleAppcastParser::ParsedUpdate{
            .version = version->toStdString(),
            .notes = SimpleAppcastParser::cleanedNotes(description_),
            .downloadURL = downloadURL_,
        };
    }

private:
    static void fillOnce(std::optional<QString>& field, const QString& piece) {
        if (field) return;
        QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) field = std::move(trimmed);
    }

    std::optional<QString> shortVersion_{};
    std::optional<QString> buildVersion_{};
    std::optional<std::string> downloadURL_{};
    QString currentElement_{};
    QString description_{};
    bool insideItem_ = false;
    bool capturedFirstItem_ = false;
};

}  // namespace

std::optional<SimpleAppcastParser::ParsedUpdate> SimpleAppcastParser::parseLatestVersion(
    const QByteArray& feed) {
    FirstItemCollector collector;
    QXmlStreamReader reader(feed);
    reader.setNamespaceProcessing(false);
    while (!collector.done() && !reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                collector.elementStarted(reader.qualifiedName().toString(), reader.attributes());
                break;
            case QXmlStreamReader::EndElement:
                collector.elementEnded(reader.qualifiedName().toString());
                break;
            case QXmlStreamReader::Characters:
                // Text of a CDATA section is not release-note text for this
                // reader: feeds that wrap their notes in one get the feed's
                // fallback text instead.
                if (!reader.isCDATA()) collector.text(reader.text().toString());
                break;
            case QXmlStreamReader::DTD:
                // An appcast needs no document type. Reading past one would mean
                // trusting its entity declarations (nested expansions, or files
                // and addresses named as external entities), so the document
                // ends here; nothing has been collected before the root anyway.
                return collector.result();
            default:
                break;  // unresolved entity references, comments, instructions
        }
    }
    // A parse error ends the loop too; what was collected before it counts.
    return collector.result();
}

std::string SimpleAppcastParser::cleanedNotes(const QString& description) {
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression space(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString text = description;
    text.replace(tag, QStringLiteral(" "));
    text.replace(space, QStringLiteral(" "));
    text = text.trimmed();

    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == notesLimit) {
            text.truncate(graphemes.position());
            break;
        }
    }
    return text.toStdString();
}

}  // namespace tidvane
