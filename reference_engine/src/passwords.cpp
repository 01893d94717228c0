// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/passwords.hpp"

#include <gcrypt.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <semaphore>
#include <vector>

#include "platform/platform.hpp"
#include "quillmar_external_utils/crypto_library.hpp"

namespace quillmar::reference_engine {

namespace {

using external_utils::EngineErrorKind;

// The hash text is the one libsodium's crypto_pwhash_str writes (the PHC
// string form of Argon2), so state files written before the move to
// libgcrypt still verify: "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$"
// then the salt and the tag in unpadded base64.
constexpr std::string_view k_prefix = "$argon2id$v=19$";
constexpr std::size_t k_salt_bytes = 16;
constexpr std::size_t k_tag_bytes = 32;
constexpr unsigned long k_lanes = 1;
// Bounds on what a stored text may ask for, so a damaged one cannot make a
// check take hours or all the memory: 4 GiB, 64 passes, 255 lanes.
constexpr unsigned long k_max_memory_kib = 4ul * 1024 * 1024;
constexpr unsigned long k_max_passes = 64;
constexpr unsigned long k_max_lanes = 255;
constexpr std::size_t k_max_encoded_bytes = 64;

// Each hash holds its memory cost while it runs; at most this many run at
// once, so a burst of logins cannot take the memory of many.
constexpr std::ptrdiff_t k_concurrent_hashes = 2;

std::counting_semaphore<k_concurrent_hashes>& hash_slots() {
    static std::counting_semaphore<k_concurrent_hashes> slots(k_concurrent_hashes);
    return slots;
}

class HashSlot {
public:
    HashSlot() { hash_slots().acquire(); }
    ~HashSlot() { hash_slots().release(); }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
};

struct Parameters {
    unsigned long memory_kib;
    unsigned long passes;
    unsigned long lanes;
};

using Bytes = std::vector<unsigned char>;

std::optional<Bytes> argon2id(std::string_view secret, const Parameters& parameters,
                              const Bytes& salt, std::size_t tag_bytes) {
    if (!external_utils::crypto_library_ready()) return std::nullopt;
    const unsigned long settings[4] = {static_cast<unsigned long>(tag_bytes), parameters.passes,
                                       parameters.memory_kib, parameters.lanes};
    const HashSlot slot;
    gcry_kdf_hd_t handle = nullptr;
    if (gcry_kdf_open(&handle, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, settings, 4, secret.data(),
                      secret.size(), salt.data(), salt.size(), nullptr, 0, nullptr, 0) != 0) {
        return std::nullopt;
    }
    Bytes tag(tag_bytes);
    const bool done = gcry_kdf_compute(handle, nullptr) == 0 &&
                      gcry_kdf_final(handle, tag.size(), tag.data()) == 0;
    gcry_kdf_close(handle);
    if (!done) return std::nullopt;
    return tag;
}

constexpr std::string_view k_base64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string to_base64(const Bytes& bytes) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(k_base64[(bits >> count) & 0x3F]);
        }
    }
    if (count > 0) out.push_back(k_base64[(bits << (6 - count)) & 0x3F]);
    return out;
}

// Unpadded base64 as libsodium reads it: no padding, no other characters,
// and no stray bits in the last character.
std::optional<Bytes> from_base64(std::string_view text) {
    if (text.size() % 4 == 1) return std::nullopt;
    Bytes out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = k_base64.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
        }
    }
    if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
    return out;
}

// Reads "<name>=<decimal>" at the front of `text` and removes it.
std::optional<unsigned long> take_number(std::string_view& text, std::string_view name) {
    if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=') {
        return std::nullopt;
    }
    text.remove_prefix(name.size() + 1);
    if (text.empty() || text.front() < '1' || text.front() > '9') return std::nullopt;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

struct Decoded {
    Parameters parameters;
    Bytes salt;
    Bytes tag;
};

std::optional<Decoded> decode(std::string_view text) {
    if (!text.starts_with(k_prefix)) return std::nullopt;
    text.remove_prefix(k_prefix.size());
    Decoded decoded{};
    Parameters& p = decoded.parameters;
    const auto memory = take_number(text, "m");
    if (!memory || !take(text, ',')) return std::nullopt;
    const auto passes = take_number(text, "t");
    if (!passes || !take(text, ',')) return std::nullopt;
    const auto lanes = take_number(text, "p");
    if (!lanes || !take(text, '$')) return std::nullopt;
    p = {*memory, *passes, *lanes};
    if (p.lanes > k_max_lanes || p.passes > k_max_passes || p.memory_kib > k_max_memory_kib ||
        p.memory_kib < 8 * p.lanes) {
        return std::nullopt;
    }
    const std::size_t dollar = text.find('$');
    if (dollar == std::string_view::npos || text.size() - dollar - 1 > k_max_encoded_bytes ||
        dollar > k_max_encoded_bytes) {
        return std::nullopt;
    }
    auto salt = from_base64(text.substr(0, dollar));
    auto tag = from_base64(text.substr(dollar + 1));
    if (!salt || !tag || salt->size() < 8 || tag->size() < 4) return std::nullopt;
    decoded.salt = std::move(*salt);
    decoded.tag = std::move(*tag);
    return decoded;
}

// Every byte is looked at whatever the first difference, so the time taken
// tells nothing about where a guess went wrong.
bool same_bytes(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);  // two bytes: it fits
    return difference == 0;
}

}  // namespace

// The cost profiles are libsodium's, in the same units, so hashes keep the
// cost they had before the move to libgcrypt: interactive is 2 passes over
// 64 MiB, the least is 1 pass over 8 KiB.
HashCost HashCost::interactive() { return {2, 64u * 1024 * 1024}; }

HashCost HashCost::cheapest() { return {1, 8 * 1024}; }

std::expected<std::string, external_utils::EngineError> hash_secret(std::string_view secret,
                                                                    HashCost cost) {
    if (secret.empty()) return std::unexpected(EngineErrorKind::InternalError);
    const Parameters parameters{static_cast<unsigned long>(cost.memory_bytes / 1024),
                                static_cast<unsigned long>(cost.operations), k_lanes};
    Bytes salt(k_salt_bytes);
    if (!platform::secure_random(std::as_writable_bytes(std::span(salt)))) {
        return std::unexpected(EngineErrorKind::InternalError);
    }
    const auto tag = argon2id(secret, parameters, salt, k_tag_bytes);
    if (!tag) return std::unexpected(EngineErrorKind::InternalError);
    return std::string(k_prefix) + "m=" + std::to_string(parameters.memory_kib) +
           ",t=" + std::to_string(parameters.passes) + ",p=" + std::to_string(parameters.lanes) +
           "$" + to_base64(salt) + "$" + to_base64(*tag);
}

bool verify_secret(const std::string& hash, std::string_view secret) {
    const auto decoded = decode(hash);
    if (!decoded) return false;
    // libgcrypt refuses an empty secret; no stored hash is of one, and the
    // check still takes its time, so that an empty guess does not stand out.
    const std::string_view checked = secret.empty() ? std::string_view("\0", 1) : secret;
    const auto tag = argon2id(checked, decoded->parameters, decoded->salt, decoded->tag.size());
    return !secret.empty() && tag && same_bytes(*tag, decoded->tag);
}

}  // namespace quillmar::reference_engine
