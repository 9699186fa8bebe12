/*
 * Checks how DockerMaintenance removes an image and prunes the build cache, against a scripted
 * Docker engine that logs the requests it receives. The shared fixture starts from an engine where
 * everything succeeds; a test then replaces single replies or alters the reviewed image and
 * inventory before running the operation. The assertions look at two things: the exact Portuguese
 * sentence that comes back or is thrown, and which requests reached the engine in what order.
 * Table-driven tests whose rows depend on a clean request log restart the engine for each row.
 * Replies must be scripted after that restart and before the operation runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "devtools/docker_maintenance.h"
#include "support/docker_engine_fixture.h"

namespace tidvane {
namespace {

using test::DockerEngineTest;
using test::failureOf;
using test::FakeEngineReply;
using test::imageA;
using test::notConfirmed;

// These sentences are compared whole, so a change of wording in the implementation has to be made
// here too. This one is the full result of a plain removal, and also the beginning of the longer
// result when some name was kept.
constexpr const char* removed = "Imagem removida pelo Docker. Pode exigir novo download ou build.";
// Expected both when the reviewed socket differs from the one in use and when the engine at the
// same socket now reports another ID.
constexpr const char* changedEngine = "O destino Docker mudou desde a revisão. Analise novamente.";
// For replies that parse as JSON but have the wrong outer shape, such as a list where an object is
// due. Text that does not parse at all gives the "unreadable" sentence instead.
constexpr const char* incomplete = "Resposta Docker incompleta.";
// Covers a different image ID as well as a tag set that grew or shrank. An empty object as reply
// ends here too, since it confirms neither.
constexpr const char* tagsChanged = "A imagem ou suas tags mudaram; preservada.";
// Reached in two ways: the container list taken before the deletion is not an empty array, or the
// engine itself refuses with a conflict that mentions a container.
constexpr const char* containerHolds = "Um container, inclusive parado, referencia esta imagem. Preservada.";
// Expected when the engine accepted the deletion but its reply has no "Deleted" entry with the ID
// of the reviewed image. A success status alone does not count as removal.
constexpr const char* removalUnconfirmed = "A remoção integral não foi confirmada. Atualize a análise.";
// Only a part of the error text is fixed by the engine's fault: the reply was not valid JSON, for
// example one cut off after "[{".
constexpr const char* unreadable = "Resposta do Docker ilegível";
// Matches a reclaimed size of 1500000 bytes: units are decimal (1500000 / 1000000 = 1.5) and the
// fraction is written with a comma.
constexpr const char* pruned15 =
    "Docker informou 1,5 MB recuperados internamente. O espaço livre do computador pode variar de forma diferente.";

// Undoes URL percent-encoding so that a logged filter can be parsed as JSON. A plus sign stays a
// plus sign, because only %XX sequences are translated.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign. In "%7D" at the very end, i + 2 is the last
        // valid index, so it is still decoded to "}"; a percent sign with fewer characters after
        // it is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            // "7B" read in base 16 is 123, the character "{". Text that does not start with a hex
            // digit makes std::stoi throw, which fails the test that asked for it.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own increment then passes the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decoded value of one query item of a logged request target.
std::string queryValue(const std::string& target, const std::string& name) {
    const auto at = target.find(name + "=");
    // A missing item yields an empty text. The callers hand the value to the JSON parser, which
    // throws on empty input, so a request without filters cannot pass unnoticed.
    if (at == std::string::npos) return "";
    const auto end = target.find('&', at);
    // In "/x?all=false&b=1", "all" is found at 3 and "&" at 12, so the value starts at 7 and has
    // 12 - 3 - 3 - 1 = 5 characters: "false". Without a following "&" the length is npos and the
    // rest of the target is taken.
    return percentDecoded(
        target.substr(at + name.size() + 1, end == std::string::npos ? end : end - at - name.size() - 1));
}

// Counts POST along with DELETE because the build cache is pruned through a POST. The other
// requests made by these operations are GETs that only read.
std::size_t deletingRequests(const std::vector<test::FakeEngineRequest>& requests) {
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const auto& request) {
        return request.method == "DELETE" || request.method == "POST";
    }));
}

// Adds a healthy engine as the starting point of each test, plus shortcuts that run both
// operations with the fixture's reviewed data. Tests that need an altered review call
// DockerMaintenance themselves.
class DockerRemovalTest : public DockerEngineTest {
protected:
    // The base set-up has to come first, as the script is laid onto what it prepares. Tests that
    // call startEngine() again must repeat scriptHealthyEngine() for the same reason.
    void SetUp() override {
        DockerEngineTest::SetUp();
        scriptHealthyEngine();
    }

    // Uses an unaltered review, so whatever differs in the outcome comes from the engine's
    // replies. A refused removal leaves as an exception rather than as a returned sentence.
    std::string removeImageA() const {
        return DockerMaintenance(socket_).removeImage(reviewedImage(), reviewedInventory());
    }

    // The reviewed IDs are the user's choice, while the inventory is what the user was shown. An
    // ID has to qualify in both, and in the engine's fresh state, before it is pruned.
    std::vector<DockerMaintenance::CachePrune> pruneReviewed(
        const std::set<std::string>& reviewed = {"old-1", "old-2"}) const {
        return DockerMaintenance(socket_).pruneCache(reviewedInventory(), reviewed);
    }
};

TEST_F(DockerRemovalTest, RemovesAnImageAfterCheckingEveryFactOfTheReview) {
    EXPECT_EQ(removeImageA(), removed);
    // The order matters: engine identity, then the image's ID and tags, then its containers, and
    // the deletion last. The encoded filter reads {"ancestor":["sha256:aaa…"]}, and all=1 includes
    // stopped containers. With force=false the engine can still refuse, and noprune=true keeps it
    // from deleting untagged parent images along the way.
    EXPECT_EQ(requestLines(), (std::vector<std::string>{
                                  "GET /info",
                                  "GET /images/" + imageA + "/json",
                                  "GET /containers/json?all=1&filters=%7B%22ancestor%22%3A%5B%22sha256%3A" +
                                      std::string(64, 'a') + "%22%5D%7D",
                                  "DELETE /images/" + imageA + "?force=false&noprune=true",
                              }));
}

TEST_F(DockerRemovalTest, TagsInAnotherOrderAreTheSameTags) {
    auto image = reviewedImage();
    // Reversed on purpose: the engine gives no promise about tag order, so the comparison must
    // treat the names as a set.
    image.names = {"web:2", "web:1"};
    EXPECT_EQ(DockerMaintenance(socket_).removeImage(image, reviewedInventory()), removed);
}

// The engine will not delete by ID, without force, an image tagged in more
// than one repository; untagging each name is what it allows, and the last
// untag takes the image along unless a container still uses it.
TEST_F(DockerRemovalTest, AnImageOfSeveralRepositoriesIsUntaggedNameByName) {
    // A name with a registry port and slashes shows that the whole reference goes into the request
    // path unchanged, and that its first colon is not mistaken for the start of the tag.
    const std::string local = "registry.local:5000/team/web:1";
    const std::string conflict =
        R"({"message":"conflict: unable to delete aaaaaaaaaaaa (must be forced) - image is referenced in multiple repositories"})";
    // Look-up replies for a single name. Only the ID matters here: it tells whether the name still
    // leads to the reviewed image or has moved to another one.
    const FakeEngineReply stillA{.body = R"({"Id":")" + imageA + R"("})"};
    const FakeEngineReply nowB{.body = R"({"Id":")" + test::imageB + R"("})"};
    // The engine's answer when an untag removes the last reference: the "Deleted" entry carrying
    // the full ID is what turns the run into a confirmed removal.
    const FakeEngineReply deletesA{.body = R"([{"Untagged":"x"},{"Deleted":")" + imageA + R"("}])"};
    struct Case {
        std::string name;
        FakeEngineReply localNames, webNames;  // what each name leads to when its turn comes
        FakeEngineReply localUntag, webUntag;
        std::string expected;                // "" when removed without a word more
        std::vector<std::string> untagged;  // names whose untag was sent
    };
    // Read each row as look-up replies, then untag replies, then the expected outcome. A name
    // whose look-up fails or gives another ID must not be untagged, so its untag reply is just a
    // filler that should never be requested.
    const std::vector<Case> cases{
        {"the last untag deletes the image", stillA, stillA,
         {.body = R"([{"Untagged":")" + local + R"("}])"}, deletesA, "", {local, "web:1"}},
        {"a container made meanwhile keeps the image", stillA, stillA,
         {.body = R"([{"Untagged":")" + local + R"("}])"},
         {.status = 409,
          .body =
              R"({"message":"conflict: unable to remove repository reference \"web:1\" (must force) - container 5e1f is using its referenced image aaaaaaaaaaaa"})"},
         containerHolds, {local, "web:1"}},
        {"the untags end without the image deleted", stillA, stillA,
         {.body = R"([{"Untagged":")" + local + R"("}])"}, {.body = R"([{"Untagged":"web:1"}])"},
         removalUnconfirmed, {local, "web:1"}},
        // A build took "web:1" for a new image after the review: that image
        // keeps its name, and ours goes with its last own name.
        {"a name that moved to another image is kept", stillA, nowB, deletesA, {.body = "[]"},
         std::string(removed) + " O nome web:1 não indica mais esta imagem e foi mantido.", {local}},
        {"a name gone meanwhile is kept", {.status = 404, .body = R"({"message":"No such image"})"}, stillA,
         {.body = "[]"}, deletesA,
         std::string(removed) + " O nome " + local + " não indica mais esta imagem e foi mantido.", {"web:1"}},
        {"every name moved: nothing untagged", nowB, nowB, {.body = "[]"}, {.body = "[]"},
         std::string(removalUnconfirmed) + " Os nomes " + local + ", web:1 não indicam mais esta imagem e foram "
                                                                  "mantidos.",
         {}},
    };
    for (const auto& c : cases) {
        // A new engine for each row keeps the request log and scripted replies of the previous row
        // out of the line positions checked below.
        startEngine();
        scriptHealthyEngine();
        engine_->answer("GET", "/images/" + imageA + "/json",
                        {.body = R"({"Id":")" + imageA + R"(","RepoTags":["web:1",")" + local + R"("]})"});
        // Deleting by ID is always refused in this test, which is what makes the removal fall back
        // to untagging name by name.
        engine_->answer("DELETE", "/images/" + imageA, {.status = 409, .body = conflict});
        engine_->answer("GET", "/images/" + local + "/json", c.localNames);
        engine_->answer("GET", "/images/web:1/json", c.webNames);
        engine_->answer("DELETE", "/images/" + local, c.localUntag);
        engine_->answer("DELETE", "/images/web:1", c.webUntag);
        auto image = reviewedImage();
        // Lists the same names as the engine's reply above, in another order. They must agree as a
        // set, or the removal would stop at the tag check before any deletion is tried.
        image.names = {local, "web:1"};

        std::string result;
        // Outcomes arrive either as a returned sentence or as an exception. Both are caught so
        // that the table can hold one expected text for each row.
        const std::string failure =
            failureOf([&] { result = DockerMaintenance(socket_).removeImage(image, reviewedInventory()); });
        EXPECT_EQ(failure.empty() ? result : failure, c.expected.empty() ? removed : c.expected) << c.name;
        const auto lines = requestLines();
        // Four requests come before the fallback, and each of the two names is looked up even if
        // it is then kept, so six is the minimum. ASSERT stops here, because the fixed indexes
        // below would otherwise run past the end.
        ASSERT_GE(lines.size(), 6u) << c.name;
        // The attempt by ID must come first; untagging is only the answer to its refusal.
        EXPECT_EQ(lines[3], "DELETE /images/" + imageA + "?force=false&noprune=true") << c.name;
        std::vector<std::string> untags;
        // Everything after the attempt by ID belongs to the fallback, where only look-ups and
        // untags are allowed.
        for (std::size_t i = 4; i < lines.size(); ++i) {
            if (lines[i].starts_with("DELETE")) untags.push_back(lines[i]);
            else
                EXPECT_TRUE(lines[i].ends_with("/json")) << c.name << ": " << lines[i];
        }
        std::vector<std::string> expectedUntags;
        for (const auto& name : c.untagged)
            expectedUntags.push_back("DELETE /images/" + name + "?force=false&noprune=true");
        // Compares order as well as content, so an untag sent twice, too many or in another order
        // fails too.
        EXPECT_EQ(untags, expectedUntags) << c.name;
        // Each untag right after the look-up of its own name.
        for (std::size_t i = 5; i < lines.size(); ++i) {
            if (!lines[i].starts_with("DELETE")) continue;
            // "DELETE /images/" has 15 characters, so the name runs from there to the question
            // mark. For "DELETE /images/web:1?force=false…" that gives "web:1".
            const std::string name = lines[i].substr(15, lines[i].find('?') - 15);
            EXPECT_EQ(lines[i - 1], "GET /images/" + name + "/json") << c.name;
        }
    }
}

TEST_F(DockerRemovalTest, PrunesOnlyTheCachesTheReviewShowedAsOld) {
    // Since the review, "old-2" was used again and "fresh" grew old (a day
    // and an hour by now, so only 23 hours when the user saw it): neither may
    // go. "gone" was reviewed but the engine no longer has it.
    engine_->answer(
        "GET", "/system/df",
        {.body = R"({"Images":[],"BuildCache":[)"
                 R"({"ID":"old-1","InUse":false,"LastUsed":"2024-05-01T10:00:00Z","Size":300},)"
                 R"({"ID":"old-2","InUse":true,"LastUsed":"2024-05-01T10:00:00Z","Size":200},)"
                 R"({"ID":"fresh","InUse":false,"LastUsed":"2024-05-01T10:00:00Z","Size":50}]})"});
    // The review is extended with "fresh" at an age of 25 hours. It would pass a check against
    // today's clock, so only a comparison with the time of the review itself can keep it out.
    auto reviewed = reviewedInventory();
    reviewed.caches.push_back(
        {.id = "fresh", .inUse = false, .lastUsed = platform::now() - std::chrono::hours(25), .size = 50});

    EXPECT_EQ(DockerMaintenance(socket_).pruneCache(reviewed, {"old-1", "old-2", "gone"}),
              (std::vector<DockerMaintenance::CachePrune>{
                  {.cacheID = "old-1", .success = true, .message = pruned15}}));

    const auto requests = engine_->requests();
    // Exactly four requests means a single prune: no POST was sent for "old-2", "fresh" or "gone".
    // It is an ASSERT because the entries are indexed next.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/info");
    // The identity is asked for a second time because the prune takes a fresh inventory, and
    // reading an inventory starts with the engine's identity.
    EXPECT_EQ(requests[1].target, "/info");
    EXPECT_EQ(requests[2].target, "/system/df");
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_TRUE(requests[3].target.starts_with("/build/prune?all=false&filters=%7B")) << requests[3].target;
    // Both sides are compared as parsed JSON, so key order and spacing are free. The "until"
    // filter makes the engine apply the 24-hour limit itself, in case the cache is used between
    // the inventory and this request.
    EXPECT_EQ(nlohmann::json::parse(queryValue(requests[3].target, "filters")),
              nlohmann::json::parse(R"({"id":["^old-1$"],"until":["24h"]})"));
}

// The engine refuses a prune filter with two ids ("filters expect only one
// value"): each record goes in a request of its own, with its id anchored (the
// engine matches it as a pattern), and answers for itself.
TEST_F(DockerRemovalTest, PrunesEachRecordInARequestOfItsOwn) {
    // The replies are used in sequence: the first prune fails and the second succeeds. This proves
    // that a failed record neither stops the following one nor spoils its result.
    engine_->script("POST", "/build/prune",
                    {{.status = 500, .body = R"({"message":"failed to prune build cache: boom"})"},
                     {.body = R"({"CachesDeleted":["old-2"],"SpaceReclaimed":1500000})"}});
    EXPECT_EQ(pruneReviewed(), (std::vector<DockerMaintenance::CachePrune>{
                                   {.cacheID = "old-1", .success = false, .message = notConfirmed},
                                   {.cacheID = "old-2", .success = true, .message = pruned15},
                               }));
    std::vector<nlohmann::json> filters;
    for (const auto& request : engine_->requests()) {
        // Skips the identity and inventory reads; only the prune requests carry the filters under
        // test.
        if (request.method != "POST") continue;
        EXPECT_TRUE(request.target.starts_with("/build/prune?all=false&filters=")) << request.target;
        filters.push_back(nlohmann::json::parse(queryValue(request.target, "filters")));
    }
    EXPECT_EQ(filters, (std::vector<nlohmann::json>{
                           nlohmann::json::parse(R"({"id":["^old-1$"],"until":["24h"]})"),
                           nlohmann::json::parse(R"({"id":["^old-2$"],"until":["24h"]})"),
                       }));
}

// An empty result is not an error. The engine is still read in full, since eligibility is decided
// on its present state, but no POST follows.
TEST_F(DockerRemovalTest, APruneWithNothingStillEligibleSendsNothing) {
    struct Case {
        std::string name;
        std::set<std::string> reviewed;
    };
    const std::vector<Case> cases{
        {"nothing reviewed", {}},
        {"only a cache in use was named", {"busy"}},
        {"a name the reviewed inventory never had", {"stranger"}},
    };
    for (const auto& c : cases) {
        startEngine();
        scriptHealthyEngine();
        EXPECT_TRUE(pruneReviewed(c.reviewed).empty()) << c.name;
        EXPECT_EQ(requestLines(), (std::vector<std::string>{"GET /info", "GET /info", "GET /system/df"}))
            << c.name;
    }
}

TEST_F(DockerRemovalTest, ReportsTheReclaimedSpaceAsTheEngineGaveIt) {
    struct Case {
        std::string reply;
        std::string expected;
    };
    // A negative amount is shown as 0 rather than with a minus sign, and a fractional number is
    // accepted: 2500000000.7 becomes "2,5 GB".
    const std::vector<Case> cases{
        {R"({"SpaceReclaimed":0})",
         "Docker informou 0 MB recuperados internamente. O espaço livre do computador pode "
         "variar de forma diferente."},
        {R"({"SpaceReclaimed":-40})",
         "Docker informou 0 MB recuperados internamente. O espaço livre do computador pode "
         "variar de forma diferente."},
        {R"({"SpaceReclaimed":2500000000.7})",
         "Docker informou 2,5 GB recuperados internamente. O espaço livre do "
         "computador pode variar de forma diferente."},
    };
    for (const auto& c : cases) {
        // The engine is not restarted here; a new answer for the same route replaces the last one,
        // and no request is counted that older rows could disturb.
        engine_->answer("POST", "/build/prune", {.body = c.reply});
        const auto outcomes = pruneReviewed({"old-1"});
        ASSERT_EQ(outcomes.size(), 1u) << c.reply;
        EXPECT_EQ(outcomes[0].message, c.expected) << c.reply;
    }
}

// Every way a removal or an inventory read can fail, one engine fault per
// row: the operation must end with its sentence, and nothing that deletes may
// reach the engine unless the fault lies in the deleting request itself.
TEST_F(DockerRemovalTest, EachFaultEndsWithItsSentenceAndNothingDeletedBeforeIt) {
    enum class Operation { inventory, removeImage, pruneCache };
    enum class Wire { engineUp, engineRefusesConnections, curlTimesOut };
    // The members after the operation have defaults, so a row states only what departs from the
    // healthy case. They are filled by position, so a new member in the middle would shift the
    // values of existing rows.
    struct Row {
        std::string name;
        Operation operation;
        // Method, path and reply, each laid over the healthy script. Left empty when the fault
        // lies in the connection or in the review.
        std::vector<std::tuple<std::string, std::string, FakeEngineReply>> engine{};
        std::string expected{};
        std::size_t deleting = 0;  // deleting requests that may reach the engine
        Wire wire = Wire::engineUp;
        // Alters the reviewed image or inventory before the operation, for faults that come from
        // the caller's data rather than from the engine.
        std::function<void(DockerImageCandidate&, DockerInventory&)> review{};
    };
    const std::string imageJson = "/images/" + imageA + "/json";
    const std::string imageRoute = "/images/" + imageA;
    const auto reply = [](std::string body, int status = 200) {
        return FakeEngineReply{.status = status, .body = std::move(body)};
    };
    // Inserts both arguments as raw JSON text, which lets a row put "null" or a broken entry where
    // a list belongs.
    const auto usageWith = [](const std::string& images, const std::string& caches) {
        return R"({"Images":)" + images + R"(,"BuildCache":)" + caches + "}";
    };
    // Placed ahead of a faulty entry, it shows that one bad image rejects the whole inventory
    // instead of being skipped.
    const std::string someImage = R"({"Id":")" + imageA + R"(","Size":1,"Containers":0})";
    const std::string someCache = R"({"ID":"c1","InUse":false})";

    // A count of 1 marks faults in the deleting request's own reply; rows that fail earlier keep
    // 0. For "image lost a tag", the engine answers with "web:1" alone, the tag check fails, and
    // no DELETE may be logged.
    const std::vector<Row> rows{
        // Reading the engine.
        {"identity: error status",
         Operation::inventory,
         {{"GET", "/info", reply(R"({"message":"boom"})", 500)}},
         notConfirmed},
        {"identity: not an object", Operation::inventory, {{"GET", "/info", reply(R"(["ID"])")}}, incomplete},
        {"identity: a bare text", Operation::inventory, {{"GET", "/info", reply(R"("engine")")}}, incomplete},
        {"identity: empty",
         Operation::inventory,
         {{"GET", "/info", reply(R"({"ID":""})")}},
         "Identidade do Docker não verificada."},
        {"identity: not a text",
         Operation::inventory,
         {{"GET", "/info", reply(R"({"ID":7})")}},
         "Identidade do Docker não verificada."},
        {"identity: malformed JSON",
         Operation::inventory,
         {{"GET", "/info", reply(R"({"ID":)")}},
         unreadable},
        {"identity: connection closed unanswered",
         Operation::inventory,
         {{"GET", "/info", FakeEngineReply{.hangUp = true}}},
         notConfirmed},
        {"connection refused", Operation::inventory, {}, notConfirmed, 0, Wire::engineRefusesConnections},
        {"time-out", Operation::inventory, {}, notConfirmed, 0, Wire::curlTimesOut},
        {"usage: oversized reply",
         Operation::inventory,
         {{"GET", "/system/df", FakeEngineReply{.body = std::string(1 << 20, ' '), .bodyRepeat = 16}}},
         notConfirmed},
        {"usage: malformed JSON",
         Operation::inventory,
         {{"GET", "/system/df", reply("{\"Images\":[")}},
         unreadable},
        {"usage: not an object", Operation::inventory, {{"GET", "/system/df", reply("[]")}}, incomplete},
        {"usage: build cache null",
         Operation::inventory,
         {{"GET", "/system/df", reply(usageWith("[" + someImage + "]", "null"))}},
         "Inventário Docker incompleto."},
        {"usage: images missing",
         Operation::inventory,
         {{"GET", "/system/df", reply(R"({"BuildCache":[]})")}},
         "Inventário Docker incompleto."},
        {"usage: an image that is no object",
         Operation::inventory,
         {{"GET", "/system/df", reply(usageWith("[" + someImage + ",3]", "[]"))}},
         "Inventário Docker incompleto."},
        {"image: empty entry",
         Operation::inventory,
         {{"GET", "/system/df", reply(usageWith("[{}]", "[]"))}},
         "Imagem Docker sem identificação ou uso verificável."},
        {"image: upper-case identifier",
         Operation::inventory,
         {{"GET", "/system/df",
           reply(usageWith(R"([{"Id":"sha256:)" + std::string(64, 'A') + R"(","Size":1,"Containers":0}])",
                           "[]"))}},
         "Imagem Docker sem identificação ou uso verificável."},
        {"image: identifier one digit short",
         Operation::inventory,
         {{"GET", "/system/df",
           reply(usageWith(R"([{"Id":"sha256:)" + std::string(63, 'a') + R"(","Size":1,"Containers":0}])",
                           "[]"))}},
         "Imagem Docker sem identificação ou uso verificável."},
        {"image: one of several without Containers",
         Operation::inventory,
         {{"GET", "/system/df",
           reply(usageWith("[" + someImage + R"(,{"Id":")" + imageA + R"(","Size":1}])", "[]"))}},
         "Imagem Docker sem identificação ou uso verificável."},
        {"image: size as text",
         Operation::inventory,
         {{"GET", "/system/df",
           reply(usageWith(R"([{"Id":")" + imageA + R"(","Size":"1","Containers":0}])", "[]"))}},
         "Imagem Docker sem identificação ou uso verificável."},
        {"cache: identifier with a slash",
         Operation::inventory,
         {{"GET", "/system/df", reply(usageWith("[]", "[" + someCache + R"(,{"ID":"a/b","InUse":false}])"))}},
         "Uso de cache Docker não verificado."},
        {"cache: identifier of 129 characters",
         Operation::inventory,
         {{"GET", "/system/df",
           reply(usageWith("[]", R"([{"ID":")" + std::string(129, 'c') + R"(","InUse":false}])"))}},
         "Uso de cache Docker não verificado."},
        {"cache: use given as text",
         Operation::inventory,
         {{"GET", "/system/df", reply(usageWith("[]", R"([{"ID":"c1","InUse":"false"}])"))}},
         "Uso de cache Docker não verificado."},

        // Removing an image.
        {"image with a container",
         Operation::removeImage,
         {},
         "Imagem em uso ou não verificada.",
         0,
         Wire::engineUp,
         [](DockerImageCandidate& image, DockerInventory&) { image.containers = 1; }},
        {"image with an upper-case identifier",
         Operation::removeImage,
         {},
         "Imagem em uso ou não verificada.",
         0,
         Wire::engineUp,
         [](DockerImageCandidate& image, DockerInventory&) { image.id = "sha256:" + std::string(64, 'A'); }},
        {"another socket than the reviewed one",
         Operation::removeImage,
         {},
         changedEngine,
         0,
         Wire::engineUp,
         [](DockerImageCandidate&, DockerInventory& inventory) {
             // The review now belongs to a different socket than the one the operation talks to,
             // so its IDs say nothing about this engine.
             inventory.socket = "/var/run/docker.sock";
         }},
        {"engine reset since the review",
         Operation::removeImage,
         {{"GET", "/info", reply(R"({"ID":"ENGINE-2"})")}},
         changedEngine},
        {"image gone",
         Operation::removeImage,
         {{"GET", imageJson, reply(R"({"message":"No such image"})", 404)}},
         notConfirmed},
        {"image reply not an object", Operation::removeImage, {{"GET", imageJson, reply("[]")}}, incomplete},
        {"image reply empty", Operation::removeImage, {{"GET", imageJson, reply("{}")}}, tagsChanged},
        {"image identifier differs",
         Operation::removeImage,
         {{"GET", imageJson, reply(R"({"Id":")" + test::imageB + R"(","RepoTags":["web:1","web:2"]})")}},
         tagsChanged},
        {"image gained a tag",
         Operation::removeImage,
         {{"GET", imageJson, reply(R"({"Id":")" + imageA + R"(","RepoTags":["web:1","web:2","web:3"]})")}},
         tagsChanged},
        {"image lost a tag",
         Operation::removeImage,
         {{"GET", imageJson, reply(R"({"Id":")" + imageA + R"(","RepoTags":["web:1"]})")}},
         tagsChanged},
        {"a stopped container uses the image",
         Operation::removeImage,
         {{"GET", "/containers/json", reply(R"([{"Id":"5e1f","State":"exited"}])")}},
         containerHolds},
        {"container list not an array",
         Operation::removeImage,
         {{"GET", "/containers/json", reply("{}")}},
         containerHolds},
        {"container list malformed",
         Operation::removeImage,
         {{"GET", "/containers/json", reply("[{")}},
         unreadable},
        {"delete reply without Deleted",
         Operation::removeImage,
         {{"DELETE", imageRoute, reply(R"([{"Untagged":"web:1"}])")}},
         removalUnconfirmed,
         1},
        {"delete reply names another image",
         Operation::removeImage,
         {{"DELETE", imageRoute, reply(R"([{"Deleted":")" + test::imageB + R"("}])")}},
         removalUnconfirmed,
         1},
        {"delete reply not an array",
         Operation::removeImage,
         {{"DELETE", imageRoute, reply(R"({"Deleted":")" + imageA + R"("})")}},
         removalUnconfirmed,
         1},
        {"delete fails without a reason",
         Operation::removeImage,
         {{"DELETE", imageRoute, reply("", 500)}},
         notConfirmed,
         1},
        {"delete refused: dependent child images",
         Operation::removeImage,
         {{"DELETE", imageRoute,
           reply(
               R"({"message":"conflict: unable to delete aaaaaaaaaaaa (cannot be forced) - image has dependent child images"})",
               409)}},
         "Outras imagens dependem desta imagem; o Docker não a remove sem apagá-las. Preservada.",
         1},
        {"delete refused: a container appeared",
         Operation::removeImage,
         {{"DELETE", imageRoute,
           reply(
               R"({"message":"conflict: unable to delete aaaaaaaaaaaa (must be forced) - image is being used by stopped container 5e1f"})",
               409)}},
         containerHolds,
         1},
        {"delete refused: several repositories but no tag to untag",
         Operation::removeImage,
         {{"GET", imageJson, reply(R"({"Id":")" + imageA + R"(","RepoTags":[]})")},
          {"DELETE", imageRoute,
           reply(
               R"({"message":"conflict: unable to delete aaaaaaaaaaaa (must be forced) - image is referenced in multiple repositories"})",
               409)}},
         "Docker recusou a remoção da imagem: conflict: unable to delete aaaaaaaaaaaa (must be forced) - "
         "image is "
         "referenced in multiple repositories",
         1,
         Wire::engineUp,
         [](DockerImageCandidate& image, DockerInventory&) { image.names.clear(); }},
        {"delete refused: several repositories, one name that would leave the image route",
         Operation::removeImage,
         {{"GET", imageJson,
           reply(R"({"Id":")" + imageA + R"(","RepoTags":["web:1","web/../../build/prune:1"]})")},
          {"DELETE", imageRoute,
           reply(
               R"({"message":"conflict: unable to delete aaaaaaaaaaaa (must be forced) - image is referenced in multiple repositories"})",
               409)}},
         "Docker recusou a remoção da imagem: conflict: unable to delete aaaaaaaaaaaa (must be forced) - "
         "image is "
         "referenced in multiple repositories",
         1,
         Wire::engineUp,
         [](DockerImageCandidate& image, DockerInventory&) {
             // As a path, "/images/web/../../build/prune:1" resolves to "/build/prune:1". The
             // names match the engine's tags, so the tag check passes and the DELETE by ID is
             // refused; the expected count of 1 then shows that not even the harmless "web:1" is
             // untagged.
             image.names = {"web/../../build/prune:1", "web:1"};
         }},
        {"delete refused for another reason",
         Operation::removeImage,
         {{"DELETE", imageRoute, reply(R"({"message":"image is locked"})", 409)}},
         "Docker recusou a remoção da imagem: image is locked",
         1},

        // Pruning the build cache.
        {"prune: engine reset since the review",
         Operation::pruneCache,
         {{"GET", "/info", reply(R"({"ID":"ENGINE-2"})")}},
         changedEngine},
        {"prune: another socket than the reviewed one",
         Operation::pruneCache,
         {},
         changedEngine,
         0,
         Wire::engineUp,
         [](DockerImageCandidate&, DockerInventory& inventory) {
             // The same mismatch as for images: pruning must refuse it too, before any POST.
             inventory.socket = "/var/run/docker.sock";
         }},
        {"prune: fresh inventory unreadable",
         Operation::pruneCache,
         {{"GET", "/system/df", reply(usageWith("[]", "null"))}},
         "Inventário Docker incompleto."},
        {"prune: reply not an object",
         Operation::pruneCache,
         {{"POST", "/build/prune", reply("[]")}},
         incomplete,
         1},
        {"prune: reply without SpaceReclaimed",
         Operation::pruneCache,
         {{"POST", "/build/prune", reply(R"({"CachesDeleted":["old-1"]})")}},
         "Docker não confirmou o resultado da limpeza.",
         1},
        {"prune: SpaceReclaimed as text",
         Operation::pruneCache,
         {{"POST", "/build/prune", reply(R"({"SpaceReclaimed":"500"})")}},
         "Docker não confirmou o resultado da limpeza.",
         1},
        {"prune: error status",
         Operation::pruneCache,
         {{"POST", "/build/prune", reply("", 500)}},
         notConfirmed,
         1},
    };

    // curl's own word that --max-time ran out.
    test::FakeToolBehaviour timingOut;
    // Exit status and message are simulated, so the row tests how a time-out is handled without
    // waiting for one.
    timingOut.exitCode = 28;
    timingOut.stderrText = "curl: (28) Operation timed out after 15001 milliseconds with 0 bytes received\n";
    const std::string curlTimingOut = test::writeFakeTool(temp_.makeDir("slow-curl"), "curl", timingOut);
    for (const auto& row : rows) {
        // The order of these steps counts: new engine, healthy script, then the row's replies on
        // top. The reverse would let the healthy script overwrite the fault.
        startEngine();
        scriptHealthyEngine();
        for (const auto& [method, path, scripted] : row.engine) engine_->answer(method, path, scripted);
        if (row.wire == Wire::engineRefusesConnections) engine_->stopListening();
        setTool(&platform::SystemTools::curl,
                row.wire == Wire::curlTimesOut ? curlTimingOut : "/usr/bin/curl");
        auto image = reviewedImage();
        auto inventory = reviewedInventory();
        // Works on this row's own copies, so an altered review does not carry over. An empty
        // std::function would throw when called, hence the test.
        if (row.review) row.review(image, inventory);

        const DockerMaintenance engine(socket_);
        // Turns every outcome into one text. An operation that wrongly succeeds leaves it empty,
        // which then differs from the row's sentence.
        const std::string failure = failureOf([&] {
            switch (row.operation) {
                case Operation::inventory:
                    engine.inventory();
                    break;
                case Operation::removeImage:
                    engine.removeImage(image, inventory);
                    break;
                case Operation::pruneCache:
                    // A record that fails fails alone; only its text is kept.
                    for (const auto& outcome : engine.pruneCache(inventory, {"old-1"})) {
                        // Pruning reports failures as outcomes instead of throwing. Throwing the
                        // message here lets these rows be compared in the same way as the others;
                        // faults found before any record is tried already arrive as exceptions.
                        if (!outcome.success) throw std::runtime_error(outcome.message);
                    }
                    break;
            }
        });
        EXPECT_EQ(failure, row.expected) << row.name;
        // Checked apart from the sentence, since the right message could still follow a deletion
        // that should not have been sent.
        EXPECT_EQ(deletingRequests(engine_->requests()), row.deleting) << row.name;
    }
}

}  // namespace
}  // namespace tidvane
