// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/functions.hpp"

namespace quillmar::external_utils {
namespace {

TEST(Share, SinglePrecisionWithHalvesAwayFromZero) {
    // Expected values computed with exact rational arithmetic: the count and
    // the fraction each rounded to single precision, the product rounded to
    // single precision, then rounded half away from zero.
    const float fractions[] = {0.1f, 0.2f, 0.25f, 0.35f, 0.45f, 0.5f, 0.7f};
    struct Case {
        std::uint64_t count;
        std::array<std::uint64_t, 7> shares;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 0, 0, 0, 0, 1, 1}},
        {5, {1, 1, 1, 2, 2, 3, 4}},
        {15, {2, 3, 4, 5, 7, 8, 11}},
        {25, {3, 5, 6, 9, 11, 13, 18}},
        {45, {5, 9, 11, 16, 20, 23, 32}},
        {3200, {320, 640, 800, 1120, 1440, 1600, 2240}},
        {16777217, {1677722, 3355443, 4194304, 5872026, 7549747, 8388608, 11744051}},
        {16777219, {1677722, 3355444, 4194305, 5872027, 7549749, 8388610, 11744054}},
        {123456789, {12345679, 24691358, 30864198, 43209876, 55555556, 61728396, 86419752}},
        {UINT64_MAX,
         {1844674434858745856ull, 3689348869717491712ull, 4611686018427387904ull,
          6456360315847180288ull, 8301034613266972672ull, 9223372036854775808ull,
          12912720631694360576ull}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < std::size(fractions); ++i) {
            EXPECT_EQ(share(c.count, fractions[i]), c.shares[i])
                << c.count << " x " << fractions[i];
        }
    }
    EXPECT_EQ(share(UINT64_MAX, 1.0f), UINT64_MAX);  // 2^64 saturates
}

TEST(DistributeServerPermits, EveryFlagPattern) {
    struct Case {
        std::array<bool, 4> flags;
        std::size_t count;  // how many of the flags are given
        std::array<std::uint64_t, 3> slots;
    };
    const Case cases[] = {
        {{1, 1, 1}, 3, {350, 100, 250}}, {{1, 1, 0}, 3, {500, 200, 0}},
        {{1, 0, 1}, 3, {450, 0, 250}},   {{1, 0, 0}, 3, {700, 0, 0}},
        {{0, 1, 1}, 3, {0, 250, 450}},   {{0, 1, 0}, 3, {0, 700, 0}},
        {{0, 0, 1}, 3, {0, 0, 700}},     {{0, 0, 0}, 3, {0, 0, 0}},
        {{0, 0}, 2, {350, 100, 250}},    {{}, 0, {350, 100, 250}},
        {{0, 0, 1, 1}, 4, {0, 0, 700}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(distribute_server_permits(std::span(c.flags.data(), c.count), 1000), c.slots)
            << c.flags[0] << c.flags[1] << c.flags[2] << " of " << c.count;
    }
}

using Variables = std::map<std::string, std::string>;

EnvironmentLookup lookup(const Variables& variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

constexpr std::array k_first_server_only{true, false, false};

// A fresh record as a process with `processors` and `variables` builds it.
Configuration fresh(const Variables& variables, std::uint64_t processors = 8) {
    const auto environment = lookup(variables);
    return Configuration::from_environment(k_first_server_only,
                                           total_permits(environment, processors), environment);
}

TEST(FromEnvironment, BuiltInValuesOnAnEightProcessorMachine) {
    const Configuration c = fresh({});
    EXPECT_EQ(c.setup, (external_utils::Setup{"0.0.0.0", 21210}));
    EXPECT_EQ(c.expiration, 1000u);
    EXPECT_EQ(c.snapshot_rate, 0u);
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
            c.servers_permits = {first_server, 0, 0};
        };
    };
    auto port = [](std::uint16_t p) { return [=](Configuration& c) { c.setup.port = p; }; };
    const auto unchanged = [](Configuration&) {};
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
        EXPECT_EQ(fresh(c.variables), expected)
            << c.variables.begin()->first << "=" << c.variables.begin()->second;
    }
}

TEST(PermitTotals, WorkersAndPermitsFromProcessorsOrVariables) {
    EXPECT_EQ(worker_count(lookup({}), 8), 16u);
    EXPECT_EQ(worker_count(lookup({{"QUILLMAR_WORKERS", "3"}}), 8), 3u);
    EXPECT_EQ(total_permits(lookup({{"QUILLMAR_WORKERS", "3"}}), 8), 600u);
    EXPECT_EQ(total_permits(lookup({}), 1), 400u);
    // Only an absurd worker count reaches the wrap.
    EXPECT_EQ(total_permits(lookup({{"QUILLMAR_WORKERS", "18446744073709551615"}}), 1),
              static_cast<std::uint64_t>(-200));
    EXPECT_EQ(total_permits(), total_permits());
}

}  // namespace
}  // namespace quillmar::external_utils
