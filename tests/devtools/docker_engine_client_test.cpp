/*
 * Checks how DockerMaintenance finds a local Docker engine, validates its socket and talks to it
 * through curl. The endpoint and route tests are pure string checks; the rest use a fixture with a
 * fake engine behind a Unix socket and fake command line tools that record their calls. The path
 * under test runs from localSocket, which turns DOCKER_HOST or the docker context into a validated
 * socket path, to a client built on that path, which asks the engine's version before its other
 * requests. Refusals are compared by their message text.
 */
#include "devtools/docker_maintenance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>

#include "support/docker_engine_fixture.h"
#include "support/fake_tool.h"

namespace tidvane {
namespace {

using test::DockerEngineTest;
using test::failureOf;
using test::notConfirmed;

// One text covers every refused endpoint or socket, whatever the cause, so the tables below tell
// the causes apart only by case name. A missing docker tool has its own message.
constexpr const char* notValidated = "O destino Docker local não pôde ser validado. Limpeza bloqueada.";

TEST(DockerSocketEndpoint, AcceptsOnlyUnixSocketsInPlainForm) {
    struct Case {
        std::string endpoint;
        std::optional<std::string> socket;
    };
    // The path must be absolute and already normalised, since nothing is cleaned up: a trailing
    // slash, a dot segment or a double slash is refused. With two slashes after the scheme the
    // rest is the relative var/run/docker.sock. The long row yields a slash plus 107 letters, 108
    // bytes, which leaves no room for the terminating null in Linux's 108-byte socket address.
    const std::vector<Case> cases{
        {"unix:///var/run/docker.sock", "/var/run/docker.sock"},
        {"unix:///home/ana/.docker/desktop/docker.sock", "/home/ana/.docker/desktop/docker.sock"},
        {"unix:///run/user/1000/docker.sock", "/run/user/1000/docker.sock"},
        {"unix:///var/run/docker.sock/", std::nullopt},
        {"unix:///var/run/../run/docker.sock", std::nullopt},
        {"unix:///var/run/./docker.sock", std::nullopt},
        {"unix:///var//run/docker.sock", std::nullopt},
        {"unix://var/run/docker.sock", std::nullopt},
        {"unix:///" + std::string(107, 's'), std::nullopt},
        {"tcp://127.0.0.1:2375", std::nullopt},
        {"ssh://ana@host", std::nullopt},
        {"/var/run/docker.sock", std::nullopt},
        {"UNIX:///var/run/docker.sock", std::nullopt},
        {"unix://", std::nullopt},
        {"unix:///", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerMaintenance::validatedSocket(c.endpoint), c.socket) << c.endpoint;
    }
}

TEST(DockerRoute, SortsTheQueryAndEscapesWhatCurlWouldGlob) {
    // Keys are sorted, so force comes before noprune whatever the order given. The colon stays as
    // it is in the path, while the filters below show it escaped as %3A in the query.
    EXPECT_EQ(DockerMaintenance::route("/images/sha256:ab", {{"noprune", "true"}, {"force", "false"}}),
              "/images/sha256:ab?force=false&noprune=true");
    // curl expands braces and brackets in a URL as patterns, so the JSON filter has to be
    // percent-encoded to reach the engine as one literal value.
    EXPECT_EQ(DockerMaintenance::route("/containers/json",
                                       {{"filters", R"({"ancestor":["sha256:ab"]})"}, {"all", "1"}}),
              "/containers/json?all=1&filters=%7B%22ancestor%22%3A%5B%22sha256%3Aab%22%5D%7D");
    // Keys are escaped as well as values. A bare & or = would split the parameter, and a bare +
    // could be read as a space.
    EXPECT_EQ(DockerMaintenance::route("/x", {{"a b", "c&d=e+f'g"}}), "/x?a%20b=c%26d%3De%2Bf%27g");
    EXPECT_EQ(DockerMaintenance::route("/info", {}), "/info");
}

TEST_F(DockerEngineTest, SendsEachRequestWithTheFixedCurlCommandLine) {
    test::FakeToolBehaviour answering;
    answering.stdoutText = R"({"ID":"e"})";
    const std::string fakeCurl = test::writeFakeTool(temp_.makeDir("curl"), "curl", answering);
    // Replacing the curl path in the tool table makes request run the recording script, so the
    // exact arguments can be read back afterwards.
    setTool(&platform::SystemTools::curl, fakeCurl);

    DockerMaintenance::request(socket_, "GET", "/info");
    DockerMaintenance::request(socket_, "DELETE", "/images/sha256:ab?force=false&noprune=true");
    DockerMaintenance::request(socket_, "POST", "/build/prune");

    // --disable has to come first for curl to skip the user's configuration file, and --noproxy
    // with * keeps proxy variables from diverting the request. --fail-with-body turns an error
    // status into a failing exit while keeping the body. A GET gets 15 seconds, and the DELETE and
    // POST get 90.
    const auto common = [&](const char* seconds, const char* method, const std::string& route) {
        return std::vector<std::string>{"--disable",     "--silent",
                                        "--show-error",  "--fail-with-body",
                                        "--max-time",    seconds,
                                        "--unix-socket", socket_,
                                        "--noproxy",     "*",
                                        "--request",     method,
                                        "--url",         "http://localhost" + route};
    };
    EXPECT_EQ(test::readFakeToolCalls(fakeCurl),
              (std::vector<std::vector<std::string>>{
                  common("15", "GET", "/info"),
                  common("90", "DELETE", "/images/sha256:ab?force=false&noprune=true"),
                  common("90", "POST", "/build/prune"),
              }));
}

TEST_F(DockerEngineTest, RealCurlReachesTheEngineOverItsSocket) {
    engine_->answer("GET", "/info", {.body = R"({"ID":"engine-7"})"});
    EXPECT_EQ(DockerMaintenance(socket_).daemonID(), "engine-7");
    EXPECT_EQ(requestLines(), std::vector<std::string>{"GET /info"});
}

TEST_F(DockerEngineTest, AnErrorStatusIsAFailureThatKeepsTheEnginesReason) {
    engine_->answer("GET", "/images/" + test::imageA + "/json",
                    {.status = 404, .body = R"({"message":"No such image: sha256:aaaa"})"});
    try {
        // The path carries a version but the answer above was registered without one; the fake
        // engine matches them regardless of the prefix.
        DockerMaintenance::request(socket_, "GET", "/v1.41/images/" + test::imageA + "/json");
        FAIL() << "an error status must not read as a reply";
    } catch (const DockerRequestFailure& failure) {
        // The exception holds two texts: what() is the fixed message, and the engine's own words,
        // taken from the message field of the JSON body, are kept apart in engineReason().
        EXPECT_STREQ(failure.what(), notConfirmed);
        EXPECT_EQ(failure.engineReason(), "No such image: sha256:aaaa");
    }
}

TEST_F(DockerEngineTest, FindsTheLocalSocketThroughTheDockerContext) {
    const std::string cli = useDockerCli();
    EXPECT_EQ(DockerMaintenance::localSocket(), socket_);
    // The format asks for JSON, so the tool prints the endpoint as a quoted string. That is why
    // the scripted outputs in the tables below carry escaped quotes.
    EXPECT_EQ(test::readFakeToolCalls(cli),
              (std::vector<std::vector<std::string>>{
                  {"context", "inspect", "--format", "{{json .Endpoints.docker.Host}}"}}));
}

// The engine the user's own docker would reach: DOCKER_HOST first, then the
// current context, then the system socket, then the rootless one.
TEST_F(DockerEngineTest, UsesTheEngineTheUsersDockerUses) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string expected;  // the socket, or the refusal
        bool toolRuns;
    };
    const std::string systemSocket = temp_.makeDir("sys") + "/docker.sock";
    const std::string rootlessSocket = temp_ / "runtime/docker.sock";
    const std::vector<Case> cases{
        {"DOCKER_HOST names a socket: the tool is not asked",
         [&] {
             // The tool would answer with a TCP address, so the case fails if the context is
             // consulted in place of DOCKER_HOST.
             useDockerCli({.endpointOutput = "\"tcp://10.0.0.1:2375\"\n"});
             env_.set("DOCKER_HOST", "unix://" + socket_);
         },
         socket_, false},
        {"DOCKER_HOST names a TCP engine", [&] { env_.set("DOCKER_HOST", "tcp://127.0.0.1:2375"); },
         notValidated, false},
        {"DOCKER_HOST names a socket nobody listens at",
         [&] { env_.set("DOCKER_HOST", "unix://" + temp_ / "nowhere/docker.sock"); }, notValidated, false},
        {"the current context names the socket", [&] { useDockerCli(); }, socket_, true},
        {"the current context is remote",
         [&] {
             // A working engine is placed at the system socket on purpose: a context that answers
             // with a remote endpoint must end in a refusal, not in a fallback to a different
             // engine than the one the user chose.
             useDockerCli({.endpointOutput = "\"ssh://ana@build\"\n"});
             engine_.reset();
             engine_ = std::make_unique<test::FakeDockerEngine>(systemSocket);
             setTool(&platform::SystemTools::dockerSocket, systemSocket);
         },
         notValidated, true},
        {"a tool without contexts: the system socket",
         [&] {
             // Here the context query itself fails, which unlike a remote answer lets the search
             // move on to the system socket.
             useDockerCli({.endpointOutput = "unknown command\n", .endpointExit = 1});
             engine_.reset();
             engine_ = std::make_unique<test::FakeDockerEngine>(systemSocket);
             setTool(&platform::SystemTools::dockerSocket, systemSocket);
         },
         systemSocket, true},
        {"no system socket: the rootless one",
         [&] {
             useDockerCli({.endpointOutput = "", .endpointExit = 1});
             engine_.reset();
             // The system socket still points at the missing path set in the loop, so the search
             // falls through to this one.
             engine_ = std::make_unique<test::FakeDockerEngine>(rootlessSocket);
         },
         rootlessSocket, true},
        {"no socket anywhere",
         [&] {
             useDockerCli({.endpointOutput = "", .endpointExit = 1});
             engine_.reset();
         },
         notValidated, true},
    };
    for (const auto& c : cases) {
        // Each case starts from the same baseline: no DOCKER_HOST, no system socket and no docker
        // tool. arrange runs last because it overrides parts of that baseline.
        startEngine();
        env_.unset("DOCKER_HOST");
        setTool(&platform::SystemTools::dockerSocket, temp_ / "nowhere/docker.sock");
        setTool(&platform::SystemTools::docker, temp_ / "nowhere/docker");
        c.arrange();
        std::string found;
        const std::string failure = failureOf([&] { found = DockerMaintenance::localSocket(); });
        // failureOf gives an empty text when nothing was thrown, so one expected column can hold
        // either the socket or the refusal.
        EXPECT_EQ(failure.empty() ? found : failure, c.expected) << c.name;
        // Read after arrange, since useDockerCli puts its own script in the table. Where no script
        // was installed the path leads nowhere and no calls are found.
        const std::string tool = platform::SystemTools::current().docker;
        EXPECT_EQ(!test::readFakeToolCalls(tool).empty(), c.toolRuns) << c.name;
        // The engine goes before its socket files are removed, and both must be gone because
        // binding a Unix socket to an existing path fails.
        engine_.reset();
        ::unlink(rootlessSocket.c_str());
        ::unlink(systemSocket.c_str());
    }
    env_.unset("DOCKER_HOST");
}

TEST_F(DockerEngineTest, FindsTheDockerToolWhereLinuxInstallsPutIt) {
    const std::string distribution = test::writeFakeTool(temp_.makeDir("usr-bin"), "docker", {});
    const std::string ownPackage = test::writeFakeTool(temp_.makeDir("usr-local-bin"), "docker", {});
    const std::string onPath = test::writeFakeTool(temp_.makeDir("opt-bin"), "docker", {});
    const std::string missing = temp_ / "nowhere/docker";
    struct Case {
        std::string name, docker, fallback, path;
        std::optional<std::string> expected;
    };
    // The third row's PATH holds a relative entry, an existing folder without docker and then the
    // right folder, so the search has to pass over the first two. The colon inside "empty:" is the
    // PATH separator.
    const std::vector<Case> cases{
        {"the distribution's first", distribution, ownPackage, temp_ / "opt-bin", distribution},
        {"Docker's own package next", missing, ownPackage, temp_ / "opt-bin", ownPackage},
        {"then along PATH", missing, missing, "relative/bin:" + temp_ / "empty:" + temp_ / "opt-bin", onPath},
        {"a relative PATH entry is never searched", missing, missing, "opt-bin", std::nullopt},
        {"nowhere", missing, missing, temp_ / "path", std::nullopt},
    };
    temp_.makeDir("empty");
    for (const auto& c : cases) {
        setTool(&platform::SystemTools::docker, c.docker);
        setTool(&platform::SystemTools::dockerFallback, c.fallback);
        env_.set("PATH", c.path);
        EXPECT_EQ(DockerMaintenance::commandLineTool(), c.expected) << c.name;
    }
}

// Every request carries the API version the engine stated, capped at the
// newest whose replies are read here; the version is asked once.
TEST_F(DockerEngineTest, AsksTheEngineItsVersionAndSendsEveryRequestUnderIt) {
    struct Case {
        std::string stated;
        std::string expected;  // the prefix used, or the refusal
    };
    // The minor number is compared as a number: 1.52 is lowered to 1.44, but 1.9 stays, although
    // as text it would sort after 1.44. An empty or non-numeric version is refused rather than
    // replaced by a default.
    const std::vector<Case> cases{
        {"1.41", "/v1.41"},
        {"1.44", "/v1.44"},
        {"1.52", "/v1.44"},
        {"1.9", "/v1.9"},
        {"", "Resposta Docker incompleta."},
        {"latest", "Resposta Docker incompleta."},
    };
    for (const auto& c : cases) {
        startEngine();
        scriptHealthyEngine();
        engine_->setApiVersion(c.stated);
        const DockerMaintenance engine(socket_);
        // inventory sends two requests, so a single /_ping in the recorded targets proves that the
        // version is kept after the first question.
        const std::string failure = failureOf([&] { engine.inventory(); });
        if (c.expected.starts_with("/v")) {
            EXPECT_EQ(failure, "") << c.stated;
            const auto requests = engine_->rawRequests();
            std::vector<std::string> targets;
            for (const auto& request : requests) targets.push_back(request.target);
            EXPECT_EQ(targets, (std::vector<std::string>{"/_ping", c.expected + "/info", c.expected + "/system/df"}))
                << c.stated;
        } else {
            EXPECT_EQ(failure, c.expected) << c.stated;
            // The refusal comes before /info or /system/df is sent, so an engine with an
            // unreadable version receives no unversioned request.
            EXPECT_EQ(engine_->rawRequests().size(), 1u) << "nothing but the version query: " << c.stated;
        }
    }
}

TEST_F(DockerEngineTest, RefusesASocketItCannotTrust) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string expected;
    };
    const std::string elsewhere = temp_.makeDir("elsewhere") + "/docker.sock";
    // Two rows look alike but fail at different steps: an endpoint without quotes is not JSON at
    // all, while the array is valid JSON of the wrong type.
    const std::vector<Case> cases{
        {"no docker tool", [&] { setTool(&platform::SystemTools::docker, temp_ / "missing/docker"); },
         "Docker CLI não encontrado."},
        {"docker tool not executable",
         [&] { setTool(&platform::SystemTools::docker, temp_.writeFile("plain/docker", "#!/bin/sh\n")); },
         "Docker CLI não encontrado."},
        {"context query fails",
         [&] { useDockerCli({.endpointOutput = "\"unix://" + socket_ + "\"\n", .endpointExit = 1}); },
         notValidated},
        {"context query prints no JSON",
         [&] { useDockerCli({.endpointOutput = "unix://" + socket_ + "\n"}); }, notValidated},
        {"context query prints no string",
         [&] { useDockerCli({.endpointOutput = "[\"unix://" + socket_ + "\"]\n"}); }, notValidated},
        {"endpoint is a TCP address", [&] { useDockerCli({.endpointOutput = "\"tcp://127.0.0.1:2375\"\n"}); },
         notValidated},
        {"endpoint is another socket",
         [&] { useDockerCli({.endpointOutput = "\"unix://" + elsewhere + "\"\n"}); }, notValidated},
        {"nothing at the socket path",
         [&] {
             useDockerCli();
             engine_.reset();
         },
         notValidated},
        {"a plain file at the socket path",
         [&] {
             useDockerCli();
             engine_.reset();
             temp_.writeFile("h/.docker/run/docker.sock", "");
         },
         notValidated},
        {"the socket's folder is writable by others",
         [&] {
             // Write access to a folder is enough to rename or replace the socket in it, whatever
             // the mode of the socket itself.
             useDockerCli();
             ::chmod(socketFolder_.c_str(), 0777);
         },
         notValidated},
        {"the socket's folder is writable by its group",
         [&] {
             // With 0775 only the group gains write access, and that alone is enough for a
             // refusal.
             useDockerCli();
             ::chmod(socketFolder_.c_str(), 0775);
         },
         notValidated},
    };
    for (const auto& c : cases) {
        // Every round needs a fresh engine and a socket folder back at 0755, because the cases
        // stop the engine, leave a plain file at the socket path or loosen the mode.
        startEngine();
        c.arrange();
        EXPECT_EQ(failureOf([] { DockerMaintenance::localSocket(); }), c.expected) << c.name;
        ::chmod(socketFolder_.c_str(), 0755);
        ::unlink(socket_.c_str());
    }
}

TEST_F(DockerEngineTest, ChecksTheSocketAgainBeforeEveryRequest) {
    engine_->answer("GET", "/info", {.body = R"({"ID":"engine-7"})"});
    ::chmod(socketFolder_.c_str(), 0777);
    // The path is handed straight to the client without going through localSocket, so the refusal
    // must come from the client's own check and not from an earlier lookup.
    EXPECT_EQ(failureOf([&] { DockerMaintenance(socket_).daemonID(); }), notValidated);
    EXPECT_TRUE(engine_->requests().empty())
        << "nothing may be sent to a socket that others could have replaced";
}

TEST_F(DockerEngineTest, ReadsTheInventoryWhole) {
    scriptHealthyEngine();
    const DockerInventory inventory = DockerMaintenance(socket_).inventory();
    EXPECT_EQ(inventory, reviewedInventory());
    // requestLines leaves out the version query and the version prefix, which the raw targets in
    // the version test do show.
    EXPECT_EQ(requestLines(), (std::vector<std::string>{"GET /info", "GET /system/df"}));
}

TEST_F(DockerEngineTest, ReadsEachImageAndCacheFieldTheLenientWayItIsDescribed) {
    // Repeating one digit 64 times gives an identifier of full SHA-256 length that is easy to tell
    // apart in the checks below.
    const auto image = [](char digit, const std::string& rest) {
        return R"({"Id":"sha256:)" + std::string(64, digit) + R"(",)" + rest + "}";
    };
    engine_->answer("GET", "/info", {.body = R"({"ID":"e"})"});
    // Each entry has some missing or malformed fields. A bad field must fall back to its own
    // neutral value without costing the entry or the rest of the reply.
    engine_->answer(
        "GET", "/system/df",
        {.body =
             R"({"Images":[)" + image('1', R"("Size":1000000000,"Containers":0,"RepoTags":["b:1","a:2"])") +
             "," + image('2', R"("Size":2000000000,"Containers":-1,"SharedSize":-1,"RepoTags":"web:1")") +
             "," +
             image('3', R"("Size":1000000000,"Containers":2,"Created":"yesterday","RepoTags":["x:1",7])") +
             R"(],"BuildCache":[{"ID":"c_1-A","InUse":false,"LastUsed":"not a date"},)"
             R"({"ID":")" +
             std::string(128, 'z') + R"(","InUse":true,"LastUsed":12,"Size":-5},)"
             // Engines name it LastUsedAt; that one counts when both are there.
             R"({"ID":"both","InUse":false,"LastUsedAt":"2024-05-02T10:00:00Z","LastUsed":"2024-05-01T10:00:00Z"}]})"});

    const DockerInventory inventory = DockerMaintenance(socket_).inventory();
    ASSERT_EQ(inventory.images.size(), 3u);
    // The sizes arrive as 1, 2 and 1 GB, so the second image moves to the front and the two equal
    // ones follow in the order they came.
    EXPECT_EQ(inventory.images[0].id, "sha256:" + std::string(64, '2')) << "largest first";
    EXPECT_EQ(inventory.images[1].id, "sha256:" + std::string(64, '1'))
        << "equal sizes keep the engine's order";
    EXPECT_EQ(inventory.images[2].id, "sha256:" + std::string(64, '3'));
    // The engine sent b:1 before a:2, so the names are sorted on reading.
    EXPECT_EQ(inventory.images[1].names, (std::vector<std::string>{"a:2", "b:1"}));
    EXPECT_TRUE(inventory.images[0].names.empty()) << "tags that are no array count as none";
    EXPECT_TRUE(inventory.images[2].names.empty()) << "an array holding a non-text counts as none";
    // The two negative numbers are treated differently: a container count of -1 is kept as it
    // came, while a shared size of -1 becomes 0.
    EXPECT_EQ(inventory.images[0].containers, -1);
    EXPECT_EQ(inventory.images[0].sharedSize, 0);
    EXPECT_FALSE(inventory.images[2].created);
    // Caches keep the engine's order. A missing size and the size -5 both become 0, and an
    // unreadable or numeric date becomes absent. For the last entry, 1714644000 seconds is 2 May
    // 2024 at 10:00 UTC, the LastUsedAt value; LastUsed would have given a time one day earlier.
    EXPECT_EQ(inventory.caches,
              (std::vector<DockerCacheCandidate>{
                  {.id = "c_1-A", .inUse = false, .lastUsed = std::nullopt, .size = 0},
                  {.id = std::string(128, 'z'), .inUse = true, .lastUsed = std::nullopt, .size = 0},
                  {.id = "both", .inUse = false, .lastUsed = at(1714644000'000000000), .size = 0},
              }));
}

}  // namespace
}  // namespace tidvane
