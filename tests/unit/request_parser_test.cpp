// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "net/request.hpp"
#include "reference_engine/request_parser.hpp"

namespace quillmar::reference_engine {
namespace {

// Writes requests with the front end's request_text, reads them back with parse_request and
// expects equal entries, so writer and parser must change together; the second test covers text
// the parser must refuse and spacing it must accept.
TEST(RequestParser, ReadsBackEverythingTheFrontEndWrites) {
    const std::vector<std::vector<std::string>> lists{
        {},
        {"create-superowner", "username", "", "password", ""},
        {"quote\" back\\slash", "tab\tcr\rlf\nnul", std::string("\0x", 2)},
        {"\x1b\x01\x1f\x7f", "caf\xC3\xA9 \xE2\x80\x8B zw", "e\xCC\x81", "\xF0\x9F\x98\x80"},
        {"\xE2\x80\xA8\xC2\xA0\xEF\xBF\xBF", "'single' {braces} [brackets], \"a\": [b]"},
    };
    for (const auto& raw : lists) {
        net::Request request = net::new_request();
        request.list(net::k_raw_key) = raw;
        // If the final backslash were not escaped, it would swallow the closing quote.
        request.list(net::k_credentials_key) = {"u\"", "p\\"};
        const auto parsed = parse_request(net::request_text(request));
        ASSERT_TRUE(parsed.has_value()) << net::request_text(request) << ": " << parsed.error();
        EXPECT_EQ(*parsed, request.entries()) << net::request_text(request);
    }
}

TEST(RequestParser, RejectsWhatIsNotARequest) {
    for (const std::string text :
         {"", "{", "[]", R"({"raw": ["a"]} x)", R"({"raw": "a"})", R"({"raw": ["a" "b"]})",
          R"({"raw": ["a"], "raw": []})", R"({"raw": ["\q"]})", R"({"raw": ["\u{d800}"]})",
          R"({"raw": ["\u{110000}"]})", R"({"raw": ["\u{}"]})", R"({"raw": ["\u0041"]})",
          R"({"raw": ["unterminated]})", "{\"raw\": [\"\xFF\"]}"}) {
        EXPECT_FALSE(parse_request(text).has_value()) << text;
    }
    const auto spaced = parse_request(" { \"raw\" : [ \"a\" , \"b\" ] } \r\n");
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->front().second, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quillmar::reference_engine
