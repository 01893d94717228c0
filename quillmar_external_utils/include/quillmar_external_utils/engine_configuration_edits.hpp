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

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_store.hpp"
#include "quillmar_external_utils/engine_error.hpp"

namespace quillmar::external_utils {

// The edits of the configuration commands. Each reads the file, changes its
// own fields and writes the file back, holding the file's update lock
// (`lock_for_update`) throughout; a failure returns `ReadingFiles` or
// `SavingFiles` (also when the lock cannot be had; the cause goes to a
// diagnostic event), and no edit creates a missing file. `path` replaces
// CONFIG_FILE: the engine passes the file it was started with.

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

// Sets `expiration`.
[[nodiscard]] std::expected<void, EngineError> update_expiration(
    std::uint64_t seconds, const std::optional<std::string>& path = {});

// Sets `snapshot_rate`.
[[nodiscard]] std::expected<void, EngineError> update_snapshot_rate(
    std::uint64_t rate, const std::optional<std::string>& path = {});

// A failed edit: its error kind and, behind `ReadingFiles` or `SavingFiles`,
// the store's own failure (which file step, and the file's error).
struct EditFailure {
    EngineError error;
    std::optional<StoreFailure> store;
};

// `update_tls_paths`, `update_setup` and `update_permits` for a caller that
// tells a person more than the kind, from the one read the edit makes: the
// record as it was before the edit, or the failure with its cause.
[[nodiscard]] std::expected<Configuration, EditFailure> edit_tls_paths(
    std::string_view certificate, std::string_view key,
    const std::optional<std::string>& path = {});
[[nodiscard]] std::expected<Configuration, EditFailure> edit_setup(
    std::string_view host, std::string_view port, const std::optional<std::string>& path = {});
[[nodiscard]] std::expected<Configuration, EditFailure> edit_permits(
    std::uint64_t permits, const std::optional<std::string>& path = {});

}  // namespace quillmar::external_utils
