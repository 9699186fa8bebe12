#pragma once

// A safety home for the tests of the model stores and package caches: the
// stores' own variables unset, and the gate's answer on one path.

#include <optional>
#include <string>

#include "safety/safety_test_home.h"
#include "safety/safety_violation_error.h"

namespace tidvane::test {

class StoreHomeTest : public SafetyHomeTest {
protected:
    StoreHomeTest() {
        for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "OLLAMA_MODELS", "CONDARC", "MAMBARC", "CONDA_PREFIX",
                                     "CONDA_ENVS_PATH", "CONDA_ENVS_DIRS"})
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
};

}  // namespace tidvane::test
