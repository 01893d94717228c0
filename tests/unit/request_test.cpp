// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/request.hpp"

namespace quillmar::net {
namespace {

using List = std::vector<std::string>;

// Both lists are already present in a fresh request, so these assignments only replace their items
// and the order in the text stays raw, then credentials. Leaving out the second argument gives
// `"credentials": []`.
std::string text_of(const List& raw, const List& credentials = {}) {
    Request request = new_request();
    request.list(k_raw_key) = raw;
    request.list(k_credentials_key) = credentials;
    return request_text(request);
}

TEST(RequestText, FreshAndFilledRequests) {
    // The two keys exist before anything is set: an untouched request already writes both, each
    // with an empty list.
    EXPECT_EQ(request_text(new_request()), R"({"raw": [], "credentials": []})");
    EXPECT_EQ(text_of({"enable-reports"}), R"({"raw": ["enable-reports"], "credentials": []})");
    // An empty item is kept as `""` and not dropped, so the words after `password` keep their
    // positions.
    EXPECT_EQ(text_of({"create-superowner", "username", "alice", "password", ""}),
              R"({"raw": ["create-superowner", "username", "alice", "password", ""], )"
              R"("credentials": []})");
    EXPECT_EQ(text_of({"list-owners"}, {"bob", "pw"}),
              R"({"raw": ["list-owners"], "credentials": ["bob", "pw"]})");
}

// `extra` is added before `raw` is assigned, yet it is written last. Assigning to an existing key
// leaves it where it stands, and a new key goes to the end. `list` creates a key it lacks, while
// `find` answers null for one.
TEST(RequestText, KeysKeepTheirPlace) {
    Request request = new_request();
    request.list("extra") = {"x"};
    request.list(k_raw_key) = {"w"};
    EXPECT_EQ(request_text(request), R"({"raw": ["w"], "credentials": [], "extra": ["x"]})");
    ASSERT_NE(request.find("extra"), nullptr);
    EXPECT_EQ(request.find("missing"), nullptr);
}

TEST(RequestText, EscapesEachCharacterAsAgreed) {
    // `item` holds the bytes put into the request, `written` the characters expected between the
    // quotes.
    struct Case {
        std::string item;
        std::string written;
    };
    const Case cases[] = {
        {"pa\"ss", R"(pa\"ss)"},
        {"back\\slash", R"(back\\slash)"},
        {"esc\x1b", R"(esc\u{1b})"},
        {"\t\r\n", R"(\t\r\n)"},
        {std::string("nul\0", 4), R"(nul\0)"},
        {"\x01\x1f\x7f", R"(\u{1}\u{1f}\u{7f})"},
        {"it's ~ {x}", "it's ~ {x}"},
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"e\xCC\x81", R"(e\u{301})"},                   // combining acute accent (Mn)
        {"\xE2\x83\x9D", R"(\u{20dd})"},                // enclosing circle (Me)
        {"\xE0\xA4\x83", "\xE0\xA4\x83"},               // spacing mark (Mc) is printable
        {"\xC2\x85", R"(\u{85})"},                      // C1 control (Cc)
        {"\xE2\x80\x8B", R"(\u{200b})"},                // zero-width space (Cf)
        {"\xC2\xA0\xE3\x80\x80", R"(\u{a0}\u{3000})"},  // non-breaking and ideographic space (Zs)
        {"\xE2\x80\xA8\xE2\x80\xA9", R"(\u{2028}\u{2029})"},  // Zl, Zp
        {"\xEE\x80\x80", R"(\u{e000})"},                      // private use (Co)
        {"\xCD\xB8", R"(\u{378})"},                           // unassigned (Cn)
        {"a\xFFz", "a\xEF\xBF\xBDz"},  // not UTF-8: replaced, never passed through
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of({c.item}), R"({"raw": [")" + c.written + R"("], "credentials": []})")
            << c.item;
    }
}

TEST(KeyspaceOptions, CompletesTheRawList) {
    struct Case {
        List raw;
        bool with_distributed;
        List completed;
    };
    // Five words come before the options, so the first option stands at index 5.
    const List lead = {"create-keyspace", "a", "b", "c", "d"};
    // Works on a copy of `lead`, so each case starts from the same five words.
    const auto with = [&](const List& tail) {
        List list = lead;
        list.insert(list.end(), tail.begin(), tail.end());
        return list;
    };
    // Traced for `distributed` alone: it stands at index 5, the missing `persistent`, `n` is
    // appended at 6 and 7, and the `y` for `distributed` goes in at index 8, where it would belong
    // had `persistent` come first. That is why `n` and `y` end up side by side.
    const Case cases[] = {
        {with({"persistent", "distributed", "cache", "10", "compression"}), true,
         with({"persistent", "y", "distributed", "y", "cache", "10", "compression", "y"})},
        {lead, true,
         with({"persistent", "n", "distributed", "n", "cache", "0", "compression", "n"})},
        {with({"persistent"}), false, with({"persistent", "y", "cache", "0", "compression", "n"})},
        {with({"distributed"}), true,
         with({"distributed", "persistent", "n", "y", "cache", "0", "compression", "n"})},
        // Other orders follow the same steps, values no longer beside their words.
        {with({"compression", "cache", "5", "persistent"}), false,
         with({"compression", "y", "cache", "5", "persistent", "y"})},
        // Fixed positions beyond the list: the "y" goes to the end.
        {{"create-keyspace", "persistent"},
         true,
         {"create-keyspace", "persistent", "y", "distributed", "n", "cache", "0", "compression",
          "n"}},
        {{"create-keyspace", "distributed"},
         true,
         {"create-keyspace", "distributed", "persistent", "n", "y", "cache", "0", "compression",
          "n"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Request request = new_request();
        request.list(k_raw_key) = cases[i].raw;
        fill_keyspace_options(request, cases[i].with_distributed);
        EXPECT_EQ(*request.find(k_raw_key), cases[i].completed) << "case " << i;
        // Completing the options must leave the other list of the request untouched.
        EXPECT_TRUE(request.find(k_credentials_key)->empty());
    }
}

}  // namespace
}  // namespace quillmar::net
