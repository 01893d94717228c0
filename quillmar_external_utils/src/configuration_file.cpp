// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/configuration_file.hpp"

#include "quillmar_external_utils/integrity_file.hpp"
#include "quillmar_external_utils/private_files.hpp"

namespace quillmar::external_utils {

// Stores a configuration as JSON inside an integrity file and reads it back. Reading goes from
// bounded bytes through the integrity check to the JSON decoder, and the first stage that fails
// ends it with an `IoError`.
std::expected<void, IoError> write_to_file(const Configuration& configuration,
                                           const std::string& path) {
    return write_integrity_file(to_json(configuration), path);
}

std::expected<Configuration, IoError> decode_file(std::string_view file_bytes) {
    const auto body = integrity_body(file_bytes);
    if (!body) return std::unexpected(body.error());
    auto configuration = from_json(*body);
    if (!configuration) {
        // The decoder's message is kept under `invalid_data`, the kind that `is_damaged` looks for
        // when it chooses a text.
        return std::unexpected(
            IoError::own(IoErrorKind::invalid_data, configuration.error().message));
    }
    return std::move(*configuration);
}

std::expected<Configuration, IoError> read_from_file(const std::string& path) {
    // The error handed over has the kind and text that `is_damaged` counts as damage.
    const auto bytes = read_bounded_file(
        path, k_max_configuration_size, IoError::own(IoErrorKind::other, k_integrity_check_failed));
    if (!bytes) return std::unexpected(bytes.error());
    return decode_file(*bytes);
}

}  // namespace quillmar::external_utils
