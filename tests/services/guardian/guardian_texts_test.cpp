// The texts of the guardian's notifications and the relative-time phrase.
#include <gtest/gtest.h>

#include "services/support/service_fixture.h"
#include "services/guardian/storage_guardian.h"

namespace tidvane {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(GuardianTextsTest, SinceTextNamesTheTimeSinceTheBaseline) {
    const platform::Date now = test::fixedNow();  // 2026-12-22 09:00 UTC
    struct Case {
        platform::Date baseline;
        const char* expected;
    };
    // The rows sit on both sides of each step. Under 90 minutes, or with a negative age, the
    // phrase is the singular hour. From there hours are rounded: 149 minutes (2.48 h) gives 2, and
    // 19 h 40 min gives 20. At exactly 20 hours it turns to yesterday, and at exactly 44 to the
    // date: 09:00 on the 22nd less 44 hours is 13:00 on the 20th. The last row counts seconds from
    // 2001-01-01 UTC: 794059200 / 86400 is 9190.5 days, noon on 1 March 2026.
    const Case cases[] = {
        {now - minutes(59), "na última hora"},
        {now + hours(2), "na última hora"},  // a baseline from the future
        {now - minutes(61), "na última hora"},  // never "1 horas"
        {now - minutes(89), "na última hora"},
        {now - minutes(90), "nas últimas 2 horas"},  // halves round away from zero
        {now - minutes(149), "nas últimas 2 horas"},
        {now - hours(19) - minutes(40), "nas últimas 20 horas"},
        {now - hours(20), "desde ontem"},
        {now - hours(44) + seconds(1), "desde ontem"},
        {now - hours(44), "desde 20 de dez."},
        {platform::fromReferenceSeconds(794059200.0), "desde 1 de mar."},  // 2026-03-01 12:00 UTC
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StorageGuardian::sinceText(c.baseline, now), c.expected);
    }
}

TEST(GuardianTextsTest, TheLowSpaceBodyNamesALargeGrowthAndWhatIsReady) {
    const platform::Date now = test::fixedNow();
    const std::optional<platform::Date> threeHoursAgo = now - hours(3);
    // Returns an optional because the table also has rows without any growth; id and title are
    // fixed, so the rows vary only size and newness.
    const auto grown = [](std::int64_t delta, bool isNew = false) {
        return std::optional<StorageGrowth>(
            StorageGrowth{.id = "/home/u/Movies", .title = "Filmes", .delta = delta, .isNew = isNew});
    };
    struct Case {
        const char* situation;
        std::int64_t ready;
        std::optional<StorageGrowth> growth;
        std::optional<platform::Date> since;
        const char* expected;
    };
    // The growth sentence starts at 500 × 1024 × 1024 = 524,288,000 bytes, but sizes are printed
    // in powers of ten, hence 524,3 MB. A missing baseline drops only the time phrase. The closing
    // sentence follows the ready count: above zero it offers cleaning, at zero or below only a
    // look.
    const Case cases[] = {
        {"growth of exactly 500 MiB", 1'073'741'824, grown(524'288'000), threeHoursAgo,
         "Filmes cresceu 524,3 MB nas últimas 3 horas. 1,07 GB prontos para liberar. Clique para revisar e "
         "limpar."},
        {"growth just under 500 MiB", 1'073'741'824, grown(524'287'999), threeHoursAgo,
         "1,07 GB prontos para liberar. Clique para revisar e limpar."},
        {"a new location", 0, grown(2'000'000'000, true), threeHoursAgo,
         "Filmes é novo e ocupa 2 GB nas últimas 3 horas. Clique para ver o que está ocupando o disco."},
        {"no baseline date", 1, grown(2'000'000'000), std::nullopt,
         "Filmes cresceu 2 GB. 1 byte prontos para liberar. Clique para revisar e limpar."},
        {"nothing ready, no growth", 0, std::nullopt, threeHoursAgo,
         "Clique para ver o que está ocupando o disco."},
        {"a negative ready count", -5, std::nullopt, std::nullopt,
         "Clique para ver o que está ocupando o disco."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(StorageGuardian::alertBody(c.ready, c.growth, c.since, now), c.expected);
    }
}

TEST(GuardianTextsTest, TheLowSpaceTitleShowsTheFreeSpace) {
    // Zero still carries a unit, and fractions take a decimal comma.
    EXPECT_EQ(StorageGuardian::lowSpaceTitle(0), "Pouco espaço: 0 MB livres");
    EXPECT_EQ(StorageGuardian::lowSpaceTitle(12'500'000'000), "Pouco espaço: 12,5 GB livres");
}

}  // namespace
}  // namespace tidvane
