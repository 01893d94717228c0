// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/credentials_file.hpp"

namespace quillmar::console {
namespace {

struct Lookup {
    std::string host;
    std::string port;
    std::string username;
    std::optional<std::string> password;  // what is found
};

void expect_lookups(std::string_view file, const std::vector<Lookup>& lookups) {
    const auto entries = parse_credentials_file(file);
    for (const Lookup& l : lookups) {
        const std::vector<std::string> hosts{l.host};
        EXPECT_EQ(find_password(entries, hosts, l.port, l.username), l.password)
            << l.host << ":" << l.port << ":" << l.username;
    }
}

TEST(CredentialsFile, WildcardsAndTheFirstMatchingEntry) {
    expect_lookups(
        "db.example:7000:root:exact\n"
        "*:7000:root:any-host\n"
        "127.0.0.1:*:*:any-port-and-user\n"
        "*:*:alice:last\n",
        {
            {"db.example", "7000", "root", "exact"},
            {"other", "7000", "root", "any-host"},
            {"127.0.0.1", "7000", "root", "any-host"},  // first match wins
            {"127.0.0.1", "1", "bob", "any-port-and-user"},
            {"db.example", "7001", "alice", "last"},
            {"db.example", "7001", "bob", std::nullopt},
            {"db.example", "700", "root", std::nullopt},  // whole fields only
        });
}

TEST(CredentialsFile, EscapesAndLiteralStars) {
    expect_lookups(
        "h:1:a\\:b:pass\\:word\\\\\n"  // user a:b, password ending in a backslash
        "h:1:\\*:star-user\n"          // the user named "*", not any user
        "h:1:*x:not-a-wildcard\n"
        "h:2:u:*\n",  // a password of one star
        {
            {"h", "1", "a:b", "pass:word\\"},
            {"h", "1", "*", "star-user"},
            {"h", "1", "someone", std::nullopt},
            {"h", "1", "*x", "not-a-wildcard"},
            {"h", "2", "u", "*"},
        });
}

// The line a script is told to add reads back as an entry for exactly those
// values, and for no other.
TEST(CredentialsFile, ALineStartMatchesItsValuesAlone) {
    const Lookup cases[] = {
        {"127.0.0.1", "21210", "root", "pw"},
        {"::1", "21210", "ro:ot\\", "pw"},
        {"*", "*", "*", "pw"},
        {"#host", "1", "", "pw"},
    };
    for (const Lookup& c : cases) {
        const std::string line = credentials_line_start(c.host, c.port, c.username) + ":pw\n";
        expect_lookups(line, {c,
                              {c.host, c.port, c.username + "x", std::nullopt},
                              {c.host + "x", c.port, c.username, std::nullopt}});
    }
}

TEST(CredentialsFile, MalformedLinesAreSkippedAndLineEndsMayBeCrLf) {
    const std::string file =
        "\r\n"
        "# h:1:u:comment\n"
        "h:1:u\n"             // three fields
        "h:1:u:pass:extra\n"  // five: an unescaped colon in a password
        "h:1:u:trailing\\\n"  // a lone backslash at the end
        "h:1:u:from-crlf\r\n"
        "h:1:v:last-without-line-end";
    const auto entries = parse_credentials_file(file);
    ASSERT_EQ(entries.size(), 2u);
    expect_lookups(file, {
                             {"h", "1", "u", "from-crlf"},
                             {"h", "1", "v", "last-without-line-end"},
                         });
    EXPECT_TRUE(parse_credentials_file("").empty());
}

TEST(CredentialsFile, AnyOfSeveralHostNamesMatches) {
    const auto entries = parse_credentials_file("localhost:7000:root:pw\n");
    const std::vector<std::string> hosts{"0.0.0.0", "127.0.0.1", "localhost"};
    EXPECT_EQ(find_password(entries, hosts, "7000", "root"), "pw");
    const std::vector<std::string> other{"0.0.0.0", "127.0.0.1"};
    EXPECT_EQ(find_password(entries, other, "7000", "root"), std::nullopt);
}

}  // namespace
}  // namespace quillmar::console
