#pragma once

// A safety home for the tests of the model stores and package caches: the
// stores' own variables unset, and the gate's answer on one path.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "safety/safety_test_home.h"
#include "safety/safety_violation_error.h"
#include "support/child_process.h"

namespace tidvane::test {

class StoreHomeTest : public SafetyHomeTest {
protected:
    StoreHomeTest() {
        for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "HF_DATASETS_CACHE", "OLLAMA_MODELS", "CONDARC", "MAMBARC",
                                     "CONDA_PREFIX", "CONDA_ENVS_PATH", "CONDA_ENVS_DIRS"})
            env_.unset(variable);
    }

    // The gate's answer: nothing when `path` may go, else its refusal.
    std::optional<std::string> refusal(const std::string& path) const {
        try {
            SafetyGuard::validateCanMoveToTrash(path, safety_);
            return std::nullopt;
        } catch (const SafetyViolationError& error) {
            return std::string(error.what());
        }
    }

    // `body`'s answer in a child that owns the whole test folder (as nobody
    // when the tests run as root), so that a file it makes unreadable is so
    // for it; nothing when the child did not end well.
    std::optional<std::string> answerAsOwner(const std::function<std::string()>& body) const {
        std::vector<std::string> owned{dir_.path()};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
            if (!entry.is_symlink()) owned.push_back(entry.path().string());
        return answerUnprivileged(body, owned);
    }
};

}  // namespace tidvane::test
