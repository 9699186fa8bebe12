/*
 * Pins the Portuguese texts shown for dates, ages, day counts, numbers, memory sizes and paths,
 * mostly as tables of inputs and expected strings. Relative dates take the current moment as an
 * argument, so their results do not depend on the clock. Elided paths are measured with real font
 * metrics, and their widths are derived from sample texts instead of being fixed numbers.
 */
#include <QFont>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include "ui/foundation/texts.h"

namespace tidvane::ui {
namespace {

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

TEST(Texts, AbbreviatedDates) {
    EXPECT_EQ(abbreviatedDate(local(2026, 12, 14, 19, 45)).toStdString(), "14 de dez. de 2026");
    EXPECT_EQ(abbreviatedDate(local(2026, 5, 3, 8, 5)).toStdString(), "3 de mai. de 2026");
    // The day has no leading zero while the hour and minute keep two digits, so 8:05 on the 1st
    // reads "1 de fev. de 2026 08:05".
    EXPECT_EQ(abbreviatedDateTime(local(2026, 2, 1, 8, 5)).toStdString(), "1 de fev. de 2026 08:05");
    // An invalid date gives an empty text in all three formats.
    EXPECT_EQ(abbreviatedDate(QDateTime()).toStdString(), "");
    EXPECT_EQ(abbreviatedDateTime(QDateTime()).toStdString(), "");
    EXPECT_EQ(dayMonthTime(local(2026, 12, 14, 19, 45)).toStdString(), "14 de dez. 19:45");
    EXPECT_EQ(dayMonthTime(local(2026, 3, 2, 7, 5)).toStdString(), "2 de mar. 07:05");
    EXPECT_EQ(dayMonthTime(QDateTime()).toStdString(), "");
}

TEST(Texts, RelativeDates) {
    // A fixed noon leaves room on both sides of the day for cases that stay within it and cases
    // that cross midnight.
    const QDateTime now = local(2026, 12, 14, 12, 0);
    struct Case {
        QDateTime date;
        const char* expected;
    };
    // Amounts are cut to whole units: 5 minutes 30 seconds reads as 5 minutes, 11 hours 55 minutes
    // as 11 hours, and the 24 days since 20 November as 3 weeks. From a day on, calendar days
    // count instead of elapsed hours: 18 December at 9:00 is 3 days and 21 hours ahead, yet reads
    // "em 4 dias".
    const Case cases[] = {
        {now, "agora"},
        {now.addSecs(-59), "agora"},
        {now.addSecs(-60), "há 1 minuto"},
        {now.addSecs(-5 * 60 - 30), "há 5 minutos"},
        {now.addSecs(-3600), "há 1 hora"},
        {local(2026, 12, 14, 0, 5), "há 11 horas"},
        {local(2026, 12, 13, 23, 0), "ontem"},           // across midnight: a calendar day
        {local(2026, 12, 13, 8, 0), "ontem"},
        {local(2026, 12, 12, 20, 0), "anteontem"},
        {local(2026, 12, 10, 12, 0), "há 4 dias"},
        {local(2026, 12, 7, 12, 0), "há 1 semana"},
        {local(2026, 11, 20, 12, 0), "há 3 semanas"},
        {local(2026, 11, 14, 12, 0), "há 1 mês"},
        {local(2026, 6, 1, 12, 0), "há 6 meses"},
        {local(2025, 12, 14, 12, 0), "há 1 ano"},
        {local(2023, 1, 1, 12, 0), "há 3 anos"},
        {now.addSecs(5 * 60), "em 5 minutos"},
        {local(2026, 12, 15, 9, 0), "amanhã"},
        {local(2026, 12, 18, 9, 0), "em 4 dias"},
        {QDateTime(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relativeDate(c.date, now).toStdString(), c.expected) << c.date.toString(Qt::ISODate).toStdString();
    }
    // A moment shortly after midnight sees late last evening in clock units.
    EXPECT_EQ(relativeDate(local(2026, 12, 13, 23, 50), local(2026, 12, 14, 0, 10)).toStdString(), "há 20 minutos");
}

// Days as they are counted, years once a count of days gets too long to read.
TEST(Texts, DayCountsTurnToYearsFromAYearOn) {
    // The rows sit on both sides of each switch: 364 is still days, 365 is one year, and 729 is
    // one day short of two. Years are cut, not rounded, so 1598 days, about 4.4 years, read as 4.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 dias"},    {1, "1 dia"},     {2, "2 dias"},    {364, "364 dias"},
        {365, "1 ano"},   {729, "1 ano"},   {730, "2 anos"},  {1598, "4 anos"},
    };
    for (const auto& [days, expected] : cases) EXPECT_EQ(dayCount(days).toStdString(), expected) << days;
}

TEST(Texts, GroupedIntegers) {
    // The dot separates thousands, and a minus sign stays in front of the first group.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1.000"}, {1234567, "1.234.567"}, {-4500, "-4.500"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(groupedInteger(value).toStdString(), expected);
}

TEST(Texts, MemoryBytesCountInUnitsOf1024) {
    // Units step by 1024 and each has its own precision. 1000000000 / 1048576 is about 953.67,
    // shown with one digit as 953,7 MB, while 7784628224 / 1073741824 is exactly 7.25 and keeps
    // both digits in GB. Zeros at the end are dropped, as in "8 GB", and a negative size counts as
    // zero.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 bytes"},
        {-5, "0 bytes"},
        {512, "512 bytes"},
        {1023, "1.023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},                          // KB without fraction digits
        {1048576, "1 MB"},                       // 1,024 KB, not "1.024 KB"
        {1048575, "1 MB"},                       // rounds up to 1,024 KB: the next unit
        {1572864, "1,5 MB"},
        {8589934592, "8 GB"},
        {7784628224, "7,25 GB"},
        {1000000000, "953,7 MB"},
        {1099511627776, "1 TB"},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(memoryBytes(bytes).toStdString(), expected) << bytes;
}

TEST(Texts, HomeRelativePaths) {
    // The home folder is passed in, so the result does not depend on the user running the tests.
    const QString home = QStringLiteral("/home/al");
    // The home prefix has to end at a slash or at the end of the path. That is why "/home/al/" is
    // shortened while "/home/al.bak/x", which starts with the same characters, is left as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/al", "~"},
        {"/home/al/", "~/"},
        {"/home/al/Downloads/a.zip", "~/Downloads/a.zip"},
        {"/home/alice/x", "/home/alice/x"},  // another user's folder sharing the prefix
        {"/home/al.bak/x", "/home/al.bak/x"},
        {"/opt/home/al/x", "/opt/home/al/x"},  // home only as a leading folder
        {"/home", "/home"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(homeRelativePath(QString::fromUtf8(path), home).toStdString(), expected) << path;
    }
    EXPECT_EQ(homeRelativePath("/home/al/x", "/home/al/").toStdString(), "~/x");  // trailing slash on home
    EXPECT_EQ(homeRelativePath("/x", "/").toStdString(), "/x");                    // "/" as home changes nothing
    // An empty home must not count as a prefix of every path.
    EXPECT_EQ(homeRelativePath("/home/al/x", "").toStdString(), "/home/al/x");
}

// A long path gives way in whole folders in its middle and keeps the name at
// its end whole, where a plain cut in the middle would take the name's start.
TEST(Texts, ElidedPathsKeepTheNameAtTheirEnd) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    // Widths come from the expected text in the same font, so each case holds with whatever font
    // the machine provides.
    const auto widthOf = [&](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
    const QString deep = QStringLiteral("~/Projetos/cliente-grande/servicos/pagamentos/build/relatorio-final-2026.tar.gz");
    const QString folder = QStringLiteral("~/Projetos/cliente-grande/servicos/pagamentos/node_modules/");
    struct Case {
        QString path;
        qreal width;
        const char* shown;  // what is drawn; empty: only that it fits
        // Names what is wrong when the row fails; it is printed through the trace in the loop
        // below.
        const char* fault;
    };
    // As the room shrinks, the middle folders go first, then Projetos, then pagamentos, and build
    // last; "~" and the name remain. The last two rows have no whole-folder form that fits, so
    // their exact text is left open.
    const Case cases[] = {
        {deep, metrics.horizontalAdvance(deep), "~/Projetos/cliente-grande/servicos/pagamentos/build/relatorio-final-2026.tar.gz",
         "a path that fits is cut"},
        {deep, widthOf("~/Projetos/…/pagamentos/build/relatorio-final-2026.tar.gz"),
         "~/Projetos/…/pagamentos/build/relatorio-final-2026.tar.gz",
         "the name or a folder is cut while whole folders could give way"},
        {deep, widthOf("~/…/build/relatorio-final-2026.tar.gz"), "~/…/build/relatorio-final-2026.tar.gz",
         "the last folders are not kept before the first ones"},
        {deep, widthOf("~/…/relatorio-final-2026.tar.gz"), "~/…/relatorio-final-2026.tar.gz",
         "the name is cut at the narrowest width that holds it"},
        {folder, widthOf("~/…/pagamentos/node_modules/"), "~/…/pagamentos/node_modules/",
         "a folder's trailing slash makes its name count as empty"},
        {deep, widthOf("relatorio-final"), "", "a name wider than the room runs past it"},
        {QStringLiteral("org.gimp.GIMP.Plugin.Extra.Longo"), widthOf("org.gimp.GIMP"), "",
         "a text without folders is lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const QString shown = elidedPath(c.path, font, c.width);
        // Several rows give exactly the width of the expected text, so equality has to pass.
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
        // An empty string would fit any width, so the check above alone would accept a lost text.
        EXPECT_FALSE(shown.isEmpty());
        if (*c.shown) {
            EXPECT_EQ(shown.toStdString(), c.shown);
        }
    }
}

}  // namespace
}  // namespace tidvane::ui
