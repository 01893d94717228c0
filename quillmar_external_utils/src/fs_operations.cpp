// SPDX-License-Identifier: Apache-2.0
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

// Reads and replaces files as a whole, and stores a configuration as JSON behind a digest that
// shows damage. Reads go through open_private() and writes through replace_file(), so the folders
// on the path are checked before the file is opened or created. A file with a digest is 64 hex
// digits, then the body, then blanks up to a block; integrity_body() undoes what
// write_integrity_file() builds, and decode_file() parses the result. Failures come back as
// IoError values, except for an unusable crypto library, which throws. keep_backup() and
// lock_for_update() work on names made from the path by adding a suffix.
constexpr std::size_t k_digest_length = 64;
constexpr std::string_view k_backup_suffix = ".bak";
constexpr std::string_view k_lock_suffix = ".lock";
// Files under this folder are the caller's alone; see check_private_folders.
constexpr std::string_view k_private_folder = ".quillmar";

IoError system_error(const std::error_code& code) { return IoError::from_system(code); }

IoError own_error(IoErrorKind kind, std::string_view text) {
    return IoError{kind, std::string(text), {}};
}

// The system's error about the file at `path`; a symbolic link that was not
// followed is named as such.
IoError file_error(const std::string& path, const std::error_code& code) {
    // This code is what the system gives for a link it was told not to follow; its general text
    // speaks of too many levels, which would mislead here.
    if (code == std::errc::too_many_symbolic_link_levels) {
        return {IoErrorKind::system, path + std::string(k_symbolic_link_text), code};
    }
    return system_error(code);
}

// Refuses a file under a `.quillmar` folder when that folder, or one between
// it and the file, could be changed by another user: whoever can rename
// entries there could swap the file for a link to a file of the caller's.
[[nodiscard]] std::expected<void, IoError> check_private_folders(const std::string& path) {
    const auto is_separator = [](char c) { return c == '/' || c == platform::path_separator(); };
    // Once the private folder is met, `inside` stays true, so the folders below it are checked
    // too. For "/home/a/.quillmar/keys/x" the checked ones are "/home/a/.quillmar" and
    // "/home/a/.quillmar/keys"; the last name has no separator after it and is left out. A path
    // without such a folder passes with no check.
    bool inside = false;
    std::size_t name_start = 0;
    for (std::size_t end = 0; end < path.size(); ++end) {
        if (!is_separator(path[end])) continue;
        const std::string_view name(path.data() + name_start, end - name_start);
        name_start = end + 1;
        // Compares the whole name, so a folder called ".quillmar2" does not count.
        inside = inside || name == k_private_folder;
        if (!inside) continue;
        const std::string folder = path.substr(0, end);
        const auto problem = platform::folder_problem(folder);
        if (!problem) continue;
        const std::string_view why = *problem == platform::FolderProblem::other_owner
                                         ? k_foreign_folder_text
                                         : k_open_folder_text;
        return std::unexpected(own_error(IoErrorKind::other, folder + std::string(why)));
    }
    return {};
}

// Opens the file at `path` for reading, its folders checked first.
[[nodiscard]] std::expected<platform::InputFile, IoError> open_private(const std::string& path) {
    if (auto checked = check_private_folders(path); !checked) {
        return std::unexpected(checked.error());
    }
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(file_error(path, file.error()));
    // The value has to be moved out by hand, since `file` carries another error type than the
    // result and is not moved as a whole.
    return std::move(*file);
}

// Reads until `out` holds `wanted` more bytes or the file ends; returns
// whether all arrived.
[[nodiscard]] std::expected<bool, IoError> read_up_to(platform::InputFile& file, std::string& out,
                                                      std::size_t wanted) {
    // Bytes already in `out` stay in front; the string is grown first so that the reads can fill
    // it directly.
    const std::size_t start = out.size();
    out.resize(start + wanted);
    std::size_t filled = 0;
    while (filled < wanted) {
        const auto n = file.read_some(std::span(out.data() + start + filled, wanted - filled));
        if (!n) return std::unexpected(system_error(n.error()));
        // One read may bring fewer bytes than asked for, so only a count of zero means the end of
        // the file.
        if (*n == 0) break;
        filled += *n;
    }
    // Cuts off the part that was grown but never filled, which would otherwise remain as zero
    // bytes after the data.
    out.resize(start + filled);
    return filled == wanted;
}

std::expected<void, IoError> read_to_end(platform::InputFile& file, std::string& out,
                                         std::size_t chunk) {
    // A short chunk is the sign of the end. A file of exactly two chunks therefore takes a third
    // pass that reads nothing. `chunk` must not be zero: a read of zero bytes counts as complete,
    // and the loop would not end.
    for (;;) {
        const auto complete = read_up_to(file, out, chunk);
        if (!complete) return std::unexpected(complete.error());
        if (!*complete) return {};
    }
}

// Writes the pieces in order to a replacement of `path`, then puts it in place.
[[nodiscard]] std::expected<void, IoError> replace_file(
    const std::string& path, std::initializer_list<std::string_view> pieces,
    platform::Readers readers = platform::Readers::as_before) {
    if (auto checked = check_private_folders(path); !checked) {
        return std::unexpected(checked.error());
    }
    // The new bytes go to the replacement, so a return before commit() leaves it out of place.
    auto file = platform::AtomicFile::create(path, readers);
    if (!file) return std::unexpected(file_error(path, file.error()));
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            const auto n = file->write_some(piece);
            if (!n) return std::unexpected(system_error(n.error()));
            // A write that takes nothing would leave `piece` unchanged and repeat this loop
            // forever, so it ends as an error.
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

// The bytes of the open `file`; one over `limit` bytes is refused with
// `too_large` before any is read.
[[nodiscard]] std::expected<std::string, IoError> read_limited(platform::InputFile& file,
                                                               std::size_t chunk,
                                                               std::uint64_t limit,
                                                               const IoError& too_large) {
    const auto size = file.size();
    if (!size) return std::unexpected(system_error(size.error()));
    if (*size > limit) return std::unexpected(too_large);
    std::string bytes;
    // A chunk of zero stands for the default block size, which keeps read_to_end() from looping
    // without end.
    if (auto read = read_to_end(file, bytes, chunk == 0 ? BLOCK_SIZE : chunk); !read) {
        return std::unexpected(read.error());
    }
    return bytes;
}

// All the bytes of the file at `path`; a file over `limit` bytes is refused
// with the text of a file that fails its checks, before any is read.
[[nodiscard]] std::expected<std::string, IoError> read_bounded_file(const std::string& path,
                                                                    std::size_t chunk,
                                                                    std::uint64_t limit) {
    auto file = open_private(path);
    if (!file) return std::unexpected(file.error());
    return read_limited(*file, chunk, limit,
                        own_error(IoErrorKind::other, k_integrity_check_failed));
}

}  // namespace

std::expected<std::string, IoError> read_whole_file(const std::string& path, std::size_t chunk) {
    // No size is above this limit, so the size check refuses nothing here.
    return read_bounded_file(path, chunk, UINT64_MAX);
}

std::expected<std::string, IoError> read_secrets_file(const std::string& path) {
    auto file = open_private(path);
    if (!file) return std::unexpected(file.error());
    // Asked of the open file, not of its path, so the answer is about the same file that is read
    // below. It comes before the read, so no secret is loaded from a file that is refused.
    const auto open = file->open_to_others();
    if (!open) return std::unexpected(system_error(open.error()));
    if (*open) {
        return std::unexpected(
            own_error(IoErrorKind::other, path + std::string(k_open_secrets_text)));
    }
    return read_limited(*file, BLOCK_SIZE, k_max_secrets_size,
                        own_error(IoErrorKind::other, path + std::string(k_large_secrets_text)));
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
        // High half first, so the byte 0xA7 becomes "a7" and 32 bytes give the 64 characters that
        // integrity_body() splits off.
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0xF]);
    }
    return out;
}

std::string pad_to_block(std::string body) {
    // The outer remainder keeps a body that already fills its blocks from getting one more. With a
    // block of 16, a body of 20 gets 16 - 4 = 12 blanks, while one of 32 gets 16 % 16 = 0, as does
    // an empty one.
    body.append((BLOCK_SIZE - body.size() % BLOCK_SIZE) % BLOCK_SIZE, ' ');
    return body;
}

std::expected<void, IoError> write_integrity_file(std::string_view body, const std::string& path,
                                                  platform::Readers readers) {
    const std::string padded = pad_to_block(std::string(body));
    // Taken over the body without its padding, because integrity_body() trims the end before it
    // compares. A body that itself ends in white space would lose it there and no longer match.
    const std::string digest = integrity_digest(body);
    return replace_file(path, {digest, padded}, readers);
}

std::expected<std::string, IoError> integrity_body(std::string_view file_bytes) {
    // A file of exactly 64 bytes goes on, with an empty body.
    if (file_bytes.size() < k_digest_length) {
        return std::unexpected(
            own_error(IoErrorKind::unexpected_end_of_file, k_unexpected_end_of_file_text));
    }
    const std::string digest_text = text::decode_lossy(file_bytes.substr(0, k_digest_length));
    std::string body = text::decode_lossy(file_bytes.substr(k_digest_length));
    // Drops the padding. The trimmed view starts where the body starts, so cutting to its length
    // is enough, and this has to happen before the digest is taken.
    body.resize(text::trim_end(body).size());
    if (integrity_digest(body) != digest_text) {
        return std::unexpected(own_error(IoErrorKind::other, k_integrity_check_failed));
    }
    return body;
}

std::expected<std::string, IoError> read_integrity_file(const std::string& path) {
    const auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    return integrity_body(*bytes);
}

std::expected<void, IoError> write_to_file(const Configuration& configuration,
                                           const std::string& path) {
    return write_integrity_file(to_json(configuration), path);
}

std::expected<Configuration, IoError> decode_file(std::string_view file_bytes) {
    // The digest is compared before the parser sees the text, so a damaged file reports the failed
    // check, and `invalid_data` means an intact body that is not a valid configuration.
    const auto body = integrity_body(file_bytes);
    if (!body) return std::unexpected(body.error());
    auto configuration = from_json(*body);
    if (!configuration) {
        return std::unexpected(own_error(IoErrorKind::invalid_data, configuration.error().message));
    }
    return std::move(*configuration);
}

std::expected<Configuration, IoError> read_from_file(const std::string& path) {
    const auto bytes = read_bounded_file(path, BLOCK_SIZE, k_max_configuration_size);
    if (!bytes) return std::unexpected(bytes.error());
    return decode_file(*bytes);
}

std::expected<void, IoError> check_private_file(const std::string& path) {
    if (auto checked = check_private_folders(path); !checked) return checked;
    // The error is dropped because a file that does not exist yet is acceptable: its status is not
    // that of a link, so it passes.
    std::error_code ignored;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored))) {
        return std::unexpected(
            own_error(IoErrorKind::other, path + std::string(k_symbolic_link_text)));
    }
    return {};
}

std::expected<std::optional<std::string>, IoError> keep_backup(const std::string& path) {
    if (auto checked = check_private_folders(path); !checked) {
        return std::unexpected(checked.error());
    }
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // Has to come before the test of `error`, which may be set for a missing file as well. No file
    // means nothing to keep, and the empty result tells the caller so. The status is that of the
    // path itself, so a link to nowhere still counts as present.
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    if (error) return std::unexpected(system_error(error));
    const std::string newest = path + std::string(k_backup_suffix);
    const auto numbered = [&](int n) { return n == 0 ? newest : newest + "." + std::to_string(n); };
    // Oldest first, so every rename has a free name (or drops the oldest copy).
    for (int n = k_backup_count - 2; n >= 0; --n) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(numbered(n), error))) continue;
        std::filesystem::rename(numbered(n), numbered(n + 1), error);
        if (error) return std::unexpected(system_error(error));
    }
    // Renamed, not copied: a file of any size is kept at once.
    if (auto moved = platform::move_to_backup(path, newest); !moved) {
        return std::unexpected(file_error(path, moved.error()));
    }
    // From here on the file is found under this name and no longer at `path`, until the caller
    // writes a new one.
    return newest;
}

std::expected<platform::FileLock, IoError> lock_for_update(const std::string& path) {
    // The lock has a file of its own because replace_file() and keep_backup() change which file
    // stands at `path`; a lock on that file would go away with it.
    const std::string lock_path = path + std::string(k_lock_suffix);
    if (auto checked = check_private_folders(lock_path); !checked) {
        return std::unexpected(checked.error());
    }
    auto lock = platform::FileLock::acquire(lock_path, k_update_lock_wait);
    if (lock) return std::move(*lock);
    // Running out of time means another holder kept the lock, which gets its own text; other
    // failures name the lock file.
    if (lock.error() == std::errc::timed_out) {
        return std::unexpected(own_error(IoErrorKind::other, k_update_lock_timed_out));
    }
    return std::unexpected(file_error(lock_path, lock.error()));
}

}  // namespace quillmar::external_utils
