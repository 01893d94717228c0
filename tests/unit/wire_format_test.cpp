// SPDX-License-Identifier: Apache-2.0
// The wire between the two programs, both ways: what the front end writes the
// engine reads back, and what the engine answers the front end reads back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/response.hpp"
#include "protocol/answer.hpp"
#include "protocol/request.hpp"

namespace quillmar::protocol {
namespace {

TEST(WireFormat, RequestsReadBackAsWritten) {
    const std::vector<std::vector<std::string>> lists{
        {},
        {"create-superowner", "username", "", "password", ""},
        {"quote\" back\\slash", "tab\tcr\rlf\nnul", std::string("\0x", 2)},
        {"\x1b\x01\x1f\x7f", "caf\xC3\xA9 \xE2\x80\x8B zw", "e\xCC\x81", "\xF0\x9F\x98\x80"},
        {"\xE2\x80\xA8\xC2\xA0\xEF\xBF\xBF", "'single' {braces} [brackets], \"a\": [b]"},
    };
    for (const auto& raw : lists) {
        Request request = new_request();
        request.list(k_raw_key) = raw;
        request.list(k_credentials_key) = {"u\"", "p\\"};
        request.list("extra") = {"kept, in its place"};
        const std::string line = request_text(request);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const auto parsed = parse_request(line);
        ASSERT_TRUE(parsed.has_value()) << line << ": " << parsed.error();
        EXPECT_EQ(*parsed, request) << line;
    }
}

TEST(WireFormat, AnswersReadBackAsWritten) {
    using nlohmann::json;
    struct Case {
        std::string line;
        bool status;
        std::optional<std::string> payload;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {success_answer("Store created"), true, R"("Store created")", {}},
        {success_answer(json{{"b", {"x", "y"}}, {"a", json::object()}}),
         true,
         R"({"a":{},"b":["x","y"]})",
         {}},
        {success_answer(json::array()), true, "[]", {}},
        {success_answer(nullptr), true, {}, {}},  // a null payload reads as none
        {success_answer("caf\xC3\xA9 \"q\" \x01"), true, R"("café \"q\" \u0001")", {}},
        {success_answer("a\xFFz"), true, "\"a\xEF\xBF\xBDz\"", {}},
        {failure_answer("Store not found: s"), false, {}, "Store not found: s"},
        {failure_answer("tab\t \"quoted\" \\"), false, {}, "tab\t \"quoted\" \\"},
        {failure_answer("a\xFFz"), false, {}, "a\xEF\xBF\xBDz"},
    };
    EXPECT_EQ(cases[0].line, R"({"status":true,"payload":"Store created"})");
    EXPECT_EQ(cases[6].line, R"({"status":false,"error":"Store not found: s"})");
    for (const Case& c : cases) {
        EXPECT_EQ(c.line.find('\n'), std::string::npos) << c.line;
        const auto read = net::decode_response(c.line);
        ASSERT_TRUE(read.has_value()) << c.line;
        EXPECT_EQ(read->status, c.status) << c.line;
        EXPECT_EQ(read->payload, c.payload) << c.line;
        EXPECT_EQ(read->error, c.error) << c.line;
    }
}

TEST(WireFormat, RejectsWhatIsNotARequest) {
    for (const std::string text :
         {"", "{", "[]", R"({"raw": ["a"]} x)", R"({"raw": "a"})", R"({"raw": ["a" "b"]})",
          R"({"raw": ["a"], "raw": []})", R"({"raw": ["\q"]})", R"({"raw": ["\u{d800}"]})",
          R"({"raw": ["\u{110000}"]})", R"({"raw": ["\u{}"]})", R"({"raw": ["\u0041"]})",
          R"({"raw": ["unterminated]})", "{\"raw\": [\"\xFF\"]}"}) {
        EXPECT_FALSE(parse_request(text).has_value()) << text;
    }
    const auto spaced = parse_request(" { \"raw\" : [ \"a\" , \"b\" ] } \r\n");
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(*spaced->find(k_raw_key), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quillmar::protocol
