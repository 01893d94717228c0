// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/integrity_file.hpp"

#include <gcrypt.h>

#include <array>
#include <cstdint>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/crypto_library.hpp"
#include "quillmar_external_utils/fatal_error.hpp"
#include "quillmar_external_utils/private_files.hpp"
#include "text/unicode.hpp"

namespace quillmar::external_utils {

namespace {

// Wraps a text body in a file that shows whether it was damaged: 64 hex digits of SHA3-256, the
// body, and blanks up to a full block. Writing pads and hashes the body, then hands both pieces to
// write_whole_file(); reading splits them again, trims the blanks and compares digests. Both sides
// must hash the same unpadded text, so a change to padding or trimming on one side needs its match
// on the other.
constexpr std::size_t k_digest_length = 64;

}  // namespace

std::string integrity_digest(std::string_view body) {
    // Only a broken installation (a shared library older than its headers)
    // fails here; no digest can be trusted then.
    if (!crypto_library_ready()) throw FatalError(std::string(k_crypto_library_failed_text));
    std::array<std::uint8_t, 32> digest{};
    gcry_md_hash_buffer(GCRY_MD_SHA3_256, digest.data(), body.data(), body.size());
    constexpr std::string_view hex = "0123456789abcdef";
    std::string out;
    out.reserve(k_digest_length);
    for (const std::uint8_t byte : digest) {
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0xF]);
    }
    return out;
}

std::string pad_to_block(std::string body) {
    // With a block of 16, a body of 30 gets 2 blanks and one of 16 gets none, thanks to the outer
    // remainder.
    body.append((BLOCK_SIZE - body.size() % BLOCK_SIZE) % BLOCK_SIZE, ' ');
    return body;
}

std::expected<void, IoError> write_integrity_file(std::string_view body, const std::string& path,
                                                  platform::Readers readers) {
    const std::string padded = pad_to_block(std::string(body));
    const std::string digest = integrity_digest(body);
    return write_whole_file(path, {digest, padded}, readers);
}

std::expected<std::string, IoError> integrity_body(std::string_view file_bytes) {
    // Guards the split below, since substr() throws when it starts past the end.
    if (file_bytes.size() < k_digest_length) {
        return std::unexpected(
            IoError::own(IoErrorKind::unexpected_end_of_file, k_unexpected_end_of_file_text));
    }
    const std::string digest_text = text::decode_lossy(file_bytes.substr(0, k_digest_length));
    std::string body = text::decode_lossy(file_bytes.substr(k_digest_length));
    body.resize(text::trim_end(body).size());
    // Compared as text in lower case, the form integrity_digest() gives, so the same digest in
    // capitals would not match.
    if (integrity_digest(body) != digest_text) {
        return std::unexpected(IoError::own(IoErrorKind::other, k_integrity_check_failed));
    }
    return body;
}

std::expected<std::string, IoError> read_integrity_file(const std::string& path) {
    const auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    return integrity_body(*bytes);
}

}  // namespace quillmar::external_utils
