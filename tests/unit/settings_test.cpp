// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/settings.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "test_configuration.hpp"

namespace quillmar::commands {
namespace {

namespace utils = external_utils;

const std::string k_path = "/h/.quillmar/settings/config.qlmr";

// A fresh record as `settings` compares with it.
utils::Configuration defaults() { return testing::fresh_configuration("/h"); }

// After `setup --port 21211`, `default-permits 100` and a key path left empty.
utils::Configuration edited() {
    // Starts from the defaults, so the fields not set here are still reported as "(default)".
    utils::Configuration c = defaults();
    c.setup.port = 21211;
    // These three and the three counts below add up to the total of 100: 35 + 10 + 25 + 10 + 10 +
    // 10. Changing one of them alone would break the match with the command.
    c.servers_permits = {35, 10, 25};
    c.default_index_operations_permits = 10;
    c.default_timer_operations_permits = 10;
    c.default_bulk_operations_permits = 10;
    // Set but empty, which differs from the default path; the text shows it as "(empty)" so that
    // the line does not look cut off.
    c.tls_key_path = "";
    // Brings in the remark that the permit counts were derived from one total.
    c.manual = true;
    return c;
}

// Builds the report under test around `stored`, which holds either a configuration or the error
// met in reading it. `changed` also decides whether there is an engine: with a value, true or
// false, the engine is process 42, and without one there is no process number.
SettingsReport report(std::expected<utils::Configuration, utils::IoError> stored,
                      std::optional<bool> changed = {}) {
    return {.path = k_path,
            .stored = std::move(stored),
            .defaults = defaults(),
            .engine_pid = changed ? std::optional<std::uint32_t>(42) : std::nullopt,
            .changed_since_engine_start = changed};
}

// Kept as an `unexpected` and not as a whole report, so that it converts to the `stored` argument
// of `report` wherever a damaged file is needed.
const auto k_damaged =
    std::unexpected(utils::IoError::own(utils::IoErrorKind::other, "Data integrity check failed"));

TEST(Settings, TextGivesEveryFieldWithItsUnitAndTheDefaultWhereItDiffers) {
    struct Case {
        std::string name;
        SettingsReport report;
        std::string text;
    };
    // The expected texts are compared whole, so order, units and punctuation all count. The last
    // case shows that a file that is not sound yields its first line alone: no fields, and no note
    // about the change although `changed` is true.
    const Case cases[] = {
        {"fresh, no engine", report(defaults()),
         "Configuration: " + k_path +
             ", sound\n"
             "host: 0.0.0.0 (default)\n"
             "port: 21210 (default)\n"
             "expiration: 1000 seconds (default)\n"
             "snapshot_rate: 0 (default)\n"
             "servers_permits: 560, 0, 0 (default)\n"
             "default_index_operations_permits: 80 (default)\n"
             "default_timer_operations_permits: 80 (default)\n"
             "default_bulk_operations_permits: 80 (default)\n"
             "tls_certificate_path: /h/.quillmar/tls.crt (default)\n"
             "tls_key_path: /h/.quillmar/tls.key (default)\n"
             "manual: false (default)\n"},
        {"edited after the engine started",
         [] {
             // A lambda called on the spot, because one more field has to be altered inside the
             // initializer. `edited()` leaves the expiration at its default of 1000 seconds;
             // setting 30 shows that the unit is given for both the value and the default.
             SettingsReport r = report(edited(), true);
             r.stored->expiration = 30;
             return r;
         }(),
         "Configuration: " + k_path +
             ", sound\n"
             "host: 0.0.0.0 (default)\n"
             "port: 21211 (default: 21210)\n"
             "expiration: 30 seconds (default: 1000 seconds)\n"
             "snapshot_rate: 0 (default)\n"
             "servers_permits: 35, 10, 25 (default: 560, 0, 0)\n"
             "default_index_operations_permits: 10 (default: 80)\n"
             "default_timer_operations_permits: 10 (default: 80)\n"
             "default_bulk_operations_permits: 10 (default: 80)\n"
             "tls_certificate_path: /h/.quillmar/tls.crt (default)\n"
             "tls_key_path: (empty) (default: /h/.quillmar/tls.key)\n"
             "manual: true (default: false; the permit counts were set with `default-permits`, "
             "which derives them all from one total)\n"
             "The file changed after the engine (process 42) started: the settings take effect "
             "at its next start (`quillmar restart`)\n"},
        {"not sound", report(k_damaged, true),
         "Configuration: " + k_path + ", not sound (Data integrity check failed)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_text(c.report), c.text) << c.name;
    }
    // Only a change known to come after the start gets the last line.
    for (const std::optional<bool> changed : {std::optional<bool>(false), std::optional<bool>()}) {
        // With false the report has process 42, with the empty optional it has no engine; neither
        // may claim that a restart is needed.
        EXPECT_EQ(settings_text(report(edited(), changed)).find("The file changed"),
                  std::string::npos);
    }
}

// The report's three keys and the configuration's own form one flat object. `substr(1)` drops the
// opening brace of `to_json`, so the rest can follow the three keys directly and ends with the
// closing brace of the whole.
TEST(Settings, JsonHoldsTheFieldsAsTheFileDoesOrTheReason) {
    // The body's own keys, nesting and order, after the three of the report.
    EXPECT_EQ(settings_json(report(edited(), true)),
              R"({"path":")" + k_path + R"(","sound":true,"changed_since_engine_start":true,)" +
                  utils::to_json(edited()).substr(1));
    // No fields are given for a damaged file, just the reason. The change is null, not false,
    // because `report` was called without a value for it.
    EXPECT_EQ(settings_json(report(k_damaged)),
              R"({"path":")" + k_path +
                  R"(","sound":false,"changed_since_engine_start":null,)"
                  R"("error":"Data integrity check failed"})");

    // Bytes that are not UTF-8 still make valid JSON; control characters are escaped.
    utils::Configuration odd = defaults();
    // Two different troubles in one value: the byte 0xFF cannot occur in UTF-8 and becomes U+FFFD,
    // while 0x1B is valid UTF-8 but must be escaped inside a JSON string.
    odd.setup.host = "h\xff\x1b";
    const std::string json = settings_json(report(odd));
    EXPECT_NE(json.find("\"host\":\"h\xEF\xBF\xBD\\u001b\""), std::string::npos) << json;
    // With exceptions turned off, the parser reports bad input as a discarded value, so a failure
    // here prints the text instead of throwing.
    EXPECT_FALSE(nlohmann::json::parse(json, nullptr, false).is_discarded()) << json;
}

// The answer has three values. A time before the start gives false, one beyond the margin gives
// true, and from the start up to and including the margin the order cannot be told, so the result
// is empty.
TEST(Settings, AChangeIsPlacedAfterTheStartOnlyBeyondTheEnginesOwnReading) {
    // Nanoseconds. The value is about 1.7e18 and the largest `std::int64_t` about 9.2e18, so
    // adding the margin cannot overflow.
    constexpr std::int64_t k_start = 1'700'000'000'000'000'000;
    struct Case {
        std::int64_t modified;
        std::optional<bool> changed;
    };
    // The cases sit on both sides of each limit: one nanosecond before the start is already false,
    // and one nanosecond past the margin is already true.
    const Case cases[] = {
        {k_start - 3'000'000'000, false},
        {k_start - 1, false},
        {k_start, std::nullopt},
        {k_start + k_unplaced_after_start_ns, std::nullopt},
        {k_start + k_unplaced_after_start_ns + 1, true},
    };
    // On failure the message gives the distance from the start, which is easier to place than the
    // full time.
    for (const Case& c : cases) {
        EXPECT_EQ(changed_after_start(c.modified, k_start), c.changed) << c.modified - k_start;
    }
}

}  // namespace
}  // namespace quillmar::commands
