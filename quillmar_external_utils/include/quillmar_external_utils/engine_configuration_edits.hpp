// SPDX-License-Identifier: Apache-2.0
#pragma once

// The edits the engine's configuration commands make to the file, which the
// front end's `setup`, `tls-paths` and `default-permits` make too.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillmar_external_utils/engine_error.hpp"

namespace quillmar::external_utils {

// The edits of the configuration subcommands. Each reads the file, changes
// its own fields and writes the file back, holding the file's update lock
// (`lock_for_update`) throughout; a failure returns `ReadingFiles` or
// `SavingFiles` (also when the lock cannot be had; the cause goes to a
// diagnostic event), and no edit creates a missing file. `path` replaces
// CONFIG_FILE (for tests).

// Sets both TLS paths; an empty text is `InvalidRequest` before any file work.
[[nodiscard]] std::expected<void, EngineError> update_tls_paths(
    std::string_view certificate, std::string_view key,
    const std::optional<std::string>& path = {});

// Sets host and port; a port text that is not an unsigned 16-bit decimal
// (optional "+", digits) is `InvalidRequest` before any file work.
[[nodiscard]] std::expected<void, EngineError> update_setup(
    std::string_view host, std::string_view port, const std::optional<std::string>& path = {});

// Derives every permit field from one total and marks the record `manual`.
[[nodiscard]] std::expected<void, EngineError> update_permits(
    std::uint64_t permits, const std::optional<std::string>& path = {});

// Puts back the permit fields a fresh record gets (`from_environment` with
// `server_flags`) and clears `manual`.
[[nodiscard]] std::expected<void, EngineError> reset_permits(
    std::span<const bool> server_flags, const std::optional<std::string>& path = {});

// Set `expiration` and `snapshot_rate`.
[[nodiscard]] std::expected<void, EngineError> update_expiration(
    std::uint64_t seconds, const std::optional<std::string>& path = {});

[[nodiscard]] std::expected<void, EngineError> update_snapshot_rate(
    std::uint64_t rate, const std::optional<std::string>& path = {});

}  // namespace quillmar::external_utils
