// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "net/double_text.hpp"
#include "net/pretty_json.hpp"
#include "net/print_response.hpp"
#include "net/response.hpp"
#include "term/output.hpp"

namespace quillmar::net {
namespace {

// What print_response writes on standard error for one answer line.
std::string printed(const std::string& line, bool colour_on = false) {
    std::ostringstream out, err;
    term::Output output(out, err, colour_on);
    // Takes the whole path of an answer, from the received line through its interpretation to the
    // printed text.
    print_response(interpret_answer(line), output);
    // Checked on each call, so every test that uses this helper also proves that nothing reaches
    // standard output.
    EXPECT_EQ(out.str(), "");
    return err.str();
}

// The innermost array is empty: 3 levels give `[[[]]]`, and the text is always twice as long as
// the level count.
std::string nested_arrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// An answer that cannot be read prints like a refusal, with this fixed text in place of the
// engine's error.
const std::string k_unreadable = "Status: false\nFailed to parse JSON\n";

TEST(Response, ReadableAnswersPrintAsAgreed) {
    struct Case {
        std::string line;
        std::string printed;
    };
    // The status decides which member is shown: `error` is ignored when it is true, `payload` when
    // it is false. A null counts as absent. Unknown members are skipped and may repeat, and a
    // repeated key inside the payload keeps its last value. 18446744073709551615 still fits an
    // unsigned 64-bit integer; one more does not, so it is printed as a double. The array form
    // holds status, payload and error in that order.
    const Case cases[] = {
        {R"({"status":true})", "Status: true\n"},
        {R"({"status":true,"payload":null,"error":"hidden"})", "Status: true\n"},
        {R"({"status":true,"payload":{"b":1,"a":[true,null]}})",
         "Status: true\n{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}\n"},
        {R"({"status":true,"payload":{"x":{},"y":[]}})",
         "Status: true\n{\n  \"x\": {},\n  \"y\": []\n}\n"},
        {R"({"status":true,"payload":"one\ntwo\tthree"})", "Status: true\n\"one\ntwo\\tthree\"\n"},
        // A literal backslash and n in the data is turned into a line feed as well.
        {R"({"status":true,"payload":"a\\nb"})", "Status: true\n\"a\\\nb\"\n"},
        {R"({"status":true,"payload":"caf)"
         "\xC3\xA9"
         R"("})",
         "Status: true\n\"caf\xC3\xA9\"\n"},
        {R"({"status":true,"payload":{"k":1,"k":{"later":2}}})",
         "Status: true\n{\n  \"k\": {\n    \"later\": 2\n  }\n}\n"},
        {R"({"status":true,"payload":[18446744073709551615,-9223372036854775808,)"
         R"(18446744073709551616,1.5,1e2,-0.0]})",
         "Status: true\n[\n  18446744073709551615,\n  -9223372036854775808,\n"
         "  1.8446744073709552e+19,\n  1.5,\n  100.0,\n  -0.0\n]\n"},
        {R"({"status":false})", "Status: false\n"},
        {R"({"status":false,"payload":{"shown":false},"error":"Keyspace exists"})",
         "Status: false\nKeyspace exists\n"},
        {R"({"status":false,"error":null})", "Status: false\n"},
        {R"({"other":[{"deep":1}],"status":true,"other":2})", "Status: true\n"},
        {" \t{\"status\":true} \t\r\n", "Status: true\n"},
        {R"([true,{"k":1},null])", "Status: true\n{\n  \"k\": 1\n}\n"},
        {R"([false,1,"refused"])", "Status: false\nrefused\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printed(c.line), c.printed) << c.line;
}

TEST(Response, LongPayloadsPrintWhole) {
    // Escaped line feeds around the points where the text is passed on in
    // pieces (every 65,536 bytes).
    std::string text(200'000, 'x');
    // The printed text starts with a quote, which shifts each offset by one. The escape at 65,534
    // therefore has its backslash at index 65,535 and its `n` at 65,536, on either side of the
    // first boundary; the one at 131,070 straddles the second in the same way. Offsets 0 and
    // 199,998 cover both ends of the text.
    for (const std::size_t at :
         std::initializer_list<std::size_t>{0, 65'530, 65'532, 65'534, 65'536, 131'070, 199'998})
        text.replace(at, 2, "\\n");
    std::string shown;
    // Builds the expected text independently of the printer: each two-character escape becomes one
    // line feed, and the extra step skips its `n`. At the last character `compare` sees only one
    // character, which cannot match.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool escape = text.compare(i, 2, "\\n") == 0;
        shown.push_back(escape ? '\n' : text[i]);
        if (escape) ++i;
    }
    EXPECT_EQ(printed(R"({"status":true,"payload":")" + text + "\"}"),
              "Status: true\n\"" + shown + "\"\n");
}

TEST(Response, UnreadableAnswersPrintTheMadeUpOne) {
    const std::string lines[] = {
        R"({"status":true} trailing)",
        R"({"status":true}{"status":true})",
        "{",
        " ",
        R"({})",
        R"({"payload":1})",
        R"({"status":"true"})",
        R"({"status":1})",
        R"({"status":true,"status":true})",
        R"({"status":true,"payload":1,"payload":2})",
        R"({"status":false,"error":"a","error":"b"})",
        R"({"status":false,"error":5})",
        R"({"status":false,"error":["x"]})",
        R"({"status":[true]})",
        R"({"status":true,"payload":1e400})",
        R"({"status":true,"payload":"\ud800"})",
        R"({"status":true,/*c*/"payload":1})",
        R"([true,null])",
        R"([true,null,null,null])",
        R"([true,null,5])",
        "true",
        "\"status\"",
    };
    for (const std::string& line : lines)
        EXPECT_EQ(printed(line), k_unreadable) << line;
}

TEST(Response, NestingIsLimitedWithoutRecursion) {
    // Levels counted with the answer's own object.
    const auto with_payload_levels = [](std::size_t total) {
        // The object around the payload is one level itself, so the arrays supply only `total -
        // 1`.
        return R"({"status":true,"payload":)" + nested_arrays(total - 1) + "}";
    };
    const auto is_readable = [](const std::string& line) {
        return decode_response(line).has_value();
    };
    const std::string deepest = with_payload_levels(k_max_answer_depth);
    const auto readable = decode_response(deepest);
    ASSERT_TRUE(readable.has_value());
    // An answer exactly at the limit is not just accepted: its payload comes back complete.
    EXPECT_EQ(readable->payload, nested_arrays(k_max_answer_depth - 1));
    EXPECT_FALSE(is_readable(with_payload_levels(k_max_answer_depth + 1)));
    // The limit holds for members that are otherwise skipped, too. The object plus
    // `k_max_answer_depth` arrays is one level too many.
    EXPECT_FALSE(
        is_readable(R"({"status":true,"ignored":)" + nested_arrays(k_max_answer_depth) + "}"));
    // A reader that called itself for each level would risk exhausting the stack here; this input
    // must end in a plain refusal.
    EXPECT_FALSE(is_readable(R"({"status":true,"payload":)" + nested_arrays(1'000'000) + "}"));
    // Brackets that are never closed must be refused as well, without the depth of the input doing
    // harm first.
    EXPECT_FALSE(is_readable(std::string(1'000'000, '[')));
}

// The payload's own text, wherever the member stands and however its name
// is written.
TEST(Response, PayloadIsTheValuesText) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"status":true,"payload": [1, {"a":"}"}] ,"error":null})", R"([1, {"a":"}"}])"},
        {R"({"x":{"payload":0},"p\u0061yload":"v\"","status":true})", R"("v\"")"},
        {R"({"status":true,"payload":-1.5e3})", "-1.5e3"},
        {R"([true, {"k":[]} , "e"])", R"({"k":[]})"},
        {R"({"status":true,"payload":null})", std::nullopt},
        {R"([true,null,null])", std::nullopt},
    };
    for (const auto& [line, payload] : cases) {
        const auto response = decode_response(line);
        EXPECT_TRUE(response.has_value()) << line;
        // Skips only this case, so a failed decode is reported without an empty optional being
        // read and the remaining cases still run.
        if (!response) continue;
        EXPECT_EQ(response->payload, payload) << line;
    }
}

// Written straight from the text, the pretty form is byte for byte what the
// JSON library makes of the value it reads.
TEST(Response, PrettyFormMatchesTheLibrary) {
    // 3,000 rows of some 60 bytes or more make the output far larger than one 64 KiB piece. The
    // members are deliberately unsorted, `z` before `a` and, one level down, `b` before `a`, so
    // sorting is needed at both levels.
    std::string many_rows = "[";
    for (int row = 0; row < 3000; ++row) {
        if (row > 0) many_rows += ",";
        many_rows += R"({"z":)" + std::to_string(row) + R"(,"a":"x\ny","m":[)" +
                     std::to_string(row / 7.0) + R"(,{}],"k":{"b":null,"a":true}})";
    }
    many_rows += "]";
    const std::string payloads[] = {
        R"({"b":1,"\u0062":2,"a":3,"\u00e9":4,"z":5,"":6,"a\u0000":7})",
        R"({"\ud83d\ude00":"\ud83d\ude00","\/":"\/\b\f\n\r\t\"\\\u0001\u001f\u007f\u0020"})",
        R"([0,-0,1,-1,18446744073709551615,18446744073709551616,-9223372036854775808,)"
        R"(-9223372036854775809,0.1,-0.0,1E+2,1e-400,-1e-400,5e-324,1.7976931348623157e308,)"
        R"(123456789012345678901234567890,1.5e-7,2.5e15,1e16,100000000000000000000.0])",
        " \t\r\n{ \"a\" : [ ] , \"b\" : { } , \"c\" : [ 1 , [ 2 ] ] } ",
        R"("caf)"
        "\xC3\xA9"
        R"( \u00e9 tab\there")",
        R"({"k":1,"k":{"later":2},"j":[{"k":1,"k":2}]})",
        "true",
        "  42",
        " \n\t [\"" + std::string(300, 'z') + "\"  ,\n        -12.5e1,\t\t\t\t\t\t\t\t7   ]",
        nested_arrays(126),
        many_rows,
    };
    for (const std::string& payload : payloads) {
        std::string written;
        write_pretty_json(payload, [&](std::string_view piece) {
            // No single piece may exceed 64 KiB, however long the payload is. The pieces are
            // joined here, so only their order and content matter for the comparison below.
            EXPECT_LE(piece.size(), 64u * 1024);
            written += piece;
        });
        // `dump(2)` indents by two spaces, and the library's default object type sorts its keys.
        // The payload is cut to 200 characters only to keep a failure message short.
        EXPECT_EQ(written, nlohmann::json::parse(payload).dump(2)) << payload.substr(0, 200);
    }
}

// Doubles keep the JSON library's layout. Their digits are the shortest
// that read back (std::to_chars); the library's own digits are the same but
// for rare values where it gives a longer or differently rounded form that
// reads back all the same.
TEST(Response, DoublesAreWrittenAsTheLibraryLaysThemOut) {
    // The values sit around the points where the layout changes: 0.0001 is written plainly but
    // 0.00001 as `1e-05`, and 123456789012345 plainly but 1e15 as `1e+15`. Whole numbers keep a
    // `.0`, and exponents have a sign and at least two digits.
    const struct {
        double value;
        std::string_view text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {-12.5, "-12.5"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e15, "1e+15"},
        {123456789012345.0, "123456789012345.0"},
        {2.5e15, "2.5e+15"},
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-07"},
        {18446744073709551616.0, "1.8446744073709552e+19"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-2.5e-300, "-2.5e-300"},
    };
    std::array<char, k_double_text_size> buffer{};
    for (const auto& c : cases) {
        EXPECT_EQ(double_text(c.value, buffer), c.text) << c.text;
        // Checks the table itself against the library, so an expected text cannot drift away from
        // the layout it stands for.
        EXPECT_EQ(nlohmann::json(c.value).dump(), c.text);
    }

    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 bits(7);
    int differ = 0;
    for (int i = 0; i < 200'000; ++i) {
        // Random bit patterns reach all magnitudes, from subnormal to huge, which random numbers
        // drawn evenly from a range would hardly do.
        const auto value = std::bit_cast<double>(bits());
        // Patterns with all exponent bits set are infinities or NaN, about 1 in 2,048. JSON has no
        // number for them.
        if (!std::isfinite(value)) continue;
        const std::string_view ours = double_text(value, buffer);
        const std::string library = nlohmann::json(value).dump();
        if (ours == library) continue;
        ++differ;
        // Where the two texts differ, ours may not be longer, and both must read back to exactly
        // the same double.
        EXPECT_LE(ours.size(), library.size()) << library;
        EXPECT_EQ(std::stod(std::string(ours)), value) << ours;
        EXPECT_EQ(std::stod(library), value) << library;
    }
    // 1,000 of 200,000 is half a percent; more would mean a general difference and not a few odd
    // values.
    EXPECT_LT(differ, 1000) << "rare, not the rule";
}

// An empty line means that no answer came, which is told apart from an answer that came but cannot
// be read.
TEST(Response, MadeUpAnswers) {
    EXPECT_EQ(printed(""), "Status: false\nNo response received\n");
    EXPECT_EQ(printed("not json"), k_unreadable);
}

// With colour on, the status word is bold green or bold red, the payload bold and the error bold
// red. The label `Status: ` stays plain, and each style is reset before the line feed, so it
// cannot run on into the next line.
TEST(Response, StylesMarkOnlyTheirItems) {
    EXPECT_EQ(printed(R"({"status":true,"payload":[1]})", true),
              "Status: \x1b[32m\x1b[1mtrue\x1b[0m\n\x1b[1m[\n  1\n]\x1b[0m\n");
    EXPECT_EQ(printed(R"({"status":false,"error":"no"})", true),
              "Status: \x1b[31m\x1b[1mfalse\x1b[0m\n\x1b[31m\x1b[1mno\x1b[0m\n");
}

}  // namespace
}  // namespace quillmar::net
