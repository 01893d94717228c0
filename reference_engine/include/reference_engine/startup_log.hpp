// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine's log of start-up failures. The front end starts the engine
// with its streams on the null device, so this file is where an operator
// finds why it did not start.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "quillmar_external_utils/engine_log.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::reference_engine {

using external_utils::k_engine_log_file;
inline constexpr std::size_t k_engine_log_limit = 64 * 1024;

// The time in UTC to the second, as 2025-01-31T12:34:56Z.
std::string utc_timestamp(std::chrono::system_clock::time_point when);

// Appends one line, the time, a blank and `message` (its control characters
// as blanks), to the log at `path`, which is kept readable by its owner alone
// and within `limit` bytes by dropping its oldest lines. Fails with the
// file's error.
[[nodiscard]] std::expected<void, external_utils::IoError> append_to_log(
    const std::string& path, std::string_view message, std::chrono::system_clock::time_point when,
    std::size_t limit = k_engine_log_limit);

}  // namespace quillmar::reference_engine
