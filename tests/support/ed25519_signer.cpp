/*
 * Generates a new Ed25519 key pair in the constructor, then gives out its raw public key and signs
 * messages with it through OpenSSL's EVP calls. Both const methods use the one key stored there,
 * and a failed key, export or signing call surfaces as std::runtime_error.
 */
#include "support/ed25519_signer.h"

#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace tidvane::test {

Ed25519Signer::Ed25519Signer() {
    EVP_PKEY* key = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1) {
        throw std::runtime_error("Ed25519 key generation failed");
    }
    // The deleter is bound here; copies of a signer share the key, which is freed with the last of
    // them.
    key_.reset(key, EVP_PKEY_free);
}

std::string Ed25519Signer::publicKeyBase64() const {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) != 1 || length != sizeof raw) {
        throw std::runtime_error("Ed25519 public key unavailable");
    }
    return base64(std::string_view(reinterpret_cast<const char*>(raw), length));
}

std::string Ed25519Signer::sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // Ed25519 hashes the message itself, so the digest argument stays null.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("Ed25519 signing failed");
    }
    return std::string(reinterpret_cast<const char*>(signature), length);
}

std::string base64(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // appends: 32 bytes need 4 * 11 + 1 = 45, and the returned length, 44, leaves the NUL out.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

}  // namespace tidvane::test
