/*
 * Reduces a list of issue texts to its distinct entries and words the notice about them. setIssues
 * keeps the list as given next to the reduced one, and the count in the label comes from the
 * reduced one. Both are replaced before issuesChanged goes out, so a handler reads a matching
 * pair.
 */
#include "ui/components/measurement_coverage_notice_model.h"

#include <algorithm>
#include <set>

#include "platform/unicode.h"

namespace tidvane::ui {

std::vector<std::string> distinctCoverageIssues(const std::vector<std::string>& issues) {
    struct Keyed {
        std::string nfc;
        const std::string* text;
    };
    std::vector<Keyed> keyed;
    std::set<std::string> seen;
    for (const auto& issue : issues) {
        std::string nfc = platform::toNfc(issue);
        // The NFC form serves for comparing and sorting only: "é" as one code point and as e plus
        // a combining accent share a key, and the second is dropped here.
        if (!seen.insert(nfc).second) continue;
        keyed.push_back({std::move(nfc), &issue});
    }
    // Byte order of UTF-8 is code point order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.nfc < b.nfc; });
    std::vector<std::string> result;
    result.reserve(keyed.size());
    for (const auto& entry : keyed) result.push_back(*entry.text);
    return result;
}

void MeasurementCoverageNoticeModel::setIssues(const QStringList& issues) {
    if (issues == issues_) return;
    issues_ = issues;
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(issues.size()));
    for (const auto& issue : issues) texts.push_back(issue.toStdString());
    distinct_.clear();
    for (const auto& text : distinctCoverageIssues(texts)) distinct_.append(QString::fromStdString(text));
    emit issuesChanged();
}

QString MeasurementCoverageNoticeModel::label() const {
    // Only 1 takes the singular; 0 reads "0 avisos".
    const auto count = distinct_.size();
    return QStringLiteral("Medição parcial · %1 %2")
        .arg(QString::number(count), count == 1 ? QStringLiteral("aviso") : QStringLiteral("avisos"));
}

QString MeasurementCoverageNoticeModel::caveat() const {
    return QStringLiteral(
        "Os totais somam apenas a parte medida. Não representam todo o conteúdo nem autorizam sua exclusão.");
}

}  // namespace tidvane::ui
