// SPDX-License-Identifier: Apache-2.0
#include "test_configuration.hpp"

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_file.hpp"

namespace quillmar::testing {

std::string config_path(const std::filesystem::path& home) {
    return (home / ".quillmar/settings/config.qlmr").string();
}

bool write_configuration(const std::filesystem::path& home, std::uint16_t port,
                         const std::string& host) {
    external_utils::Configuration configuration;
    configuration.setup = {host, port};
    return external_utils::write_to_file(configuration, config_path(home)).has_value();
}

}  // namespace quillmar::testing
