// SPDX-License-Identifier: Apache-2.0
// Reading the kernel's text tables of TCP sockets and mapped addresses: pure
// text work, compiled and tested on every platform.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/connections.hpp"
#include "text/integer.hpp"

namespace quillmar::platform {

namespace {

// Looks up TCP sockets in the kernel's text tables, going through the text row by row with
// take_row. find_in_socket_table writes the two wanted addresses in the table's own form and
// compares text; listeners_in_socket_table goes the other way and parses each listening row's
// address. Rows with too few fields or unreadable numbers are passed over, and the heading row
// drops out because its words match no address or state. The fields are views into the caller's
// text, so that text must outlive them. This prefix marks an IPv6 address that carries an IPv4 one
// in its last four bytes.
constexpr std::array<std::uint8_t, 12> k_v4_mapped_prefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Fixed width, highest digit first, with leading zeros: port 80 in 4 digits takes shifts 12, 8, 4
// and 0 and gives "0050".
void append_hex(std::string& out, std::uint64_t value, int digits) {
    constexpr std::string_view k_digits = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(k_digits[(value >> shift) & 0xF]);
}

// "ADDRESS:PORT" as the kernel writes it: each group of four address bytes
// as one number in this machine's byte order, then the port.
std::string table_form(const SocketAddress& address) {
    std::string out;
    const std::size_t groups = address.v6 ? 4 : 1;
    for (std::size_t group = 0; group < groups; ++group) {
        std::uint32_t word = 0;
        std::memcpy(&word, address.bytes.data() + group * 4, sizeof word);
        append_hex(out, word, 8);
    }
    out.push_back(':');
    append_hex(out, address.port, 4);
    return out;
}

// Folds ASCII letters only, whatever the locale. Texts of different length are unequal.
bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto upper = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        };
        return upper(x) == upper(y);
    });
}

// A run of blanks counts as one separator, so the padding in a row does not shift the column
// numbers. A blank line gives no fields.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

// Up to sixteen hexadecimal digits, of either case.
std::optional<std::uint64_t> hex_number(std::string_view digits) {
    // Sixteen digits fill 64 bits exactly, so the multiplication below cannot overflow.
    if (digits.empty() || digits.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), so one range test covers both cases.
        const auto lower = static_cast<char>(c | 0x20);
        const int digit = c >= '0' && c <= '9'           ? c - '0'
                          : lower >= 'a' && lower <= 'f' ? lower - 'a' + 10
                                                         : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// The state column: two hexadecimal digits.
std::optional<std::uint8_t> hex_byte(std::string_view digits) {
    if (digits.size() != 2) return std::nullopt;
    const auto value = hex_number(digits);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);  // two digits fit
}

// An address as table_form writes it; nothing for any other text.
std::optional<SocketAddress> from_table_form(std::string_view field) {
    const std::size_t colon = field.find(':');
    // The colon's position tells the family: one group of 8 digits is IPv4, four groups are IPv6.
    // A field without a colon fails this test too.
    if (colon != 8 && colon != 32) return std::nullopt;
    const std::string_view port_digits = field.substr(colon + 1);
    const auto port = port_digits.size() == 4 ? hex_number(port_digits) : std::nullopt;
    if (!port) return std::nullopt;
    // Four digits fit a port.
    SocketAddress out{.bytes = {}, .v6 = colon == 32, .port = static_cast<std::uint16_t>(*port)};
    for (std::size_t group = 0; group * 8 < colon; ++group) {
        const auto word = hex_number(field.substr(group * 8, 8));
        if (!word) return std::nullopt;
        const auto value = static_cast<std::uint32_t>(*word);  // eight digits fit
        std::memcpy(out.bytes.data() + group * 4, &value, sizeof value);
    }
    return out;
}

// The fields of the first line of `table`, which loses that line.
std::vector<std::string_view> take_row(std::string_view& table) {
    const std::size_t end = std::min(table.find('\n'), table.size());
    auto fields = fields_of(table.substr(0, end));
    // The cap covers a last line without a newline. A table that is not empty loses at least one
    // character per call, so the callers' loops end.
    table.remove_prefix(std::min(end + 1, table.size()));
    return fields;
}

// sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
constexpr std::size_t k_local = 1, k_remote = 2, k_state = 3, k_uid = 7, k_inode = 9;
constexpr std::uint8_t k_listen_state = 0x0A;

}  // namespace

SocketAddress SocketAddress::unmapped() const {
    if (!v6 || !std::equal(k_v4_mapped_prefix.begin(), k_v4_mapped_prefix.end(), bytes.begin())) {
        return *this;
    }
    SocketAddress v4{.bytes = {}, .v6 = false, .port = port};
    std::copy_n(bytes.begin() + 12, 4, v4.bytes.begin());
    return v4;
}

std::optional<SocketTableRow> find_in_socket_table(std::string_view table, const SocketAddress& own,
                                                   const SocketAddress& remote) {
    const std::string own_text = table_form(own);
    const std::string remote_text = table_form(remote);
    while (!table.empty()) {
        const auto fields = take_row(table);
        // The count is checked first because the columns up to k_inode are indexed without further
        // checks.
        if (fields.size() <= k_inode || !same_text_ignoring_case(fields[k_local], own_text) ||
            !same_text_ignoring_case(fields[k_remote], remote_text)) {
            continue;
        }
        const auto uid = text::parse_unsigned(fields[k_uid], UINT32_MAX);
        const auto inode = text::parse_unsigned(fields[k_inode], UINT64_MAX);
        const auto state = hex_byte(fields[k_state]);
        // A row with the right addresses but an unreadable number does not end the search; a later
        // row may still match.
        if (uid && inode && state) {
            return SocketTableRow{static_cast<std::uint32_t>(*uid), *inode, *state};
        }
    }
    return std::nullopt;
}

// `inodes` must be sorted in ascending order for the binary search. Results follow the table's
// order, and an address that several listening sockets share is listed once.
std::vector<SocketAddress> listeners_in_socket_table(std::string_view table,
                                                     std::span<const std::uint64_t> inodes) {
    std::vector<SocketAddress> found;
    while (!table.empty()) {
        const auto fields = take_row(table);
        // An unreadable state is an empty optional, which differs from the listen state, so that
        // row is skipped as well.
        if (fields.size() <= k_inode || hex_byte(fields[k_state]) != k_listen_state) continue;
        const auto inode = text::parse_unsigned(fields[k_inode], UINT64_MAX);
        const auto address = from_table_form(fields[k_local]);
        if (inode && address && std::ranges::binary_search(inodes, *inode) &&
            std::ranges::find(found, *address) == found.end()) {
            found.push_back(*address);
        }
    }
    return found;
}

}  // namespace quillmar::platform
