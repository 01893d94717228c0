/*
 * Turns secrets into libsodium password hashes and checks secrets against them. Both operations
 * first make sure the library is initialized, then hold one of a few shared slots while the costly
 * hashing runs, so further callers block until a slot is free.
 */
#include "reference_engine/passwords.hpp"

#include <sodium.h>

#include <array>
#include <semaphore>

namespace quillmar::reference_engine {

namespace {

using external_utils::EngineErrorKind;

// Each hash holds its memory cost while it runs; at most this many run at
// once, so a burst of logins cannot take the memory of many.
constexpr std::ptrdiff_t k_concurrent_hashes = 2;

std::counting_semaphore<k_concurrent_hashes>& hash_slots() {
    static std::counting_semaphore<k_concurrent_hashes> slots(k_concurrent_hashes);
    return slots;
}

bool library_ready() {
    // The static runs sodium_init once, even with several threads calling; it returns 1 if already
    // initialized, hence `>= 0`.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

class HashSlot {
public:
    HashSlot() { hash_slots().acquire(); }
    ~HashSlot() { hash_slots().release(); }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
};

}  // namespace

HashCost HashCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::cheapest() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::expected<std::string, external_utils::EngineError> hash_secret(std::string_view secret,
                                                                    HashCost cost) {
    if (!library_ready()) return std::unexpected(EngineErrorKind::InternalError);
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const HashSlot slot;
    // The string written holds the salt and the costs, which is why verify_secret takes no
    // HashCost.
    if (crypto_pwhash_str_alg(out.data(), secret.data(), secret.size(), cost.operations,
                              cost.memory_bytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::unexpected(EngineErrorKind::InternalError);
    }
    return std::string(out.data());
}

bool verify_secret(const std::string& hash, std::string_view secret) {
    // A hash this long leaves no room for the closing NUL. Failures here look like a wrong secret
    // to the caller.
    if (!library_ready() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    const HashSlot slot;
    return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

}  // namespace quillmar::reference_engine
