// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "configuration_sample.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_fields.hpp"

namespace quillmar::external_utils {
namespace {

// Pins down the JSON form of a configuration record in both directions: the exact bytes to_json
// gives, and what from_json accepts or refuses and with which message. This text is the encoding
// of sample_configuration(), so the two have to be changed together. Most decoding cases are made
// from it by with(), which swaps one piece, so that a failure can be put down to that piece.
// Encoding has a single form, while decoding is more lenient about key order, white space, unknown
// keys and arrays in place of objects.
const std::string k_sample_body =
    R"({"setup":{"host":"0.0.0.0","port":21210},"expiration":1000,"snapshot_rate":0,)"
    R"("servers_permits":[560,0,0],"default_index_operations_permits":80,)"
    R"("default_timer_operations_permits":80,"default_bulk_operations_permits":80,)"
    R"("tls_certificate_path":"C:\\Users\\x\\.quillmar/tls.crt",)"
    R"("tls_key_path":"/home/x/.quillmar/tls.key","manual":false})";

// The sample body with one piece replaced.
std::string with(std::string_view from, std::string_view to) {
    // Only the first match is replaced, so `from` has to be specific enough: "1000" first occurs
    // in the expiration and "21210" in the port. When nothing matches, the expectation records a
    // failure and the body comes back unchanged, which lets the calling test go on.
    std::string body = k_sample_body;
    const auto at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) body.replace(at, from.size(), to);
    return body;
}

TEST(ConfigurationJson, EncodesCompactlyInDeclarationOrder) {
    EXPECT_EQ(to_json(sample_configuration()), k_sample_body);
    Configuration empty_list = sample_configuration();
    empty_list.servers_permits.clear();
    EXPECT_NE(to_json(empty_list).find(R"("servers_permits":[],)"), std::string::npos);
}

TEST(ConfigurationJson, TextsUseExactlyTheShortAndHexEscapes) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    const Case cases[] = {
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f\xC3\xA9\xE2\x80\xA8", "\"\x7f\xC3\xA9\xE2\x80\xA8\""},  // DEL and beyond ASCII raw
        {"/", R"("/")"},
    };
    for (const Case& c : cases) {
        Configuration record = sample_configuration();
        record.setup.host = c.text;
        record.tls_key_path = c.text;
        const std::string body = to_json(record);
        // The comma belongs to the search: it shows that the host value ends right there and that
        // nothing was added to it.
        EXPECT_NE(body.find(R"("host":)" + c.encoded + ","), std::string::npos) << body;
        const auto decoded = from_json(body);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
        EXPECT_EQ(*decoded, record);
    }
}

TEST(ConfigurationJson, DecodingRules) {
    struct Case {
        std::string name;
        std::string body;
        std::optional<std::string>
            error;  // a piece of the message; none = decodes to sample_configuration()
    };
    const std::string reversed =
        R"({"manual":false,"tls_key_path":"/home/x/.quillmar/tls.key",)"
        R"("tls_certificate_path":"C:\\Users\\x\\.quillmar/tls.crt",)"
        R"("default_bulk_operations_permits":80,"default_timer_operations_permits":80,)"
        R"("default_index_operations_permits":80,"servers_permits":[560,0,0],)"
        R"("snapshot_rate":0,"expiration":1000,"setup":{"port":21210,"host":"0.0.0.0"}})";
    // Without keys the position decides, so the values stand in the order in which to_json writes
    // the fields, with setup as a nested array of two.
    const std::string array_form =
        R"([["0.0.0.0",21210],1000,0,[560,0,0],80,80,80,)"
        R"("C:\\Users\\x\\.quillmar/tls.crt","/home/x/.quillmar/tls.key",false])";
    // Numbers are judged by how they are written as well as by value: 1e3 equals 1000 and 21210.0
    // equals 21210, yet both are refused for an integer field, as is -0. The range limits are
    // tried one step outside: 65536 for the 16-bit port and 18446744073709551616, which is 2^64,
    // for the expiration. A known key may not be repeated even with the same value, while an
    // unknown key is skipped together with its whole nested value. An array has to have the exact
    // length: 3 and 11 elements both fail where 10 are expected.
    const Case cases[] = {
        {"canonical", k_sample_body, {}},
        {"reversed keys", reversed, {}},
        {"array form", array_form, {}},
        {"setup as array", with(R"({"host":"0.0.0.0","port":21210})", R"(["0.0.0.0",21210])"), {}},
        {"white space around", " \t\r\n" + k_sample_body + " \n\r\t", {}},
        {"extra keys skipped",
         with(R"("manual":false)",
              R"("manual":false,"comment":{"a":[1,{"b":null}],"c":"d"},"x":7)"),
         {}},
        {"extra key inside setup", with(R"("port":21210)", R"("port":21210,"tls":[[]])"), {}},
        {"escaped host", with(R"("0.0.0.0")", R"("0.0\u002e0.0")"), {}},
        {"missing manual", with(R"(,"manual":false)", ""), "manual"},
        {"missing port", with(R"(,"port":21210)", ""), "port"},
        {"repeated key", with(R"("expiration":1000,)", R"("expiration":1000,"expiration":1000,)"),
         "duplicate field `expiration`"},
        {"repeated host", with(R"("port":21210)", R"("port":21210,"host":"h")"),
         "duplicate field `host`"},
        {"manual as number", with(R"("manual":false)", R"("manual":1)"), "manual"},
        {"manual as text", with(R"("manual":false)", R"("manual":"false")"), "manual"},
        {"port 65536", with("21210", "65536"), "port"},
        {"port -1", with("21210", "-1"), "port"},
        {"port with fraction", with("21210", "21210.0"), "port"},
        {"expiration with exponent", with("1000", "1e3"), "expiration"},
        {"expiration -0", with("1000", "-0"), "expiration"},
        {"expiration beyond 64 bits", with("1000", "18446744073709551616"), "expiration"},
        {"permit below zero", with("[560,0,0]", "[560,-1,0]"), "servers_permits"},
        {"permits not a list", with("[560,0,0]", "560"), "servers_permits"},
        {"host null", with(R"("0.0.0.0")", "null"), "host"},
        {"short array", R"([["0.0.0.0",21210],1000,0])", "struct Configuration with 10 elements"},
        {"long array", array_form.substr(0, array_form.size() - 1) + ",1]",
         "struct Configuration with 10 elements"},
        {"short setup", with(R"({"host":"0.0.0.0","port":21210})", R"(["0.0.0.0"])"),
         "struct Setup with 2 elements"},
        {"text after the value", k_sample_body + " x", "parse error"},
        {"two values", k_sample_body + k_sample_body, "parse error"},
        {"empty", "", "parse error"},
        {"not a record", "\"config\"", "expected struct Configuration"},
    };
    for (const Case& c : cases) {
        const auto decoded = from_json(c.body);
        if (!c.error) {
            EXPECT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error().message;
            if (!decoded) continue;
            EXPECT_EQ(*decoded, sample_configuration()) << c.name;
            EXPECT_EQ(to_json(*decoded), k_sample_body) << c.name;  // extra keys are gone
        } else {
            // An assertion rather than an expectation, because the next line calls error(), which
            // must not be done on a result that holds a record.
            ASSERT_FALSE(decoded.has_value()) << c.name;
            EXPECT_NE(decoded.error().message.find(*c.error), std::string::npos)
                << c.name << ": " << decoded.error().message;
        }
    }
}

TEST(ConfigurationJson, EachMissingFieldIsNamed) {
    const nlohmann::json sample = nlohmann::json::parse(k_sample_body);
    // Walking the field table means that a field added to it is covered here without a new case.
    // The body is copied afresh on each pass, so exactly one field is missing at a time.
    for (const auto& field : k_configuration_fields) {
        nlohmann::json body = sample;
        body.erase(std::string(field.name));
        // nlohmann::json keeps object keys sorted, so dump() gives them in alphabetical rather
        // than declaration order. That does not matter here, as the decoder accepts keys in any
        // order.
        const auto decoded = from_json(body.dump());
        ASSERT_FALSE(decoded.has_value()) << field.name;
        EXPECT_EQ(decoded.error().message, "missing field `" + std::string(field.name) + "`");
    }
    for (const auto& field : k_setup_fields) {
        nlohmann::json body = sample;
        body["setup"].erase(std::string(field.name));
        const auto decoded = from_json(body.dump());
        ASSERT_FALSE(decoded.has_value()) << field.name;
        EXPECT_EQ(decoded.error().message, "missing field `" + std::string(field.name) + "`");
    }
}

TEST(ConfigurationJson, EdgeValuesDecode) {
    const auto top = from_json(with("21210", "65535"));
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->setup.port, 65535);

    const auto empty = from_json(with("[560,0,0]", "[]"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->servers_permits.empty());

    // The first entry is 2^64 - 1, the largest value that fits, and the four entries show that the
    // list is not tied to the sample's length of three.
    const auto largest = from_json(with("[560,0,0]", "[18446744073709551615,0,1,2]"));
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(largest->servers_permits, (std::vector<std::uint64_t>{UINT64_MAX, 0, 1, 2}));

    const auto controls = from_json(with("/home/x/.quillmar/tls.key", R"(a\u0001\n\u001fb)"));
    ASSERT_TRUE(controls.has_value());
    EXPECT_EQ(controls->tls_key_path,
              "a\x01\n\x1f"
              "b");
}

TEST(ConfigurationJson, DeepNestingInAnUnknownKeyFailsWithoutExhaustingTheStack) {
    // The million brackets are never closed, so the text is invalid however it is read. What
    // counts is that the decoder returns an error: one that called itself for each level could run
    // out of stack while skipping the value of `x`.
    const std::string body = R"({"x":)" + std::string(1'000'000, '[');
    const auto decoded = from_json(body);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_NE(decoded.error().message.find("parse error"), std::string::npos);
}

}  // namespace
}  // namespace quillmar::external_utils
