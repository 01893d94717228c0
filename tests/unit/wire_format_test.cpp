// SPDX-License-Identifier: Apache-2.0
// The wire between the two programs, both ways: what the front end writes the
// engine reads back, and what the engine answers the front end reads back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/command_table.hpp"
#include "console/line_check.hpp"
#include "net/request.hpp"
#include "net/response.hpp"
#include "protocol/answer.hpp"
#include "protocol/commands.hpp"
#include "protocol/request.hpp"
#include "reference_engine/arguments.hpp"

namespace quillmar::protocol {
namespace {

// Each list is written to text, parsed and compared with the request it came from, so writer and
// parser must agree on every escape.
TEST(WireFormat, RequestsReadBackAsWritten) {
    // The values cover quotes, control characters, invisible and combining characters, a four-byte
    // character and the noncharacter U+FFFF. The NUL string is given its length, since a plain
    // literal would end at the NUL and be empty.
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
        // A key outside the two named ones must survive as well, and its comma must not be taken
        // for a separator.
        request.list("extra") = {"kept, in its place"};
        const std::string line = request_text(request);
        // A request is one line, so a line feed inside a value has to leave as an escape; a raw
        // one would cut the message short.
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
    // Payloads come back as JSON text, so a string keeps its quotes and escapes, while errors come
    // back decoded. Object keys are sorted by nlohmann::json, which puts "a" before "b". The
    // invalid byte FF is replaced by U+FFFD, the bytes EF BF BD, instead of making the answer
    // fail.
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
    // Pins the exact text of one success and one failure; the loop alone would not notice a change
    // made to writer and reader alike. The indexes follow the table's order, so a row inserted
    // ahead of them shifts them.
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

// Besides broken structure, this covers trailing text, a value that is no list, a repeated key and
// invalid UTF-8. Among the escapes, a surrogate, 110000 (one past the last code point) and empty
// braces are refused, and so is JSON's own four-digit form without braces.
TEST(WireFormat, RejectsWhatIsNotARequest) {
    for (const std::string text :
         {"", "{", "[]", R"({"raw": ["a"]} x)", R"({"raw": "a"})", R"({"raw": ["a" "b"]})",
          R"({"raw": ["a"], "raw": []})", R"({"raw": ["\q"]})", R"({"raw": ["\u{d800}"]})",
          R"({"raw": ["\u{110000}"]})", R"({"raw": ["\u{}"]})", R"({"raw": ["\u0041"]})",
          R"({"raw": ["unterminated]})", "{\"raw\": [\"\xFF\"]}"}) {
        EXPECT_FALSE(parse_request(text).has_value()) << text;
    }
    // Blanks around each token and a trailing CR LF are accepted.
    const auto spaced = parse_request(" { \"raw\" : [ \"a\" , \"b\" ] } \r\n");
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(*spaced->find(k_raw_key), (std::vector<std::string>{"a", "b"}));
}

// A value the console's check and the engine both take for `argument`.
std::string sample(const Argument& argument) {
    switch (argument.kind) {
        // The top of the range is used, so both sides must treat the maximum as allowed.
        case ValueKind::number: return std::to_string(argument.maximum);
        // "No" differs from what a bare flag reads as, so a value mistaken for a flag shows up
        // below.
        case ValueKind::yes_or_no: return std::string(k_no);
        case ValueKind::text: break;
    }
    return "v";
}

// The console and the engine read one list of commands: a line the console
// lets go with every argument given (a flag typed, a repeated value twice),
// completed and extended the way the console sends it, is one the engine
// reads, each value under its keyword.
TEST(WireFormat, TheEngineReadsEveryLineTheConsoleLetsGo) {
    for (const CommandGrammar* grammar : k_engine_commands) {
        std::vector<std::string> typed{std::string(grammar->word)};
        // Words for arguments marked `asked` stay out of the typed line, which the console's check
        // must accept without them; they join the request later.
        std::vector<std::string> asked;
        std::vector<std::string> values;
        for (const Argument& argument : grammar->arguments) {
            auto& words = argument.asked ? asked : typed;
            if (!argument.keyword.empty()) words.emplace_back(argument.keyword);
            // An argument without a value is a flag: its keyword is all there is.
            if (argument.value.empty()) continue;
            words.push_back(sample(argument));
            if (argument.repeated) words.push_back(sample(argument));
            // Only arguments without a keyword are expected in `values`. resize sets the total
            // length, one or two samples, so it suits a grammar with a single such argument.
            if (argument.keyword.empty())
                values.resize(argument.repeated ? 2 : 1, sample(argument));
        }
        const console::CommandEntry* entry = console::find_command(grammar->word);
        ASSERT_NE(entry, nullptr) << grammar->word;
        // Comparing addresses proves that both sides view the same array, not equal copies that
        // could drift apart.
        EXPECT_EQ(entry->grammar.arguments.data(), grammar->arguments.data()) << grammar->word;
        const std::vector<std::string_view> views(typed.begin(), typed.end());
        EXPECT_EQ(console::line_problem(*entry, views), std::nullopt) << grammar->word;

        Request request = new_request();
        request.list(k_raw_key) = typed;
        // The keyspace options go in after the typed words and before the asked ones, so the
        // engine must find each keyword wherever it stands.
        if (grammar->keyspace_options != KeyspaceOptions::none) {
            net::fill_keyspace_options(
                request, grammar->keyspace_options == KeyspaceOptions::with_distributed);
        }
        auto& raw = request.list(k_raw_key);
        raw.insert(raw.end(), asked.begin(), asked.end());
        // The command word is left out, as the grammar passed beside the words already stands for
        // it.
        const std::vector<std::string> words(raw.begin() + 1, raw.end());
        const auto read = reference_engine::read_arguments(*grammar, words);
        ASSERT_TRUE(read.has_value()) << grammar->word << ": " << read.error().text();
        EXPECT_EQ(read->values, values) << grammar->word;
        for (const Argument& argument : grammar->arguments) {
            if (argument.keyword.empty()) continue;
            // A flag that was given reads as yes. The fallback "(missing)" makes an absent keyword
            // a plain mismatch in the message.
            const std::string expected =
                argument.value.empty() ? std::string(k_yes) : sample(argument);
            EXPECT_EQ(read->named_or(argument.keyword, "(missing)"), expected)
                << grammar->word << " " << argument.keyword;
        }
    }
}

}  // namespace
}  // namespace quillmar::protocol
