// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/configuration_context.hpp"

#include "quillmar_external_utils/configuration_file.hpp"

namespace quillmar::external_utils {

namespace {

// Content that no read can use, which only a fresh file mends; a refused or
// unreachable file is not damaged.
bool is_damaged(const IoError& error) {
    // `other` is too broad a kind to mean damage by itself, so it counts only together with the
    // integrity check's text.
    return error.kind == IoErrorKind::invalid_data ||
           error.kind == IoErrorKind::unexpected_end_of_file ||
           (error.kind == IoErrorKind::other && error.text == k_integrity_check_failed);
}

}  // namespace

// The order matters: a missing file is told apart first, then a damaged one, and what remains gets
// the general text, where the path comes last instead of first.
std::string configuration_file_context(const std::string& path, const IoError& read_error) {
    if (read_error.kind == IoErrorKind::system &&
        read_error.code == std::errc::no_such_file_or_directory) {
        return path + std::string(k_missing_configuration_text);
    }
    if (is_damaged(read_error)) return path + std::string(k_damaged_configuration_text);
    return std::string(k_configuration_file_text) + path;
}

std::string configuration_file_context(const std::string& path, const StoreFailure& failure) {
    switch (failure.step) {
        case StoreStep::read: return configuration_file_context(path, failure.error);
        case StoreStep::lock:
            // A failed lock does not tell what state the file is in, so the file is read again. If
            // that fails too, its error picks the text: a missing file is then reported as
            // missing, not as a general failure.
            if (const auto read = read_from_file(path); !read) {
                return configuration_file_context(path, read.error());
            }
            break;
        case StoreStep::keep_backup:
        case StoreStep::write: break;
    }
    return std::string(k_configuration_file_text) + path;
}

}  // namespace quillmar::external_utils
