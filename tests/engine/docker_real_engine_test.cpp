// The Docker client against a real engine: a private dockerd on a socket and
// data folder of its own, with images made by `docker import` and build cache
// made by a BuildKit build. Needs root (dockerd) and the distribution's Docker
// packages; without them the whole group is skipped with one line.
//
// One engine serves the whole group (it takes seconds to start), so the tests
// share it and each works on images of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "analysis/docker_runtime_inspection.h"
#include "devtools/docker_maintenance.h"
#include "inspection/inspection_command.h"
#include "model/cleanup_plan.h"
#include "platform/date.h"
#include "platform/system_tools.h"
#include "support/docker_engine_fixture.h"
#include "support/scoped_env.h"

extern char** environ;

namespace tidvane {
namespace {

constexpr const char* dockerd = "/usr/sbin/dockerd";
constexpr const char* dockerCli = "/usr/bin/docker";

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A private engine: started on a socket in a fresh folder, stopped by its pid,
// its folder deleted with everything the engine put there.
class PrivateEngine {
public:
    // Empty when the engine is up; otherwise why it could not start.
    std::string start() {
        if (::geteuid() != 0) return "needs root to start a private dockerd";
        if (::access(dockerd, X_OK) != 0 || ::access(dockerCli, X_OK) != 0)
            return "needs the docker.io package (dockerd and docker)";
        char folder[] = "/tmp/tdk-XXXXXX";  // short: a socket path holds at most 107 bytes
        if (::mkdtemp(folder) == nullptr) return "no temporary folder";
        folder_ = folder;
        socket_ = folder_ + "/docker.sock";
        // No collection of old build cache behind the tests' back.
        writeWhole(folder_ + "/daemon.json", R"({"builder":{"gc":{"enabled":false}}})");
        return launch();
    }

    // Stops the engine (by its pid) and starts it again on the same data.
    std::string restart() {
        stop();
        return launch();
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        pid_ = -1;
    }

    ~PrivateEngine() {
        stop();
        if (folder_.empty()) return;
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        if (error) {
            // Layers of the vfs driver can hold entries remove_all stumbles on;
            // rm copes, and it is given this one folder only.
            pid_t rm = -1;
            const char* argv[] = {"/bin/rm", "-rf", "--", folder_.c_str(), nullptr};
            if (::posix_spawn(&rm, "/bin/rm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
                int status = 0;
                ::waitpid(rm, &status, 0);
            }
        }
    }

    const std::string& socket() const { return socket_; }
    const std::string& folder() const { return folder_; }
    std::string log() const { return readWhole(folder_ + "/dockerd.log"); }

private:
    std::string launch() {
        const std::string host = "unix://" + socket_;
        const std::string dataRoot = folder_ + "/root";
        const std::string execRoot = folder_ + "/exec";
        const std::string pidFile = folder_ + "/dockerd.pid";
        const std::string config = folder_ + "/daemon.json";
        std::vector<std::string> args{dockerd,        "--host",           host,       "--data-root",
                                      dataRoot,       "--exec-root",      execRoot,   "--pidfile",
                                      pidFile,        "--config-file",    config,     "--storage-driver=vfs",
                                      "--iptables=false", "--bridge=none"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = folder_ + "/dockerd.log";
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = ::posix_spawn(&pid_, dockerd, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            return "dockerd did not start";
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "dockerd ended at start (see its log)";
            }
            const auto ping = InspectionCommand::run(
                "/usr/bin/curl", {"--silent", "--fail", "--unix-socket", socket_, "http://localhost/_ping"}, 5);
            if (ping.exitCode == 0 && ping.output == "OK") return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        stop();
        return "dockerd did not answer within 90 s";
    }

    std::string folder_;
    std::string socket_;
    pid_t pid_ = -1;
};

class RealDockerEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_ = new PrivateEngine();
        skipReason_ = engine_->start();
        if (!skipReason_.empty()) GTEST_SKIP() << "no private Docker engine: " << skipReason_;
        env_ = new test::ScopedEnv("DOCKER_HOST", "unix://" + engine_->socket());
        env_->set("DOCKER_BUILDKIT", "1");
        env_->set("DOCKER_CONFIG", engine_->folder() + "/client");
        skipReason_ = prepare();
        if (!skipReason_.empty()) ADD_FAILURE() << "the private engine could not be prepared: " << skipReason_ << "\n" << engine_->log();
    }

    static void TearDownTestSuite() {
        delete env_;
        env_ = nullptr;
        delete engine_;
        engine_ = nullptr;
    }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP();
    }

    // Runs the docker tool against the private engine; its output.
    static std::string docker(const std::vector<std::string>& arguments) {
        const auto result = InspectionCommand::run(dockerCli, arguments, 120);
        if (result.exitCode != 0) {
            ADD_FAILURE() << "docker " << arguments.front() << ": " << result.error;
        }
        return result.output;
    }

    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    // A one-file image of its own content, imported under `tag`; its id.
    static std::string importImage(const std::string& tag, const std::string& content) {
        const std::string context = engine_->folder() + "/import-" + content;
        std::filesystem::create_directories(context);
        writeWhole(context + "/f", content);
        const std::string tar = context + ".tar";
        const auto packed = InspectionCommand::run("/bin/tar", {"-C", context, "-cf", tar, "f"}, 30);
        if (packed.exitCode != 0) ADD_FAILURE() << "tar: " << packed.error;
        return trimmed(docker({"import", tar, tag}));
    }

    static nlohmann::json rawUsage() {
        const auto reply = InspectionCommand::run(
            "/usr/bin/curl", {"--silent", "--fail", "--unix-socket", engine_->socket(), "http://localhost/v1.41/system/df"},
            30);
        return nlohmann::json::parse(reply.output, nullptr, false);
    }

    static nlohmann::json imageNamed(const std::string& name) {
        const auto reply = InspectionCommand::run(
            "/usr/bin/curl",
            {"--silent", "--unix-socket", engine_->socket(), "http://localhost/v1.41/images/" + name + "/json"}, 30);
        return nlohmann::json::parse(reply.output, nullptr, false);
    }

    // Images for the tests, a build whose cache records are then aged by
    // three days (the engine keeps no clock of ours, so the record's stored
    // last use is moved back while the engine is down).
    static std::string prepare() {
        imageTwoRepos_ = importImage("demo:one", "one");
        docker({"tag", "demo:one", "other/demo:two"});
        imageUsed_ = importImage("used:1", "used");
        docker({"create", "--name", "stopped", "used:1", "/f"});
        imageRetagged_ = importImage("x1:one", "x");
        docker({"tag", "x1:one", "x2:two"});
        imageThief_ = importImage("thief:1", "thief");

        const std::string context = engine_->folder() + "/build";
        std::filesystem::create_directories(context);
        writeWhole(context + "/Dockerfile", "FROM scratch\nCOPY a /a\n");
        writeWhole(context + "/a", "built\n");
        docker({"build", "-t", "built:1", context});

        const auto usage = rawUsage();
        if (!usage.is_object() || !usage["BuildCache"].is_array()) return "the engine listed no build cache";
        for (const auto& record : usage["BuildCache"]) {
            // Records shared with an image are kept by a prune of all=false.
            if (record.value("Shared", true) || record.value("InUse", true)) continue;
            if (agedCaches_.size() < 2) agedCaches_.push_back(record["ID"].get<std::string>());
        }
        if (agedCaches_.size() < 2) return "the build made fewer than two private cache records";

        engine_->stop();
        const std::string metadata = engine_->folder() + "/root/buildkit/metadata_v2.db";
        std::string bytes = readWhole(metadata);
        for (const auto& record : usage["BuildCache"]) {
            const std::string id = record["ID"].get<std::string>();
            if (std::find(agedCaches_.begin(), agedCaches_.end(), id) == agedCaches_.end()) continue;
            const auto lastUsed = platform::parseIso8601Fractional(record["LastUsedAt"].get<std::string>());
            if (!lastUsed) return "a cache record without a last use";
            const std::string was = std::to_string(platform::toUnixNanoseconds(*lastUsed));
            const std::string now =
                std::to_string(platform::toUnixNanoseconds(*lastUsed - std::chrono::hours(72)));
            const std::string key = "cache.lastUsedAt{\"value\":" + was + "}";
            // Every copy: the database keeps stale pages beside the live one.
            std::size_t at = bytes.find(key);
            if (at == std::string::npos || now.size() != was.size()) return "the build cache's metadata is laid out otherwise";
            for (; at != std::string::npos; at = bytes.find(key, at + 1)) {
                bytes.replace(at + key.size() - was.size() - 1, was.size(), now);
            }
        }
        writeWhole(metadata, bytes);
        return engine_->restart();
    }

    static DockerImageCandidate imageOf(const DockerInventory& inventory, const std::string& id) {
        for (const auto& image : inventory.images) {
            if (image.id == id) return image;
        }
        ADD_FAILURE() << "no image " << id;
        return {};
    }

    static inline PrivateEngine* engine_ = nullptr;
    static inline test::ScopedEnv* env_ = nullptr;
    static inline std::string skipReason_;
    static inline std::string imageTwoRepos_, imageUsed_, imageRetagged_, imageThief_;
    static inline std::vector<std::string> agedCaches_;
};

TEST_F(RealDockerEngine, ReadsTheInventoryOfThePlainEngine) {
    const std::string socket = DockerMaintenance::localSocket();
    EXPECT_EQ(socket, engine_->socket());
    const DockerInventory inventory = DockerMaintenance(socket).inventory();
    EXPECT_FALSE(inventory.daemonID.empty());
    const auto twoRepos = imageOf(inventory, imageTwoRepos_);
    EXPECT_EQ(twoRepos.names, (std::vector<std::string>{"demo:one", "other/demo:two"}));
    EXPECT_EQ(twoRepos.containers, 0);
    EXPECT_EQ(imageOf(inventory, imageUsed_).containers, 1) << "a stopped container counts";

    // The aged records read as old, the others as fresh; every record has
    // its last use.
    const auto old = oldCaches(inventory, platform::now());
    std::vector<std::string> oldIDs;
    for (const auto& cache : old) oldIDs.push_back(cache.id);
    std::sort(oldIDs.begin(), oldIDs.end());
    auto aged = agedCaches_;
    std::sort(aged.begin(), aged.end());
    EXPECT_EQ(oldIDs, aged);
    for (const auto& cache : inventory.caches) EXPECT_TRUE(cache.lastUsed) << cache.id;

    // The analysis reads the same engine through the user's docker, with no
    // issue to report.
    ScanControl control;
    const DockerScan scan = inspectDocker(control);
    EXPECT_FALSE(scan.rows.empty());
    EXPECT_TRUE(scan.issues.empty()) << scan.issues.front();
    ASSERT_TRUE(scan.inventory);
    EXPECT_EQ(scan.inventory->daemonID, inventory.daemonID);
}

TEST_F(RealDockerEngine, RemovesOnlyTheReviewedImage) {
    const std::string socket = DockerMaintenance::localSocket();
    const DockerInventory review = DockerMaintenance(socket).inventory();

    // Tagged in two repositories: the engine will not delete it by id without
    // force, so it goes name by name.
    EXPECT_EQ(DockerMaintenance(socket).removeImage(imageOf(review, imageTwoRepos_), review),
              "Imagem removida pelo Docker. Pode exigir novo download ou build.");
    EXPECT_FALSE(imageNamed(imageTwoRepos_).contains("Id")) << "the image is gone";

    // Used by a stopped container: refused before anything is sent, and also
    // when the container came only after the review.
    EXPECT_EQ(test::failureOf([&] { DockerMaintenance(socket).removeImage(imageOf(review, imageUsed_), review); }),
              "Imagem em uso ou não verificada.");
    auto beforeTheContainer = imageOf(review, imageUsed_);
    beforeTheContainer.containers = 0;
    EXPECT_EQ(test::failureOf([&] { DockerMaintenance(socket).removeImage(beforeTheContainer, review); }),
              "Um container, inclusive parado, referencia esta imagem. Preservada.");
    EXPECT_EQ(imageNamed("used:1").value("Id", ""), imageUsed_);
}

// "x2:two" moves to another image after the removal's checks passed and
// before its untag: that image keeps its name.
TEST_F(RealDockerEngine, ANameRetaggedMeanwhileStaysWithItsNewImage) {
    const std::string socket = DockerMaintenance::localSocket();
    const DockerInventory review = DockerMaintenance(socket).inventory();
    bool retagged = false;
    const DockerMaintenance engine(socket, [&](const std::string& s, const std::string& method, const std::string& route) {
        if (method == "DELETE" && !retagged) {
            retagged = true;
            try {
                return DockerMaintenance::request(s, method, route);
            } catch (const DockerRequestFailure&) {
                // The engine's refusal of the delete by id (two repositories).
                docker({"tag", "thief:1", "x2:two"});
                throw;
            }
        }
        return DockerMaintenance::request(s, method, route);
    });
    EXPECT_EQ(test::failureOf([&] { engine.removeImage(imageOf(review, imageRetagged_), review); }), "");
    EXPECT_TRUE(retagged);
    EXPECT_FALSE(imageNamed(imageRetagged_).contains("Id")) << "the reviewed image is gone";
    const auto thief = imageNamed("x2:two");
    EXPECT_EQ(thief.value("Id", ""), imageThief_) << "the name stays with the image that took it";
}

TEST_F(RealDockerEngine, PrunesTwoReviewedCachesOneByOne) {
    const std::string socket = DockerMaintenance::localSocket();
    const DockerInventory review = DockerMaintenance(socket).inventory();
    std::set<std::string> reviewed(agedCaches_.begin(), agedCaches_.end());
    for (const auto& cache : review.caches) reviewed.insert(cache.id);  // fresh ones stay: not old

    const auto outcomes = DockerMaintenance(socket).pruneCache(review, reviewed);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& outcome : outcomes) {
        EXPECT_TRUE(outcome.success) << outcome.cacheID << ": " << outcome.message;
        EXPECT_TRUE(outcome.message.starts_with("Docker informou ")) << outcome.message;
    }
    const DockerInventory after = DockerMaintenance(socket).inventory();
    EXPECT_EQ(after.caches.size(), review.caches.size() - 2);
    for (const auto& cache : after.caches) {
        EXPECT_TRUE(std::find(agedCaches_.begin(), agedCaches_.end(), cache.id) == agedCaches_.end()) << cache.id;
    }
}

}  // namespace
}  // namespace tidvane
