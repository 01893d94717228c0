// SPDX-License-Identifier: Apache-2.0
#pragma once

// The files quillmar and quillmar_bin keep under the home folder, one row
// each: the code's paths are made from these rows, and the manual pages and
// the README list them. The texts are written as those of
// platform/environment_variables.hpp.

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/environment_variables.hpp"

namespace quillmar::external_utils {

// In the order of k_kept_files; the last one is named by the check at the end.
enum class KeptFile {
    configuration,
    tls_certificate,
    tls_key,
    console_history,
    credentials,
    engine_log,
    engine_state,
};

struct KeptFileRow {
    KeptFile file;
    std::string_view relative;  // under the home folder, parts joined by "/"
    platform::UsedBy used_by;
    std::string_view summary;    // what it is, in one line without a full stop
    std::string_view details{};  // what the manual pages add, in sentences; may be empty
};

inline constexpr std::array k_kept_files{
    KeptFileRow{
        .file = KeptFile::configuration,
        .relative = ".quillmar/settings/config.qlmr",
        .used_by = platform::UsedBy::both,
        .summary = "The engine's configuration: its address and the other settings, "
                   "integrity-checked",
        .details =
            "The SHA3-256 digest of the body in hex, the body as compact JSON, and blanks up to "
            "a multiple of @BLOCK_SIZE@ bytes. Changed by `setup`, `tls-paths`, "
            "`default-permits`, `expiration-check` and `snapshot-rate`, which take turns "
            "through `config.qlmr.lock` beside it; read before every request for the engine's "
            "address. A damaged file is never replaced without a copy kept beside it "
            "(`config.qlmr.bak`)."},
    KeptFileRow{.file = KeptFile::tls_certificate,
                .relative = ".quillmar/tls.crt",
                .used_by = platform::UsedBy::both,
                .summary = "The engine's TLS certificate, unless the configuration names another"},
    KeptFileRow{.file = KeptFile::tls_key,
                .relative = ".quillmar/tls.key",
                .used_by = platform::UsedBy::both,
                .summary = "The engine's TLS key, unless the configuration names another"},
    KeptFileRow{.file = KeptFile::console_history,
                .relative = ".quillmar/console_history",
                .used_by = platform::UsedBy::front_end,
                .summary = "The console's history of the lines typed at a terminal",
                .details = "At most @HISTORY_LIMIT@ lines; a line that holds a password or a "
                           "secret is never kept. Consoles open at the same time take turns "
                           "through `console_history.lock` beside it."},
    KeptFileRow{.file = KeptFile::credentials,
                .relative = ".quillmar/credentials",
                .used_by = platform::UsedBy::front_end,
                .summary = "Passwords for a console without a terminal, a line "
                           "`host:port:username:password` each",
                .details =
                    "A field that is `*` alone matches anything, and the first matching line "
                    "wins. It is used only while it is yours and others have no access to it "
                    "(mode 0600). `QUILLMAR_CREDENTIALS` names another file."},
    KeptFileRow{.file = KeptFile::engine_log,
                .relative = ".quillmar/engine/engine.log",
                .used_by = platform::UsedBy::both,
                .summary = "The engine's log: why a start failed, and where it listens beyond "
                           "loopback",
                .details = "After \"@NOT_STARTED@\", quillmar shows the lines the engine added "
                           "to it during that start."},
    KeptFileRow{.file = KeptFile::engine_state,
                .relative = ".quillmar/engine/state.qlmr",
                .used_by = platform::UsedBy::engine,
                .summary = "The engine's owners, stores, keyspaces and settings, "
                           "integrity-checked as the configuration is",
                .details = "Passwords and the production secret are kept only as Argon2id "
                           "hashes. A damaged file stops the start with a message and is never "
                           "replaced."},
};

constexpr const KeptFileRow& kept_file_row(KeptFile file) {
    return k_kept_files[static_cast<std::size_t>(file)];
}

constexpr std::string_view relative_path(KeptFile file) { return kept_file_row(file).relative; }

// A row stands at its file's place, and every file has one.
static_assert(k_kept_files.size() == static_cast<std::size_t>(KeptFile::engine_state) + 1);
static_assert([] {
    for (std::size_t i = 0; i < k_kept_files.size(); ++i) {
        if (static_cast<std::size_t>(k_kept_files[i].file) != i) return false;
    }
    return true;
}());

}  // namespace quillmar::external_utils
