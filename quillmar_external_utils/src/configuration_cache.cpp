// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/configuration_cache.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/files.hpp"
#include "quillmar_external_utils/configuration_file.hpp"

namespace quillmar::external_utils {

namespace {

struct CachedRead {
    std::string path;
    platform::FileIdentity identity;
    Configuration configuration;
};

// A file changed this recently may change again within the same tick of the
// file system's clock without its identity showing it (same file, same size,
// same times): it is read every time until it has settled.
constexpr std::chrono::seconds k_settle_time{2};

bool settled(const platform::FileIdentity& identity) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const std::chrono::nanoseconds last_change{std::max(identity.modified, identity.changed)};
    return now - last_change >= k_settle_time;
}

}  // namespace

std::expected<Configuration, IoError> read_from_file_cached(const std::string& path) {
    static std::mutex mutex;
    static std::optional<CachedRead> cached;
    const std::scoped_lock lock(mutex);

    // Identified before reading: a change made during the read shows as a
    // different identity next time, and the file is read again then.
    const auto identity = platform::file_identity(path);
    const bool cacheable = identity && identity->regular && settled(*identity);
    if (cacheable && cached && cached->path == path && cached->identity == *identity) {
        return cached->configuration;
    }
    auto configuration = read_from_file(path);
    if (configuration && cacheable) {
        cached = CachedRead{path, *identity, *configuration};
    } else {
        cached.reset();
    }
    return configuration;
}

}  // namespace quillmar::external_utils
