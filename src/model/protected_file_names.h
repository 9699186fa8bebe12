#pragma once

#include <set>
#include <string>

namespace tidvane {

// The 15 lower-case credential names. The read client sends them to the worker
// as its sensitive names; the safety gate refuses removals by the same list, so
// it lives here, below both.
inline const std::set<std::string>& protectedFileNames() {
    static const std::set<std::string> names{
        ".env",           ".env.local", ".env.production", ".env.staging", ".env.development",
        "id_rsa",         "id_rsa.pub", "id_ed25519",      "id_ed25519.pub", "id_ecdsa",
        "id_ecdsa.pub",   "id_dsa",     "id_dsa.pub",      "authorized_keys", "known_hosts",
    };
    return names;
}

}  // namespace tidvane
