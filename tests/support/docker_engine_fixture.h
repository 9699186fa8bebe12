#pragma once

// A temporary home whose Docker Desktop socket is served by the fake engine,
// and a tool table in which every tool is a tripwire: a test that reaches a
// tool it did not set up fails, so no test can ever run the machine's own
// docker. curl is the real one, talking to the fake engine.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/docker_inventory.h"
#include "platform/date.h"
#include "platform/paths.h"
#include "platform/system_tools.h"
#include "support/fake_docker_engine.h"
#include "support/fake_tool.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane::test {

inline const std::string imageA = "sha256:" + std::string(64, 'a');
inline const std::string imageB = "sha256:" + std::string(64, 'b');
inline constexpr const char* engineID = "ENGINE-1:7Q2X";
// The client's answer when Docker confirmed nothing: an error, a refusal or a time-out.
inline constexpr const char* notConfirmed =
    "Docker não confirmou a operação. Atualize a análise; uma falha ou tempo limite não confirma remoção nem "
    "ausência de dados.";

class DockerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::access("/usr/bin/curl", X_OK), 0) << "curl must be installed";
        home_ = temp_.makeDir("h");
        socketFolder_ = temp_.makeDir("h/.docker/run");
        ::chmod(socketFolder_.c_str(), 0755);
        socket_ = socketFolder_ + "/docker.sock";
        env_.set("HOME", home_);
        // Nothing of the machine's own Docker setup may steer a test: no
        // DOCKER_HOST, no rootless socket, no docker found along PATH.
        env_.unset("DOCKER_HOST");
        env_.unset("DOCKER_CONTEXT");
        env_.set("XDG_RUNTIME_DIR", temp_.makeDir("runtime"));
        env_.set("PATH", temp_.makeDir("path"));

        const std::string wires = temp_.makeDir("tripwires");
        for (auto* field : {&tools_.lsof, &tools_.ps, &tools_.git, &tools_.curl, &tools_.docker, &tools_.head,
                            &tools_.bash, &tools_.hdiutil, &tools_.xcrun, &tools_.systemctl, &tools_.codesign,
                            &tools_.ditto, &tools_.brew}) {
            FakeToolBehaviour tripwire;
            tripwire.exitCode = 97;
            *field = writeFakeTool(wires, "tool" + std::to_string(tripwires_.size()), tripwire);
            tripwires_.push_back(*field);
        }
        tools_.curl = "/usr/bin/curl";
        tools_.dockerFallback = temp_ / "nowhere/docker";
        tools_.dockerSocket = temp_ / "nowhere/docker.sock";
        saved_ = platform::SystemTools::current();
        platform::SystemTools::setCurrent(tools_);
        startEngine();
    }

    void TearDown() override {
        engine_.reset();
        platform::SystemTools::setCurrent(saved_);
        for (const auto& wire : tripwires_) {
            EXPECT_TRUE(readFakeToolCalls(wire).empty()) << "a tool no test set up was run: " << wire;
        }
    }

    // A fresh engine at the socket, with nothing scripted and nothing logged.
    void startEngine() {
        engine_.reset();
        engine_ = std::make_unique<FakeDockerEngine>(socket_);
    }

    void setTool(std::string platform::SystemTools::*field, const std::string& path) {
        tools_.*field = path;
        platform::SystemTools::setCurrent(tools_);
    }

    // The Docker command-line tool answering with this socket's endpoint.
    std::string useDockerCli(FakeDockerCli cli = {}) {
        if (cli.endpointOutput.empty()) cli.endpointOutput = "\"unix://" + socket_ + "\"\n";
        const std::string path = writeFakeDockerCli(temp_.makeDir("cli"), cli);
        setTool(&platform::SystemTools::docker, path);
        return path;
    }

    // An engine with two images and three build caches, answering every
    // request a removal sends as a healthy engine would.
    void scriptHealthyEngine() {
        engine_->answer("GET", "/info",
                        {.body = std::string(R"({"ID":")") + engineID + R"(","Containers":0})"});
        engine_->answer("GET", "/system/df", {.body = healthyUsage()});
        engine_->answer("GET", "/images/" + imageA + "/json",
                        {.body = R"({"Id":")" + imageA + R"(","RepoTags":["web:2","web:1"]})"});
        engine_->answer("GET", "/containers/json", {.body = "[]"});
        engine_->answer(
            "DELETE", "/images/" + imageA,
            {.body = R"([{"Untagged":"web:1"},{"Untagged":"web:2"},{"Deleted":")" + imageA + R"("}])"});
        engine_->answer("POST", "/build/prune",
                        {.body = R"({"CachesDeleted":["old-1"],"SpaceReclaimed":1500000})"});
    }

    static std::string healthyUsage() {
        return R"({"Images":[)"
               R"({"Id":")" +
               imageB +
               R"(","RepoTags":["<none>:<none>"],"Size":1000,"Containers":0},)"
               R"({"Id":")" +
               imageA +
               R"(","RepoTags":["web:2","web:1"],"Size":5000,"Containers":0,)"
               R"("Created":1700000000,"SharedSize":700}],)"
               R"("BuildCache":[)"
               R"({"ID":"old-1","InUse":false,"LastUsed":"2024-05-01T10:00:00.123456Z","Size":300},)"
               R"({"ID":"old-2","InUse":false,"LastUsed":"2024-05-02T10:00:00Z","Size":200},)"
               R"({"ID":"busy","InUse":true,"LastUsed":"2024-05-01T10:00:00Z","Size":900}]})";
    }

    // What the healthy engine's inventory is, as a review would hold it.
    DockerInventory reviewedInventory() const {
        return DockerInventory{
            .socket = socket_,
            .daemonID = engineID,
            .images =
                {reviewedImage(),
                 {.id = imageB, .names = {}, .size = 1000, .containers = 0, .created = {}, .sharedSize = 0}},
            .caches = {{.id = "old-1", .inUse = false, .lastUsed = at(1714557600'123456000), .size = 300},
                       {.id = "old-2", .inUse = false, .lastUsed = at(1714644000'000000000), .size = 200},
                       {.id = "busy", .inUse = true, .lastUsed = at(1714557600'000000000), .size = 900}},
        };
    }

    static platform::Date at(std::int64_t unixNanoseconds) {
        return platform::fromUnixNanoseconds(unixNanoseconds);
    }

    static DockerImageCandidate reviewedImage() {
        return {.id = imageA,
                .names = {"web:1", "web:2"},
                .size = 5000,
                .containers = 0,
                .created = platform::fromUnixSeconds(1700000000),
                .sharedSize = 700};
    }

    // "METHOD target" of every request the engine got.
    std::vector<std::string> requestLines() const {
        std::vector<std::string> lines;
        for (const auto& request : engine_->requests())
            lines.push_back(request.method + " " + request.target);
        return lines;
    }

    TempDir temp_;
    ScopedEnv env_;
    std::string home_;
    std::string socketFolder_;
    std::string socket_;
    std::unique_ptr<FakeDockerEngine> engine_;
    platform::SystemTools tools_;
    platform::SystemTools saved_;
    std::vector<std::string> tripwires_;
};

// The text a call failed with, or "" when it returned.
template <typename Call>
std::string failureOf(Call&& call) {
    try {
        call();
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

}  // namespace tidvane::test
