#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace tidvane::test {

// Standard Base64 with padding, by OpenSSL's encoder.
std::string base64(std::string_view bytes);

// A fresh Ed25519 key pair made by OpenSSL for one test, standing in for the
// maker's signing key on the update server.
class Ed25519Signer {
public:
    Ed25519Signer();

    // Standard Base64 of the raw 32-byte public key (44 characters).
    std::string publicKeyBase64() const;
    // The 64-byte signature of `message`, raw and as standard Base64.
    std::string sign(std::string_view message) const;
    std::string signBase64(std::string_view message) const { return base64(sign(message)); }

private:
    std::shared_ptr<evp_pkey_st> key_;
};

}  // namespace tidvane::test
