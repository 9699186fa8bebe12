// The guardian's notifications and their texts. The home screen's growth
// card shares the relative-time phrase.
#include <QDateTime>
#include <QLocale>

#include <chrono>
#include <cmath>
#include <vector>

#include "model/formatting.h"
#include "services/guardian/storage_guardian.h"

namespace tidvane {

namespace {

// From this growth on, the body names the location that grew.
constexpr std::int64_t notableGrowth = 524'288'000;  // 500 MiB

// Returned for ages that round to one hour or less.
constexpr std::string_view pastHour = "na última hora";
constexpr std::string_view yesterday = "desde ontem";
// Appended straight after a byte count in alertBody(), hence the leading space.
constexpr std::string_view reviewAndClean = " prontos para liberar. Clique para revisar e limpar.";
constexpr std::string_view seeWhatTakesSpace = "Clique para ver o que está ocupando o disco.";

// Takes the local calendar day and drops the year. The locale is fixed so that the month matches
// the Portuguese wording around it, whatever the user's locale; the inner quotes keep "de"
// literal.
std::string dayAndMonth(platform::Date date) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    const QDate day = QDateTime::fromMSecsSinceEpoch(milliseconds).date();
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
        .toString(day, QStringLiteral("d 'de' MMM"))
        .toStdString();
}

}  // namespace

std::string StorageGuardian::lowSpaceTitle(std::int64_t freeBytes) {
    return "Pouco espaço: " + ByteFormatter::string(freeBytes) + " livres";
}

// A date later than now gives a negative age and so the last-hour phrase.
std::string StorageGuardian::sinceText(platform::Date date, platform::Date now) {
    const double hours = std::chrono::duration<double>(now - date).count() / 3600;
    // Up to an hour and a half the count would be 1, and "nas últimas 1 horas" is no Portuguese.
    if (std::llround(hours) <= 1) return std::string(pastHour);
    // The bound tests the exact age while the text rounds it: 1.5 hours reads as 2, 19.6 as 20,
    // and from 20 on the next phrase applies.
    if (hours < 20) return "nas últimas " + std::to_string(std::llround(hours)) + " horas";
    if (hours < 44) return std::string(yesterday);
    return "desde " + dayAndMonth(date);
}

// The growth sentence comes first and only from notableGrowth on; the invitation to click always
// follows. With 600 MiB of growth, no since date and ready at 0, the first sentence ends after the
// size and seeWhatTakesSpace is the second.
std::string StorageGuardian::alertBody(std::int64_t ready, const std::optional<StorageGrowth>& growth,
                                       const std::optional<platform::Date>& since, platform::Date now) {
    std::vector<std::string> parts;
    if (growth && growth->delta >= notableGrowth) {
        const std::string sinceSuffix = since ? " " + sinceText(*since, now) : std::string();
        parts.push_back(growth->title + (growth->isNew ? " é novo e ocupa " : " cresceu ") +
                        ByteFormatter::string(growth->delta) + sinceSuffix + ".");
    }
    parts.push_back(ready >= 1 ? ByteFormatter::string(ready) + std::string(reviewAndClean)
                               : std::string(seeWhatTakesSpace));
    std::string body;
    for (const std::string& part : parts) body += (body.empty() ? "" : " ") + part;
    return body;
}

// Outside a packaged app the text is dropped silently. alertLowSpace() has stored its alert time
// by then, so a dropped alert still counts towards the spacing.
void StorageGuardian::notify(const std::string& title, const std::string& body) {
    if (!isPackagedApp()) return;
    notificationCenter().post(title, body);
}

}  // namespace tidvane
