// SPDX-License-Identifier: Apache-2.0
#pragma once

// Salted slow hashes (Argon2id) of passwords and of the production secret.
// Only hashes are ever kept; a secret is compared by verifying it against
// its hash, which takes the same time whatever the secret.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "quillmar_external_utils/engine_error.hpp"

namespace quillmar::reference_engine {

// How much work one hash takes. The cost is written into the hash itself, so
// a hash made with one cost verifies under any other.
struct HashCost {
    unsigned long long operations;
    std::size_t memory_bytes;

    // libsodium's profile for interactive logins (2 passes over 64 MiB): the
    // engine's cost.
    static HashCost interactive();
    // libsodium's least (1 pass over 8 KiB): for tests, which hash many times.
    static HashCost cheapest();
};

// A self-describing hash text (algorithm, cost, salt, digest) of `secret`
// with a fresh random salt, in the form libsodium's crypto_pwhash_str writes;
// `InternalError` when the library cannot work (for example when the memory
// cannot be had) and for an empty secret, which libgcrypt's Argon2 refuses
// (no password or secret the engine accepts is empty).
[[nodiscard]] std::expected<std::string, external_utils::EngineError> hash_secret(
    std::string_view secret, HashCost cost);

// Whether `secret` is the one `hash` was made from. A malformed hash never
// matches, nor does an empty secret (after the same work as any other).
bool verify_secret(const std::string& hash, std::string_view secret);

}  // namespace quillmar::reference_engine
