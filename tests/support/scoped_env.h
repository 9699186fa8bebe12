/*
 * Overrides environment variables for a scope: before a change, the variable's earlier state goes
 * into a map, which the destructor plays back. The environment is shared by the whole process, so
 * objects that touch the same variable must end in reverse order of creation.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace tidvane::test {

// Sets or unsets environment variables for one test and puts every touched
// variable back as it was when the object goes away.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const std::string& name, const std::string& value) { set(name, value); }
    ~ScopedEnv() {
        for (const auto& [name, original] : saved_) {
            if (original) {
                ::setenv(name.c_str(), original->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    ScopedEnv& set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    ScopedEnv& unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
        return *this;
    }

private:
    void remember(const std::string& name) {
        // The first touch wins: with A=1, setting A to 2 and then unsetting it still leaves 1
        // saved.
        if (saved_.count(name) != 0) return;
        const char* value = std::getenv(name.c_str());
        // nullopt marks a variable that was not set, as distinct from one set to an empty string.
        saved_.emplace(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tidvane::test
