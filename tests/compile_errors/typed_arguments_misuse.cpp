// SPDX-License-Identifier: Apache-2.0
// A subcommand that reads its arguments rightly, and, with one macro defined,
// a way of getting them wrong that must not compile (see CMakeLists.txt).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/typed_arguments.hpp"

namespace quillmar::cli {
namespace {

// Describes arguments as typed constants, which run names both in its Given list and in each value
// call. Every variant of run ends in the same row<run> below, and the one built without a macro
// must compile, so that a failure of another points to its misuse and not to the shared
// declarations.
constexpr Argument<bool> k_json{{.name = "json", .form = Form::flag}};
constexpr Argument<std::string> k_name{{.name = "name", .required = true}};
constexpr Argument<std::optional<std::uint16_t>> k_port{{.name = "port"}};

#if defined(READS_AN_ARGUMENT_ITS_ROW_LACKS)
// k_port is read but is not in the Given list.
bool run(const Given<k_json, k_name>& given, Context&) {
    return value<k_json>(given) && value<k_port>(given).has_value();
}
#elif defined(READS_AN_ARGUMENT_AS_ANOTHER_TYPE)
bool run(const Given<k_json, k_name, k_port>& given, Context&) {
    // The value is an optional, which does not convert implicitly to the plain number.
    const std::uint16_t port = value<k_port>(given);
    return value<k_json>(given) && port > 0;
}
#elif defined(LEFT_OUT_BUT_NOT_OPTIONAL)
// Neither required nor a flag nor of an optional type, so its type has no way to say that it was
// left out.
constexpr Argument<std::uint16_t> k_left_out{{.name = "left-out"}};
bool run(const Given<k_left_out>& given, Context&) { return value<k_left_out>(given) > 0; }
#elif defined(NEEDS_AN_OPTION_ITS_ROW_LACKS)
// The row below takes k_json and k_verbose, so the "name" that k_verbose needs can never be given.
constexpr std::array<std::string_view, 1> k_needs_name{"name"};
constexpr Argument<bool> k_verbose{
    {.name = "verbose", .form = Form::flag, .needs_one_of = k_needs_name}};
bool run(const Given<k_json, k_verbose>& given, Context&) {
    return value<k_json>(given) && value<k_verbose>(given);
}
#else
bool run(const Given<k_json, k_name, k_port>& given, Context&) {
    return value<k_json>(given) && !value<k_name>(given).empty() &&
           value<k_port>(given).has_value();
}
#endif

[[maybe_unused]] constexpr Subcommand k_row = row<run>({.name = "try"});

}  // namespace
}  // namespace quillmar::cli
