/*
 * Checks how a list of measurement issues becomes a one-line notice: whether it shows, its label
 * with the count, and the distinct issues in order. A table feeds the model's setIssues, and two
 * more tests cover the sort key and the fixed caveat.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/components/measurement_coverage_notice_model.h"

namespace tidvane::ui {
namespace {

struct NoticeCase {
    const char* name;
    QStringList issues;
    bool shown;
    const char* label;
    // Left empty where the list is not compared.
    QStringList listed;
};

// "é" precomposed (U+00E9) and decomposed (e + U+0301).
const QString kPrecomposed = QString::fromUtf8("Sem permissão em ~/Library/Mail — lido até 5000 entradas");
// Here the letter that differs is the "ã" of "permissão", written as a + U+0303. Both strings must
// be defined before the table, which copies them at start-up.
const QString kDecomposed = QString::fromUtf8("Sem permissa\u0303o em ~/Library/Mail — lido até 5000 entradas");

// Code point order puts "Z" (U+005A) before "a" (U+0061), and "É" (U+00C9) after "b".
const NoticeCase kNoticeCases[] = {
    {"no issues shows nothing", {}, false, "Medição parcial · 0 avisos", {}},
    {"three copies of one text count once",
     {"Tempo limite atingido", "Tempo limite atingido", "Tempo limite atingido"},
     true,
     "Medição parcial · 1 aviso",
     {"Tempo limite atingido"}},
    {"listed in code point order whatever the input order",
     {"b: lido em parte", "Z: sem acesso", "a: limite de entradas", "É: sem acesso"},
     true,
     "Medição parcial · 4 avisos",
     {"Z: sem acesso", "a: limite de entradas", "b: lido em parte", "É: sem acesso"}},
    {"canonically equal texts are one issue, kept as first given",
     {kDecomposed, kPrecomposed},
     true,
     "Medição parcial · 1 aviso",
     {kDecomposed}},
    {"the count has no digit grouping",
     [] {
         QStringList many;
         // Padding to four digits gives "aviso 0000" to "aviso 1233", all different, so none is
         // folded away.
         for (int i = 0; i < 1234; ++i) many << QStringLiteral("aviso %1").arg(i, 4, 10, QLatin1Char('0'));
         return many;
     }(),
     true,
     "Medição parcial · 1234 avisos",
     {}},
};

TEST(MeasurementCoverageNotice, FoldsIssuesIntoOneLine) {
    for (const auto& c : kNoticeCases) {
        SCOPED_TRACE(c.name);
        MeasurementCoverageNoticeModel notice;
        notice.setIssues(c.issues);
        EXPECT_EQ(notice.isShown(), c.shown);
        EXPECT_EQ(notice.label().toStdString(), c.label);
        if (!c.listed.isEmpty()) {
            EXPECT_EQ(notice.distinctIssues(), c.listed);
        }
    }
}

TEST(MeasurementCoverageNotice, DecomposedTextSortsByItsComposedForm) {
    // Decomposed "ã" (a + U+0303) would sort before "b" byte by byte; its
    // composed form U+00E3 sorts after "z".
    const std::string decomposed = "a\xCC\x83o";
    // The composed form serves for ordering only; the text comes back with its original bytes.
    EXPECT_EQ(distinctCoverageIssues({decomposed, "zz", "b"}),
              (std::vector<std::string>{"b", "zz", decomposed}));
}

TEST(MeasurementCoverageNotice, CaveatIsTheFixedSentence) {
    // No issues are set: the sentence does not depend on them.
    MeasurementCoverageNoticeModel notice;
    EXPECT_EQ(notice.caveat().toStdString(),
              "Os totais somam apenas a parte medida. Não representam todo o conteúdo nem autorizam sua exclusão.");
}

}  // namespace
}  // namespace tidvane::ui
