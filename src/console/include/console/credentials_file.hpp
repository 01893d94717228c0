// SPDX-License-Identifier: Apache-2.0
#pragma once

// The credentials file that scripts keep their passwords in: one entry a
// line, "host:port:username:password". A field that is "*" alone matches any
// value; "\:" stands for a colon and "\\" for a backslash (a backslash before
// any other character stands for that character, so "\*" is a star). The
// first entry that matches wins.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::console {

struct CredentialsField {
    std::string text;
    bool any = false;  // written as "*" alone
    bool matches(std::string_view value) const { return any || text == value; }
};

struct CredentialsEntry {
    CredentialsField host;
    CredentialsField port;
    CredentialsField username;
    std::string password;
};

// The entries of a credentials file, in order. Line ends are LF or CR LF;
// empty lines, lines starting with "#", and lines that are not exactly four
// fields (an unescaped colon in a password makes five) or end in a lone
// backslash are skipped.
std::vector<CredentialsEntry> parse_credentials_file(std::string_view text);

// The start of a line that matches `host`, `port` and `username` exactly,
// "host:port:username", for the password to follow after a colon: colons
// and backslashes escaped, a field that is "*" alone and a "#" that would
// start a comment too.
std::string credentials_line_start(std::string_view host, std::string_view port,
                                   std::string_view username);

// The password of the first entry whose host matches one of `hosts` and
// whose port and user name match; nothing when none does.
std::optional<std::string> find_password(std::span<const CredentialsEntry> entries,
                                         std::span<const std::string> hosts, std::string_view port,
                                         std::string_view username);

}  // namespace quillmar::console
