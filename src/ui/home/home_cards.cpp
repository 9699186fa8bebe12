/*
 * Decides what the dashboard cards say, working only from the values passed in and keeping no
 * state. The recommended card picks a headline by priority and then adds a detail line per group
 * of the plan that has something in it. The growth, free-space and heavyweight rules share one 100
 * MiB threshold, so smaller changes and folders stay out. The rest picks, labels and scales the
 * rows of the largest locations.
 */
#include "ui/home/home_cards.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "model/finding_presentation.h"
#include "model/formatting.h"

namespace tidvane::ui::home {
namespace {

std::string bytes(std::int64_t value) { return ByteFormatter::string(value); }
std::string number(std::size_t value) { return std::to_string(value); }

}  // namespace

// Two images and one cache entry give "2 imagens sem container e cache de builds sem uso". With
// neither, the result is empty.
std::string dockerSummary(const DockerRecommendation& docker) {
    std::vector<std::string> parts;
    if (const std::size_t n = docker.images.size(); n >= 1)
        parts.push_back(number(n) + (n == 1 ? " imagem sem container" : " imagens sem container"));
    if (docker.cacheCount >= 1) parts.emplace_back("cache de builds sem uso");
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : " e ") + part;
    return joined;
}

// The order of the cases is the rule: a recent restore overrides everything, then measured bytes,
// then Docker, then an unfinished read, and only what is left may say all is clean. The two "Não
// verificado" cases return early, so they carry no details.
RecommendedSummary recommendedSummary(const CleanupPlan& plan, int idleDays,
                                      const std::optional<std::string>& unfinishedRead,
                                      bool restoredSinceAnalysis) {
    if (restoredSinceAnalysis) {
        RecommendedSummary unknown;
        unknown.header = "RESTAURAÇÃO RECENTE";
        unknown.amount = "Não verificado";
        unknown.explanation = "O que a restauração trouxe de volta ainda não foi analisado. Aguarde a nova "
                              "análise para saber o que há para limpar.";
        return unknown;
    }
    const std::int64_t safeBytes = measuredBytes(plan.safe);
    const std::int64_t idleBytes = measuredBytes(plan.idle);
    const std::int64_t unusedBytes = measuredBytes(plan.unused);
    // Docker's bytes stay out of this sum because the space gained there depends on Docker. With
    // 300 safe, 200 idle and 900 Docker bytes, the headline shows 500 and the 900 appear in a
    // detail line as "Mais até".
    const std::int64_t ready = safeBytes + idleBytes + unusedBytes;
    const std::int64_t dockerBytes = plan.docker ? plan.docker->cacheBytes + plan.docker->imageBytes() : 0;

    RecommendedSummary summary;
    summary.recommends = plan.hasRecommendation();
    if (ready >= 1) {
        summary.header = "PRONTO PARA LIBERAR";
        summary.amount = bytes(ready);
    } else if (plan.docker) {
        summary.header = "PRONTO PARA LIBERAR NO DOCKER";
        summary.amount = "até " + bytes(dockerBytes);
    } else if (unfinishedRead && !summary.recommends) {
        // What was not read is unknown, not empty.
        summary.header = "LEITURA INCOMPLETA";
        summary.amount = "Não verificado";
        summary.explanation = "A análise não conseguiu ler tudo: " + *unfinishedRead +
                              " Analise novamente antes de concluir que não há nada para limpar.";
        return summary;
    } else {
        summary.header = "NADA PENDENTE";
        summary.amount = "Tudo limpo";
    }
    // Without a recommendation the card gets an explanation instead of details. Its text depends
    // on whether blocked or choose still holds something the user could decide on.
    if (!summary.recommends) {
        summary.explanation =
            !plan.blocked.empty() || !plan.choose.empty()
                ? "O que é seguro já foi removido. Abaixo há mais espaço que depende de uma escolha sua."
                : "Não há caches nem builds parados para remover neste momento.";
        return summary;
    }
    const std::string days = std::to_string(idleDays);
    // The lines below test the number of items, not their bytes, so a group that measured zero is
    // still named.
    if (const std::size_t n = plan.safe.size(); n > 0) {
        summary.details.push_back({bytes(safeBytes) + " em caches, logs e temporários · " + number(n) +
                                       (n == 1 ? " item" : " itens"),
                                   "checkmark.seal.fill"});
    }
    if (const std::size_t n = plan.idle.size(); n > 0) {
        summary.details.push_back({bytes(idleBytes) + " em builds e dependências de projetos parados há " +
                                       days + "+ dias · " + number(n) + (n == 1 ? " pasta" : " pastas"),
                                   "shippingbox.fill"});
    }
    if (const std::size_t n = plan.unused.size(); n > 0) {
        summary.details.push_back({bytes(unusedBytes) + " em " + number(n) +
                                       (n == 1 ? " emulador" : " emuladores") +
                                       " sem uso há " + days + "+ dias",
                                   "iphone.slash"});
    }
    // "Mais até" only makes sense after other space was announced. When Docker is the headline
    // itself, the line starts with its amount.
    if (plan.docker) {
        summary.details.push_back({(ready >= 1 ? "Mais até " : "") + bytes(dockerBytes) +
                                       " no Docker: " + dockerSummary(*plan.docker) +
                                       ". O ganho no computador depende do Docker.",
                                   "shippingbox.and.arrow.backward.fill"});
    }
    return summary;
}

// Entries that shrank have a negative delta and drop out with the small ones.
std::vector<StorageGrowth> grownEntries(const std::vector<StorageGrowth>& growth) {
    std::vector<StorageGrowth> grown;
    std::copy_if(growth.begin(), growth.end(), std::back_inserter(grown),
                 [](const StorageGrowth& entry) { return entry.delta >= hundredMiB; });
    return grown;
}

// The earlier amount is worked back from the current one: 50 free now with a delta of -2 means 52
// before. A change under 100 MiB still gives the line, but without the amount in parentheses.
std::optional<FreeSpaceLine> freeSpaceLine(std::optional<std::int64_t> delta, std::int64_t freeNow) {
    if (!delta || freeNow < 1) return std::nullopt;
    std::string change;
    // The magnitude, without overflowing on the most negative delta.
    const std::uint64_t magnitude =
        *delta < 0 ? 0 - static_cast<std::uint64_t>(*delta) : static_cast<std::uint64_t>(*delta);
    if (magnitude >= static_cast<std::uint64_t>(hundredMiB)) {
        // The magnitude of the most negative delta is 2^63, one more than a signed 64-bit value
        // can hold, hence the cap before the cast.
        const auto shown = static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, INT64_MAX));
        change = std::string(*delta > 0 ? " (+" : " (\u2212") + bytes(shown) + ")";
    }
    const std::int64_t before = freeNow - *delta;
    // The same limit as the parentheses above, so a line marked as fallen also names the amount. A
    // drop of exactly 100 MiB counts.
    return FreeSpaceLine{.text = "Livre: " + bytes(before) + " \u2192 " + bytes(freeNow) + change,
                         .fell = *delta <= -hundredMiB};
}

// `home` must come without a trailing slash: the join adds one, and the path has to equal the
// finding's url exactly. A folder the report does not list is left out.
std::vector<Heavyweight> heavyweights(const StorageReport& report, const std::string& home) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> table{{
        {"Docker", "Library/Containers/com.docker.docker/Data"},
        {"Simuladores iOS", "Library/Developer/CoreSimulator/Devices"},
        {"VM do Claude", "Library/Application Support/Claude/vm_bundles"},
        {"Emuladores Android", ".android/avd"},
    }};
    std::vector<Heavyweight> found;
    for (const auto& [name, relative] : table) {
        const std::string path = home + "/" + std::string(relative);
        const auto finding = std::find_if(report.findings.begin(), report.findings.end(),
                                          [&](const StorageFinding& f) { return f.url == path; });
        if (finding != report.findings.end() && finding->measurement.allocatedBytes > hundredMiB - 1)
            found.push_back({std::string(name), finding->measurement.allocatedBytes});
    }
    // Equal sizes must keep the table's order, which std::sort would not guarantee.
    std::stable_sort(found.begin(), found.end(),
                     [](const Heavyweight& a, const Heavyweight& b) { return a.bytes > b.bytes; });
    return found;
}

std::vector<StorageFinding> chromeCopies(const StorageReport& report) {
    std::vector<StorageFinding> copies;
    std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(copies),
                 [](const StorageFinding& finding) { return finding.sharedBlocks; });
    return copies;
}

// The first match wins. A finding with a cleanup tier shows that tier; only without one do the
// reasons for keeping it count, and the user's own exclusion comes before being in use.
LocationBadge locationBadge(const StorageFinding& finding) {
    if (const auto t = tier(finding)) {
        switch (*t) {
            case CleanupTier::safe:
                return {"Seguro", "green"};
            case CleanupTier::idle:
                return {"Projeto parado", "teal"};
            case CleanupTier::unused:
                return {"Sem uso", "teal"};
            case CleanupTier::choose:
                return {"Você escolhe", "orange"};
        }
    }
    if (isExcludedByUser(finding)) return {"Protegido por você", "secondary"};
    if (finding.disposition == StorageDisposition::inUse) return {"Em uso", "blue"};
    return {"Preservado", "secondary"};
}

// Only a longer list is resized, because resizing a shorter one would pad it with blank findings.
std::vector<StorageFinding> topLocations(const StorageReport& report) {
    std::vector<StorageFinding> top = report.largestLocations();
    if (top.size() > shownLargestLocations) top.resize(shownLargestLocations);
    return top;
}

// 50 bytes against a largest of 200 give 0.25. A largest of 0 is scaled as 1, which avoids
// dividing by zero, and the clamp keeps a value above the largest, or a negative one, within the
// bar.
double barFraction(std::int64_t bytes, std::int64_t largest) {
    const double scale = largest < 1 ? 1.0 : static_cast<double>(largest);
    return std::clamp(static_cast<double>(bytes) / scale, 0.0, 1.0);
}

}  // namespace tidvane::ui::home
