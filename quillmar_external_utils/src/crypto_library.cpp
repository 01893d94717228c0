// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/crypto_library.hpp"

#include <gcrypt.h>

namespace quillmar::external_utils {

// Initialises libgcrypt on the first call, without secure memory, and reports whether it is
// usable. Later calls get the remembered answer, even after a failed version check.
bool crypto_library_ready() {
    static const bool ready = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

}  // namespace quillmar::external_utils
