#pragma once

#include <stdexcept>
#include <string>

namespace tidvane {

// Why a path may not be removed. what() is the text the user sees: the case's
// fixed prefix followed directly by the payload (for unsafeRemoval, the
// payload alone).
class SafetyViolationError : public std::runtime_error {
public:
    enum class Kind {
        protectedSystemPath,
        protectedUserDataPath,
        protectedSecurityCredentials,
        outsideCurrentUserHome,
        selfApplicationProtected,
        unsafeRemoval,
    };

    SafetyViolationError(Kind kind, std::string payload, std::string place = {});

    static SafetyViolationError protectedSystemPath(std::string path) {
        return {Kind::protectedSystemPath, std::move(path)};
    }
    // `place`: the protected folder the path met, as the user knows it
    // ("~/Documentos", "Snap, ~/snap").
    static SafetyViolationError protectedUserDataPath(std::string path, std::string place) {
        return {Kind::protectedUserDataPath, std::move(path), std::move(place)};
    }
    static SafetyViolationError protectedSecurityCredentials(std::string path) {
        return {Kind::protectedSecurityCredentials, std::move(path)};
    }
    static SafetyViolationError outsideCurrentUserHome(std::string path) {
        return {Kind::outsideCurrentUserHome, std::move(path)};
    }
    static SafetyViolationError selfApplicationProtected(std::string path) {
        return {Kind::selfApplicationProtected, std::move(path)};
    }
    static SafetyViolationError unsafeRemoval(std::string message) {
        return {Kind::unsafeRemoval, std::move(message)};
    }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    // The protected folder a protectedUserDataPath refusal met; empty otherwise.
    const std::string& place() const { return place_; }
    std::string errorDescription() const { return what(); }

private:
    Kind kind_;
    std::string payload_;
    std::string place_;
};

}  // namespace tidvane
