// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/private_files.hpp"

#include <filesystem>
#include <span>

namespace quillmar::external_utils {

namespace {

// Files under this folder are the caller's alone; see check_private_folders.
constexpr std::string_view k_private_folder = ".quillmar";

// Opens the file at `path` for reading, its folders checked first.
[[nodiscard]] std::expected<platform::InputFile, IoError> open_private(const std::string& path) {
    // Done before the open, so a file in a folder that others can change is not even opened.
    if (auto checked = check_private_folders(path); !checked) {
        return std::unexpected(checked.error());
    }
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(IoError::about_file(path, file.error()));
    return std::move(*file);
}

// Reads until `out` holds `wanted` more bytes or the file ends; returns
// whether all arrived.
[[nodiscard]] std::expected<bool, IoError> read_up_to(platform::InputFile& file, std::string& out,
                                                      std::size_t wanted) {
    // Marks where the new bytes go; read_to_end() calls this repeatedly with the same string, and
    // earlier blocks must stay.
    const std::size_t start = out.size();
    out.resize(start + wanted);
    std::size_t filled = 0;
    while (filled < wanted) {
        const auto n = file.read_some(std::span(out.data() + start + filled, wanted - filled));
        if (!n) return std::unexpected(IoError::from_system(n.error()));
        // Zero bytes mean the end of the file; a merely short read goes round again for the rest.
        if (*n == 0) break;
        filled += *n;
    }
    // Shrinks the string to what arrived. With 100 bytes held, 50 wanted and 20 read, it goes from
    // 150 to 120.
    out.resize(start + filled);
    return filled == wanted;
}

// The rest of the open `file`, read a block at a time.
[[nodiscard]] std::expected<std::string, IoError> read_to_end(platform::InputFile& file) {
    std::string bytes;
    for (;;) {
        const auto complete = read_up_to(file, bytes, BLOCK_SIZE);
        if (!complete) return std::unexpected(complete.error());
        // An incomplete block ends the file. When the size is an exact multiple of the block, one
        // more pass that reads nothing finds the end.
        if (!*complete) return bytes;
    }
}

// The bytes of the open `file`; one over `limit` bytes is refused with
// `too_large` before any is read.
[[nodiscard]] std::expected<std::string, IoError> read_limited(platform::InputFile& file,
                                                               std::uint64_t limit,
                                                               const IoError& too_large) {
    const auto size = file.size();
    if (!size) return std::unexpected(IoError::from_system(size.error()));
    // A file of exactly `limit` bytes is still accepted.
    if (*size > limit) return std::unexpected(too_large);
    return read_to_end(file);
}

}  // namespace

// Refuses a file under a `.quillmar` folder when that folder, or one between
// it and the file, could be changed by another user: whoever can rename
// entries there could swap the file for a link to a file of the caller's.
std::expected<void, IoError> check_private_folders(const std::string& path) {
    // Accepts "/" along with the platform's own separator, so a path that mixes both is split at
    // each of them.
    const auto is_separator = [](char c) { return c == '/' || c == platform::path_separator(); };
    bool inside = false;
    std::size_t name_start = 0;
    for (std::size_t end = 0; end < path.size(); ++end) {
        if (!is_separator(path[end])) continue;
        const std::string_view name(path.data() + name_start, end - name_start);
        name_start = end + 1;
        // Stays true for the rest of the path, so folders above ".quillmar" are not checked, while
        // it and those below it are.
        inside = inside || name == k_private_folder;
        if (!inside) continue;
        // The path up to this separator, without it. The file's own name is never checked as a
        // folder, as no separator ends it.
        const std::string folder = path.substr(0, end);
        const auto problem = platform::folder_problem(folder);
        if (!problem) continue;
        const std::string_view why = *problem == platform::FolderProblem::other_owner
                                         ? k_foreign_folder_text
                                         : k_open_folder_text;
        return std::unexpected(IoError::own(IoErrorKind::other, folder + std::string(why)));
    }
    return {};
}

std::expected<void, IoError> check_private_file(const std::string& path) {
    if (auto checked = check_private_folders(path); !checked) return checked;
    std::error_code ignored;
    // Looks at the entry itself and does not follow a link, without which the link test below
    // could never succeed.
    const auto status = std::filesystem::symlink_status(path, ignored);
    // Comes before the test for a regular file, because a link is not one either and would get the
    // less exact text.
    if (std::filesystem::is_symlink(status)) {
        return std::unexpected(
            IoError::own(IoErrorKind::other, path + std::string(k_symbolic_link_text)));
    }
    // A missing file passes, so a path about to be written for the first time is accepted; a
    // folder, pipe or device is refused.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return std::unexpected(
            IoError::own(IoErrorKind::other, path + std::string(k_not_regular_text)));
    }
    return {};
}

std::expected<std::string, IoError> read_whole_file(const std::string& path) {
    auto file = open_private(path);
    if (!file) return std::unexpected(file.error());
    // Has no size limit, unlike read_bounded_file(), so the whole file is held in memory whatever
    // its length.
    return read_to_end(*file);
}

std::expected<std::string, IoError> read_bounded_file(const std::string& path, std::uint64_t limit,
                                                      const IoError& too_large) {
    auto file = open_private(path);
    if (!file) return std::unexpected(file.error());
    return read_limited(*file, limit, too_large);
}

std::expected<std::string, IoError> read_secrets_file(const std::string& path) {
    auto file = open_private(path);
    if (!file) return std::unexpected(file.error());
    // Settled on the opened file before any of its content is read. A failure to find out is an
    // error too, not taken as a yes or no.
    const auto open = file->open_to_others();
    if (!open) return std::unexpected(IoError::from_system(open.error()));
    if (*open) {
        return std::unexpected(
            IoError::own(IoErrorKind::other, path + std::string(k_open_secrets_text)));
    }
    return read_limited(*file, k_max_secrets_size,
                        IoError::own(IoErrorKind::other, path + std::string(k_large_secrets_text)));
}

std::expected<void, IoError> write_whole_file(const std::string& path,
                                              std::initializer_list<std::string_view> pieces,
                                              platform::Readers readers) {
    // Repeats the check made for reading, since a replacement in a folder that others can change
    // could be swapped just as well.
    if (auto checked = check_private_folders(path); !checked) {
        return std::unexpected(checked.error());
    }
    auto file = platform::AtomicFile::create(path, readers);
    if (!file) return std::unexpected(IoError::about_file(path, file.error()));
    for (std::string_view piece : pieces) {
        // One write may take only part of the piece, so the loop goes on with the rest. An empty
        // piece is skipped and does not reach the test for a write of zero bytes.
        while (!piece.empty()) {
            const auto n = file->write_some(piece);
            if (!n) return std::unexpected(IoError::from_system(n.error()));
            // Without this, a write that takes nothing would keep the loop running forever.
            if (*n == 0) {
                return std::unexpected(IoError::own(IoErrorKind::write_zero, k_write_zero_text));
            }
            piece.remove_prefix(*n);
        }
    }
    // The last step, reached only when all pieces are written in full, so a failed write does not
    // put a partial file at `path`.
    if (const auto done = file->commit(); !done) {
        return std::unexpected(IoError::from_system(done.error()));
    }
    return {};
}

}  // namespace quillmar::external_utils
