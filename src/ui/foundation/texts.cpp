/*
 * Turns counts, sizes, dates and paths into the Portuguese texts of the screens. Dates and grouped
 * numbers go through one pt_BR locale, whatever the system's own is, and counted nouns go through
 * amountOf. The functions that format a date convert it to local time first and return an empty
 * text for an invalid one. elidedPath works by measuring candidates in the given font.
 */
#include "ui/foundation/texts.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <QFontMetricsF>
#include <QLocale>

#include "model/formatting.h"
#include "platform/file_url.h"
#include "platform/paths.h"

namespace tidvane::ui {
namespace {

const QLocale& brazil() {
    static const QLocale locale(QStringLiteral("pt_BR"));
    return locale;
}

QString counted(qint64 count, Unit unit, bool past) {
    return (past ? QStringLiteral("há ") : QStringLiteral("em ")) + amountOf(count, unit);
}

}  // namespace

QString fromUtf8(std::string_view text) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString byteText(std::int64_t bytes) { return fromUtf8(ByteFormatter::string(bytes)); }

QDateTime dateTimeOf(platform::Date date) {
    // The count is used as it is, so the clock's epoch must be the Unix epoch; fractions of a
    // millisecond are cut off.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
}

QString amountOf(qint64 count, Unit unit) { return fromUtf8(countOf(count, unit)); }

QString abbreviatedDate(const QDateTime& date) {
    if (!date.isValid()) return {};
    return brazil().toString(date.toLocalTime().date(), QStringLiteral("d 'de' MMM 'de' yyyy"));
}

QString abbreviatedDateTime(const QDateTime& date) {
    if (!date.isValid()) return {};
    const QDateTime local = date.toLocalTime();
    return abbreviatedDate(local) + QLatin1Char(' ') +
           brazil().toString(local.time(), QStringLiteral("HH:mm"));
}

QString dayMonthTime(const QDateTime& date) {
    if (!date.isValid()) return {};
    return brazil().toString(date.toLocalTime(), QStringLiteral("d 'de' MMM HH:mm"));
}

QString relativeDate(const QDateTime& date, const QDateTime& now) {
    if (!date.isValid() || !now.isValid()) return {};
    const QDateTime local = date.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const qint64 seconds = local.secsTo(localNow);  // > 0 in the past
    const bool past = seconds >= 0;
    const qint64 magnitude = past ? seconds : -seconds;
    // Calendar days, not spans of 24 hours: 23:00 seen at 01:00 is two hours ago but one day back,
    // and reads "ontem".
    const qint64 days = local.date().daysTo(localNow.date());
    const qint64 dayMagnitude = days >= 0 ? days : -days;

    if (magnitude < 60) return QStringLiteral("agora");
    // Tested before the days, so 23:50 seen at 00:10 reads as 20 minutes and not as yesterday.
    if (magnitude < 3600) return counted(magnitude / 60, {"minuto", "minutos"}, past);
    if (dayMagnitude == 0) return counted(magnitude / 3600, {"hora", "horas"}, past);
    if (dayMagnitude == 1) return days > 0 ? QStringLiteral("ontem") : QStringLiteral("amanhã");
    if (dayMagnitude == 2) return days > 0 ? QStringLiteral("anteontem") : QStringLiteral("depois de amanhã");
    if (dayMagnitude < 7) return counted(dayMagnitude, {"dia", "dias"}, days > 0);
    const QDate earlier = days > 0 ? local.date() : localNow.date();
    const QDate later = days > 0 ? localNow.date() : local.date();
    int months = (later.year() - earlier.year()) * 12 + later.month() - earlier.month();
    // Only full months count. From 20 January to 10 February the difference of 1 drops to 0, and
    // the 21 days read as 3 weeks; from 31 January to 1 March, 2 drops to 1.
    if (later.day() < earlier.day()) --months;
    if (months < 1) return counted(dayMagnitude / 7, {"semana", "semanas"}, days > 0);
    if (months < 12) return counted(months, {"mês", "meses"}, days > 0);
    return counted(months / 12, {"ano", "anos"}, days > 0);
}

QString elapsedDuration(qint64 seconds) {
    // A negative duration counts as zero. The divisions below round down: 7199 seconds are 1 hour.
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 60) return amountOf(seconds, {"segundo", "segundos"});
    if (seconds < 3600) return amountOf(seconds / 60, {"minuto", "minutos"});
    if (seconds < 86400) return amountOf(seconds / 3600, {"hora", "horas"});
    return amountOf(seconds / 86400, {"dia", "dias"});
}

QString dayCount(qint64 days) {
    constexpr qint64 daysPerYear = 365;
    // Years round down too: 364 days stay days, 729 days are 1 year.
    return days >= daysPerYear ? amountOf(days / daysPerYear, {"ano", "anos"})
                               : amountOf(days, {"dia", "dias"});
}

QString groupedInteger(qint64 value) { return brazil().toString(value); }

QString memoryBytes(qint64 bytes) {
    if (bytes <= 0) return QStringLiteral("0 bytes");
    struct MemoryUnit {
        const char* name;
        qint64 size;
        int fractionDigits;
    };
    static constexpr std::array<MemoryUnit, 5> kUnits{{
        {"bytes", 1, 0},
        {"KB", qint64(1) << 10, 0},
        {"MB", qint64(1) << 20, 1},
        {"GB", qint64(1) << 30, 2},
        {"TB", qint64(1) << 40, 2},
    }};
    // Takes the first unit in which the rounded value stays below 1,024. 1,048,575 bytes round to
    // 1,024 KB, so they move on and become "1 MB". The last unit has no such limit.
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        const MemoryUnit& unit = kUnits[i];
        const double value = static_cast<double>(bytes) / static_cast<double>(unit.size);
        const double scale = std::pow(10.0, unit.fractionDigits);
        // A count that rounds up to 1,024 of a unit belongs to the next one.
        if (i + 1 < kUnits.size() && std::round(value * scale) / scale >= 1024.0) continue;
        QString text = brazil().toString(value, 'f', unit.fractionDigits);
        // Trailing zeros go only where there are decimals; otherwise "100 KB" would lose its own
        // zeros.
        if (unit.fractionDigits > 0) {
            while (text.endsWith(QLatin1Char('0'))) text.chop(1);
            if (text.endsWith(QLatin1Char(','))) text.chop(1);
        }
        return text + QLatin1Char(' ') + QString::fromLatin1(unit.name);
    }
    return {};
}

QString listedNames(const QStringList& names) {
    // No names give an empty text and one name comes back as it is; three give "a, b e c".
    if (names.size() < 2) return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" e ") + names.back();
}

QString homeRelativePath(const QString& path, const QString& home) {
    return QString::fromStdString(platform::homeRelativePath(path.toStdString(), home.toStdString()));
}

QString homeRelativePath(const QString& path) {
    // Read at the first call and kept for the life of the process.
    static const QString home = QString::fromStdString(platform::homeDirectory());
    return homeRelativePath(path, home);
}

QString Texts::relative(const QDateTime& date) const {
    return relativeDate(date, QDateTime::currentDateTime());
}

QString elidedPath(const QString& path, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(path)) return path;
    // The name is the last part, with the slash before it and any after it.
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/')) --end;
    // For "/a/b/name/" this is the slash at 4, so the name is "/name/". A slash at 0, or none,
    // leaves no folders to shorten, and the whole path is cut at the end of the function.
    const qsizetype slash = end > 0 ? path.lastIndexOf(QLatin1Char('/'), end - 1) : -1;
    if (slash > 0) {
        const QString name = path.mid(slash);
        const QStringList folders = path.left(slash).split(QLatin1Char('/'));
        // Whole folders where they fit: the first, then as many as fit taken
        // in turn from the end and from the start, the others one "…".
        const auto shown = [&](qsizetype front, qsizetype back) {
            return (folders.mid(0, front) + QStringList{QStringLiteral("…")} + folders.mid(back))
                       .join(QLatin1Char('/')) +
                   name;
        };
        // Parts before `front` and from `back` on are shown. An absolute path splits into an empty
        // first part, which keeps its leading slash: the shortest form is "/…/name".
        qsizetype front = 1;
        qsizetype back = folders.size();
        // One more folder from the end, or from the start, while it fits.
        const auto take = [&](bool fromEnd) {
            if (!fits(fromEnd ? shown(front, back - 1) : shown(front + 1, back))) return false;
            if (fromEnd) {
                --back;
            } else {
                ++front;
            }
            return true;
        };
        if (back > front && fits(shown(front, back))) {
            // At least one folder stays behind the "…". With enough room "/a/b/c/d/f" grows from
            // "/…/f" to "/…/d/f", "/a/…/d/f" and "/a/…/c/d/f". When the side whose turn it is does
            // not fit, the other is tried; the loop ends when neither does.
            for (bool fromEnd = true; back - front > 1 && (take(fromEnd) || take(!fromEnd));)
                fromEnd = !fromEnd;
            return shown(front, back);
        }
        // Too narrow for one whole folder: the folders are cut in their middle.
        const qreal foldersWidth = width - metrics.horizontalAdvance(name);
        const QString cut = metrics.elidedText(path.left(slash), Qt::ElideMiddle, foldersWidth);
        // The cut text is measured again because even a lone "…" can be too wide. When the name
        // alone fills the width, this fails and the whole path, name included, is cut below.
        if (!cut.isEmpty() && metrics.horizontalAdvance(cut) <= foldersWidth) return cut + name;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

QString menuText(const QString& text) {
    QString escaped = text;
    // In a menu a single "&" marks the next letter as the shortcut; doubled, it is shown as one
    // "&".
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace tidvane::ui
