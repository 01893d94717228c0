// SPDX-License-Identifier: Apache-2.0
#pragma once

// The failure of a file operation: a kind and a text.

#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.hpp"

namespace quillmar::external_utils {

enum class IoErrorKind {
    system,                  // the operating system's error, in `code`
    other,                   // this library's own failure, described by the text
    invalid_data,            // the content could not be decoded
    unexpected_end_of_file,  // the file ended before a fixed-size part
    write_zero,              // a write took no bytes
};

inline constexpr std::string_view k_integrity_check_failed = "Data integrity check failed";
inline constexpr std::string_view k_unexpected_end_of_file_text = "unexpected end of file";
inline constexpr std::string_view k_write_zero_text = "write zero";
inline constexpr std::string_view k_update_lock_timed_out =
    "another edit of the file did not finish in time";
// After a path: why a file under `.quillmar` was not used.
inline constexpr std::string_view k_symbolic_link_text =
    " is a symbolic link, which is not followed";
inline constexpr std::string_view k_not_regular_text = " is not a regular file; it is not used";
inline constexpr std::string_view k_foreign_folder_text =
    " is owned by another user; its files are not used";
inline constexpr std::string_view k_open_folder_text =
    " is writable by group or others; its files are not used";
inline constexpr std::string_view k_open_secrets_text =
    " may be read by other users; it is not used";
inline constexpr std::string_view k_large_secrets_text = " is too large; it is not used";

struct IoError {
    IoErrorKind kind;
    std::string text;
    std::error_code code;  // set for kind `system` only

    // The system's error with the system's own text.
    static IoError from_system(const std::error_code& code) {
        return {IoErrorKind::system, code.message(), code};
    }

    // The system's error about the file at `path`; a symbolic link that was
    // not followed, or something other than a regular file, is named as such.
    static IoError about_file(const std::string& path, const std::error_code& code) {
        if (code == std::errc::too_many_symbolic_link_levels) {
            return {IoErrorKind::system, path + std::string(k_symbolic_link_text), code};
        }
        if (code == platform::not_regular_file_error()) {
            return {IoErrorKind::system, path + std::string(k_not_regular_text), code};
        }
        return from_system(code);
    }

    // This library's own failure.
    static IoError own(IoErrorKind kind, std::string_view text) {
        return {kind, std::string(text), {}};
    }
};

}  // namespace quillmar::external_utils
