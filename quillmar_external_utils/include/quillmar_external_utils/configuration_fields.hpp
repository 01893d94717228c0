// SPDX-License-Identifier: Apache-2.0
#pragma once

// The configuration record's fields as data: each key of the JSON body, the
// member it fills and its unit, in the key order of the body and the element
// order of its array form. The writer, the reader, `settings` and their tests
// all walk these.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmar_external_utils/configuration.hpp"

namespace quillmar::external_utils {

template <class Member>
struct RecordField {
    std::string_view name;
    Member member;
    std::string_view unit{};  // what a number counts, where it is not a plain count
};

using SetupMember = std::variant<std::string Setup::*, std::uint16_t Setup::*>;
using ConfigurationMember = std::variant<Setup Configuration::*, std::uint64_t Configuration::*,
                                         std::vector<std::uint64_t> Configuration::*,
                                         std::string Configuration::*, bool Configuration::*>;

inline constexpr auto k_setup_fields = std::to_array<RecordField<SetupMember>>({
    {"host", &Setup::host},
    {"port", &Setup::port},
});

inline constexpr auto k_configuration_fields = std::to_array<RecordField<ConfigurationMember>>({
    {"setup", &Configuration::setup},
    {"expiration", &Configuration::expiration, "seconds"},
    {"snapshot_rate", &Configuration::snapshot_rate},
    {"servers_permits", &Configuration::servers_permits},
    {"default_index_operations_permits", &Configuration::default_index_operations_permits},
    {"default_timer_operations_permits", &Configuration::default_timer_operations_permits},
    {"default_bulk_operations_permits", &Configuration::default_bulk_operations_permits},
    {"tls_certificate_path", &Configuration::tls_certificate_path},
    {"tls_key_path", &Configuration::tls_key_path},
    {"manual", &Configuration::manual},
});

}  // namespace quillmar::external_utils
