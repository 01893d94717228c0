#include "quillmar_external_utils/fs_operations.hpp"

#include <gcrypt.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/files.hpp"
#include "quillmar_external_utils/crypto_library.hpp"
#include "quillmar_external_utils/fatal_error.hpp"
#include "text/unicode.hpp"

namespace quillmar::external_utils {

namespace {

constexpr std::size_t k_digest_length = 64;
constexpr std::string_view k_backup_suffix = ".bak";
constexpr std::string_view k_lock_suffix = ".lock";

IoError system_error(const std::error_code& code) { return IoError::from_system(code); }

IoError own_error(IoErrorKind kind, std::string_view text) {
    return IoError{kind, std::string(text), {}};
}

// Reads until `out` holds `wanted` more bytes or the file ends; returns
// whether all arrived.
std::expected<bool, IoError> read_up_to(platform::InputFile& file, std::string& out,
                                        std::size_t wanted) {
    const std::size_t start = out.size();
    out.resize(start + wanted);
    std::size_t filled = 0;
    while (filled < wanted) {
        const auto n = file.read_some(std::span(out.data() + start + filled, wanted - filled));
        if (!n) return std::unexpected(system_error(n.error()));
        if (*n == 0) break;
        filled += *n;
    }
    out.resize(start + filled);
    return filled == wanted;
}

std::expected<void, IoError> read_to_end(platform::InputFile& file, std::string& out,
                                         std::size_t chunk) {
    for (;;) {
        const auto complete = read_up_to(file, out, chunk);
        if (!complete) return std::unexpected(complete.error());
        if (!*complete) return {};
    }
}

// Writes the pieces in order to a replacement of `path`, then puts it in place.
std::expected<void, IoError> replace_file(
    const std::string& path, std::initializer_list<std::string_view> pieces,
    platform::Readers readers = platform::Readers::as_before) {
    auto file = platform::AtomicFile::create(path, readers);
    if (!file) return std::unexpected(system_error(file.error()));
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            const auto n = file->write_some(piece);
            if (!n) return std::unexpected(system_error(n.error()));
            if (*n == 0)
                return std::unexpected(own_error(IoErrorKind::write_zero, k_write_zero_text));
            piece.remove_prefix(*n);
        }
    }
    if (const auto done = file->commit(); !done) {
        return std::unexpected(system_error(done.error()));
    }
    return {};
}

}  // namespace

std::expected<std::string, IoError> read_whole_file(const std::string& path, std::size_t chunk) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(system_error(file.error()));
    std::string bytes;
    if (auto read = read_to_end(*file, bytes, chunk == 0 ? BLOCK_SIZE : chunk); !read) {
        return std::unexpected(read.error());
    }
    return bytes;
}

std::expected<void, IoError> write_whole_file(const std::string& path, std::string_view bytes,
                                              platform::Readers readers) {
    return replace_file(path, {bytes}, readers);
}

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

std::string pad_to_block(std::string body, std::size_t block_size) {
    if (block_size == 0) return body;
    body.append((block_size - body.size() % block_size) % block_size, ' ');
    return body;
}

std::expected<void, IoError> write_integrity_file(std::string_view body, const std::string& path,
                                                  std::size_t block_size,
                                                  platform::Readers readers) {
    const std::string padded = pad_to_block(std::string(body), block_size);
    const std::string digest = integrity_digest(body);
    return replace_file(path, {digest, padded}, readers);
}

std::expected<std::string, IoError> integrity_body(std::string_view file_bytes) {
    if (file_bytes.size() < k_digest_length) {
        return std::unexpected(
            own_error(IoErrorKind::unexpected_end_of_file, k_unexpected_end_of_file_text));
    }
    const std::string digest_text = text::decode_lossy(file_bytes.substr(0, k_digest_length));
    std::string body = text::decode_lossy(file_bytes.substr(k_digest_length));
    body.resize(text::trim_end(body).size());
    if (integrity_digest(body) != digest_text) {
        return std::unexpected(own_error(IoErrorKind::other, k_integrity_check_failed));
    }
    return body;
}

std::expected<std::string, IoError> read_integrity_file(const std::string& path,
                                                        std::size_t block_size) {
    const auto bytes = read_whole_file(path, block_size);
    if (!bytes) return std::unexpected(bytes.error());
    return integrity_body(*bytes);
}

std::expected<void, IoError> write_to_file(const Configuration& configuration,
                                           const std::string& path, std::size_t block_size) {
    return write_integrity_file(to_json(configuration), path, block_size);
}

std::expected<Configuration, IoError> decode_file(std::string_view file_bytes) {
    const auto body = integrity_body(file_bytes);
    if (!body) return std::unexpected(body.error());
    auto configuration = from_json(*body);
    if (!configuration) {
        return std::unexpected(own_error(IoErrorKind::invalid_data, configuration.error().message));
    }
    return std::move(*configuration);
}

std::expected<Configuration, IoError> read_from_file(const std::string& path,
                                                     std::size_t block_size) {
    const auto bytes = read_whole_file(path, block_size);
    if (!bytes) return std::unexpected(bytes.error());
    return decode_file(*bytes);
}

std::expected<std::optional<std::string>, IoError> keep_backup(const std::string& path) {
    const auto bytes = read_whole_file(path, BLOCK_SIZE);
    if (!bytes) {
        const IoError& error = bytes.error();
        if (error.kind == IoErrorKind::system && platform::is_not_found(error.code)) {
            return std::nullopt;
        }
        return std::unexpected(error);
    }
    const std::string newest = path + std::string(k_backup_suffix);
    const auto numbered = [&](int n) { return n == 0 ? newest : newest + "." + std::to_string(n); };
    // Oldest first, so every rename has a free name (or drops the oldest copy).
    for (int n = k_backup_count - 2; n >= 0; --n) {
        std::error_code error;
        if (!std::filesystem::exists(numbered(n), error)) continue;
        std::filesystem::rename(numbered(n), numbered(n + 1), error);
        if (error) return std::unexpected(system_error(error));
    }
    if (auto kept = replace_file(newest, {*bytes}); !kept) return std::unexpected(kept.error());
    return newest;
}

std::expected<platform::FileLock, IoError> lock_for_update(const std::string& path) {
    auto lock = platform::FileLock::acquire(path + std::string(k_lock_suffix), k_update_lock_wait);
    if (lock) return std::move(*lock);
    if (lock.error() == std::errc::timed_out) {
        return std::unexpected(own_error(IoErrorKind::other, k_update_lock_timed_out));
    }
    return std::unexpected(system_error(lock.error()));
}

}  // namespace quillmar::external_utils
