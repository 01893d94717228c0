// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "environment_lookup.hpp"
#include "quillmar_external_utils/configuration.hpp"

namespace quillmar::external_utils {
namespace {

// Checks the configuration record built from a set of environment variables and a processor count.
// The helper fresh turns the variables into a lookup, derives the total number of permits from it
// and builds the record from both. One test pins the built-in values for eight processors. The
// other walks a table in which each row names the change its variables should make to the built-in
// record, then compares whole records, so a field that moved unasked fails as well.
constexpr std::array k_first_server_only{true, false, false};

// A fresh record as a process with `processors` and `variables` builds it.
Configuration fresh(const Variables& variables, std::uint64_t processors = 8) {
    // The same lookup serves twice: for the permit total and for the remaining fields.
    const auto environment = lookup(variables);
    return Configuration::from_environment(k_first_server_only,
                                           total_permits(environment, processors), environment);
}

TEST(FromEnvironment, BuiltInValuesOnAnEightProcessorMachine) {
    const Configuration c = fresh({});
    EXPECT_EQ(c.setup, (external_utils::Setup{"0.0.0.0", 21210}));
    EXPECT_EQ(c.expiration, 1000u);
    EXPECT_EQ(c.snapshot_rate, 0u);
    // The total here is 3200: 70% of it, 2240, goes to the only server switched on, and 10%, 320,
    // to each of the three kinds of operation.
    EXPECT_EQ(c.servers_permits, (std::vector<std::uint64_t>{2240, 0, 0}));
    EXPECT_EQ(c.default_index_operations_permits, 320u);
    EXPECT_EQ(c.default_timer_operations_permits, 320u);
    EXPECT_EQ(c.default_bulk_operations_permits, 320u);
    EXPECT_EQ(c.tls_certificate_path, TLS_CERT_FILE.path());
    EXPECT_EQ(c.tls_key_path, TLS_KEY_FILE.path());
    EXPECT_FALSE(c.manual);
}

TEST(FromEnvironment, VariablesAsTheOperatorSetsThem) {
    struct Case {
        Variables variables;
        std::function<void(Configuration&)> change;  // applied to the built-in record
    };
    auto permits = [](std::uint64_t operations, std::uint64_t first_server) {
        return [=](Configuration& c) {
            c.default_index_operations_permits = operations;
            c.default_timer_operations_permits = operations;
            c.default_bulk_operations_permits = operations;
            // Servers two and three stay at 0 whatever the total, because k_first_server_only
            // switches them off.
            c.servers_permits = {first_server, 0, 0};
        };
    };
    auto port = [](std::uint16_t p) { return [=](Configuration& c) { c.setup.port = p; }; };
    const auto unchanged = [](Configuration&) {};
    // A number that cannot be read or does not fit counts as unset. A readable QUILLMAR_PERMITS,
    // even 0, wins over QUILLMAR_WORKERS; an unreadable one gives way to it, and 3 workers make
    // 600 permits, hence 60 and 420. Shares are rounded: 25 gives 2.5 and 17.5, so 3 and 18. The
    // last row matches single-precision arithmetic: 16777217 becomes 16777216, whose 70% is
    // 11744051.2, while the exact 11744051.9 would round to 11744052.
    const Case cases[] = {
        {{{"QUILLMAR_PORT", "8080"}}, port(8080)},
        {{{"QUILLMAR_PORT", "0"}}, port(0)},
        {{{"QUILLMAR_PORT", "+80"}}, port(80)},
        {{{"QUILLMAR_PORT", "65536"}}, unchanged},
        {{{"QUILLMAR_PORT", "-1"}}, unchanged},
        {{{"QUILLMAR_PORT", ""}}, unchanged},
        {{{"QUILLMAR_PORT", " 8080"}}, unchanged},
        {{{"QUILLMAR_PORT", "+"}}, unchanged},
        {{{"QUILLMAR_SNAPSHOT_RATE", "abc"}}, unchanged},
        {{{"QUILLMAR_SNAPSHOT_RATE", "18446744073709551615"}},
         [](Configuration& c) { c.snapshot_rate = UINT64_MAX; }},
        {{{"QUILLMAR_EXPIRATION_RATE", "abc"}}, unchanged},
        {{{"QUILLMAR_EXPIRATION_RATE", "-0"}}, unchanged},
        {{{"QUILLMAR_EXPIRATION_RATE", "18446744073709551616"}}, unchanged},
        {{{"QUILLMAR_EXPIRATION_RATE", "+7"}}, [](Configuration& c) { c.expiration = 7; }},
        {{{"QUILLMAR_TLS_CERT", ""}}, [](Configuration& c) { c.tls_certificate_path = ""; }},
        {{{"QUILLMAR_TLS_KEY", " /k ey "}}, [](Configuration& c) { c.tls_key_path = " /k ey "; }},
        {{{"QUILLMAR_TLS_KEY", "/k\xFF"}}, unchanged},  // not valid UTF-8: as if unset
        {{{"QUILLMAR_PERMITS", "25"}}, permits(3, 18)},
        {{{"QUILLMAR_PERMITS", "0"}, {"QUILLMAR_WORKERS", "5"}}, permits(0, 0)},
        {{{"QUILLMAR_PERMITS", "x"}, {"QUILLMAR_WORKERS", "3"}}, permits(60, 420)},
        {{{"QUILLMAR_WORKERS", "0"}}, permits(0, 0)},
        {{{"QUILLMAR_WORKERS", "3x"}}, unchanged},
        {{{"QUILLMAR_PERMITS", "16777217"}}, permits(1677722, 11744051)},
    };
    for (const Case& c : cases) {
        Configuration expected = fresh({});
        c.change(expected);
        // Only the first variable is printed, so each row needs at least one.
        EXPECT_EQ(fresh(c.variables), expected)
            << c.variables.begin()->first << "=" << c.variables.begin()->second;
    }
}

}  // namespace
}  // namespace quillmar::external_utils
