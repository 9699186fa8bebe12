#pragma once

// The texts screens build from numbers, dates and paths, in Brazilian
// Portuguese. View models call the free functions; QML calls the same ones
// through the `Texts` singleton. Byte amounts of screens and messages stay
// ByteFormatter's; `memoryBytes` is only for the memory figures.

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <string_view>

#include "model/formatting.h"
#include "platform/date.h"

namespace tidvane::ui {

// The layers below hold texts as UTF-8 (std::string, string views, literals).
QString fromUtf8(std::string_view text);
// The byte-count text of screens and messages, ByteFormatter's: "1,5 MB".
QString byteText(std::int64_t bytes);
// The same moment as a QDateTime, in local time.
QDateTime dateTimeOf(platform::Date date);

// A noun's two forms, UTF-8: {"item relacionado", "itens relacionados"}.
using Unit = CountedNoun;
// countOf's text: "1 item relacionado", "3 itens relacionados", "0 itens relacionados".
QString amountOf(qint64 count, Unit unit);

// How often a screen reads again an age it shows ("há 5 minutos", "20
// segundos"), to keep up with the clock.
inline constexpr int kAgeRefreshMilliseconds = 30'000;

// "14 de dez. de 2026"; empty for an invalid date. Local time.
QString abbreviatedDate(const QDateTime& date);
// "14 de dez. de 2026 19:45"; empty for an invalid date. Local time.
QString abbreviatedDateTime(const QDateTime& date);
// "14 de dez. 19:45": day, abbreviated month and time, for records of the
// recent past; empty for an invalid date. Local time.
QString dayMonthTime(const QDateTime& date);
// How long ago (or ahead) `date` is, seen at `now`: "agora", "há 5 minutos",
// "há 1 hora", "ontem", "anteontem", "há 3 dias", "há 2 semanas",
// "há 4 meses", "há 2 anos"; ahead: "em 5 minutos", "amanhã", "em 3 dias", ...
// Under an hour counts minutes, the same calendar day hours, and anything
// else calendar days of local time: 22:00 seen at 01:00 is "ontem". Empty
// for an invalid date.
QString relativeDate(const QDateTime& date, const QDateTime& now);
// An elapsed time in its largest whole unit: "20 segundos", "1 minuto",
// "3 horas", "1 dia", "12 dias". A negative time (a clock set back) is 0.
QString elapsedDuration(qint64 seconds);
// An age of whole days as a count: "1 dia", "45 dias", and from a year on
// whole years of 365 days, "1 ano", "4 anos" (1598 days), where a count of
// days would be too large to read.
QString dayCount(qint64 days);
// "Downloads, Vídeos e Música": names joined by ", " and the last by " e ";
// one name alone; empty for none.
QString listedNames(const QStringList& names);
// "1.234.567": the grouped integer of the entry count.
QString groupedInteger(qint64 value);
// Memory amounts in units of 1,024: "512 bytes", "1 KB", "1,5 MB", "7,25 GB"
// (KB without fraction digits, MB one, GB and TB two, trailing zeros
// dropped); "0 bytes" for zero or less.
QString memoryBytes(qint64 bytes);
// `path` with a leading `home` written as "~": "~", "~/Downloads". Only a
// whole leading folder counts (with home /home/al, "/home/alice/x" stays as
// it is); an empty or relative home changes nothing.
QString homeRelativePath(const QString& path, const QString& home);
// Same, with the user's home folder.
QString homeRelativePath(const QString& path);
// `path` shortened to fit `width` pixels of `font`: the folders give way in
// their middle, "~/Projetos/…/build/app.tar.gz", so the name at the end stays
// whole; only a name too long to fit beside an ellipsis is cut in its own
// middle. A text without folders is cut in its middle. Unchanged when it fits.
QString elidedPath(const QString& path, const QFont& font, qreal width);
// `text` as a menu entry must hold it to show it as it is: menus take a lone
// "&" for the mark of a keyboard mnemonic, so "Dev, IA & Projetos" would show
// "Dev, IA  Projetos" with a blank underlined; each "&" is doubled.
QString menuText(const QString& text);

// QML's view of the helpers above: `Texts.relative(date)`,
// `Texts.bytes(1500000)`, `Texts.path("/home/al/x")`.
class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString date(const QDateTime& date) const { return abbreviatedDate(date); }
    Q_INVOKABLE QString dateTime(const QDateTime& date) const { return abbreviatedDateTime(date); }
    Q_INVOKABLE QString dayMonthTime(const QDateTime& date) const { return ui::dayMonthTime(date); }
    // Seen from now.
    Q_INVOKABLE QString relative(const QDateTime& date) const;
    Q_INVOKABLE QString integer(qint64 value) const { return groupedInteger(value); }
    // The byte-count text of screens and messages (ByteFormatter): "1,5 MB".
    Q_INVOKABLE QString bytes(qint64 bytes) const { return byteText(bytes); }
    Q_INVOKABLE QString memory(qint64 bytes) const { return memoryBytes(bytes); }
    Q_INVOKABLE QString path(const QString& path) const { return homeRelativePath(path); }
    Q_INVOKABLE QString elidedPath(const QString& path, const QFont& font, qreal width) const {
        return ui::elidedPath(path, font, width);
    }
};

}  // namespace tidvane::ui
