// SPDX-License-Identifier: Apache-2.0
#pragma once

// libgcrypt, the one cryptographic library of both programs: SHA3-256
// here, Argon2id in the reference engine.

#include <string_view>

namespace quillmar::external_utils {

// The fatal error's text when the library cannot be made ready.
inline constexpr std::string_view k_crypto_library_failed_text =
    "The cryptographic library (libgcrypt) is older than this program needs";

// Makes libgcrypt ready on first call, once per process, before any other
// libgcrypt call: version check, no secure memory (nothing here needs locked
// pages, and libgcrypt would warn about them on standard error), then the end
// of initialisation. Thread-safe; false when the linked library is older than
// the headers it was built with.
bool crypto_library_ready();

}  // namespace quillmar::external_utils
