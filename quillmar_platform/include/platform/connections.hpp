// SPDX-License-Identifier: Apache-2.0
#pragma once

// Who is at the other end of a TCP connection made from this machine: the
// user that owns the connecting socket; and where a process listens.
// Implemented by connections_posix.cpp / connections_windows.cpp; socket
// tables are read by socket_table.cpp on every platform.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/process.hpp"

namespace quillmar::platform {

// One end of a TCP connection.
struct SocketAddress {
    std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 in the first four
    bool v6 = false;
    std::uint16_t port = 0;

    // The IPv4 address an IPv4-mapped IPv6 address stands for; any other
    // address unchanged.
    SocketAddress unmapped() const;

    bool operator==(const SocketAddress&) const = default;
};

enum class ConnectionOwner {
    this_user,   // the user this process runs as
    superuser,   // root on POSIX, the system account on Windows
    other_user,  // any other user
    unknown,     // no socket of this machine is that end, or its owner cannot be told
};

// The owner of the socket that will read what this process sends over a
// connection it made from `local` to `remote` on this machine, and the
// account to name: POSIX "uid 65534", Windows the account's name (its SID
// when it has none); empty when the owner cannot be told. The same lookup as
// `user_of_connection`, asked for the other end's pair of addresses. A
// connection the other side has not taken from its queue yet is its
// listener's (on Windows, whose table may name no process for it yet, it is
// waited for briefly, as on POSIX one whose handshake is still finishing).
struct SocketOwner {
    ConnectionOwner kind = ConnectionOwner::unknown;
    std::string account;
};
SocketOwner owner_of_accepting_socket(const SocketAddress& remote, const SocketAddress& local);

// The owner of the socket on this machine whose own end is `peer` and whose
// other end is `local` (for a connection this process accepted, the user that
// connected), and who that user is: the user id in decimal on POSIX, the
// security identifier's text (S-1-5-...) on Windows; empty when the owner is
// unknown. Linux asks the kernel's socket diagnostics for that one socket
// (falling back to /proc/net/tcp and /proc/net/tcp6); Windows reads the
// owning process from the TCP table and compares its token's user.
struct ConnectionUser {
    ConnectionOwner owner = ConnectionOwner::unknown;
    std::string user;
};
ConnectionUser user_of_connection(const SocketAddress& peer, const SocketAddress& local);

// The user id, inode and TCP state of the row of a /proc/net/tcp or /proc/net/tcp6
// table whose local end is `own` and remote end `remote`, addresses written
// as this machine's kernel writes them; nothing when no row matches.
struct SocketTableRow {
    std::uint32_t uid = 0;
    std::uint64_t inode = 0;  // 0: no process holds the socket (closed, or not yet accepted)
    std::uint8_t state = 0;   // the kernel's TCP state number
};
std::optional<SocketTableRow> find_in_socket_table(std::string_view table, const SocketAddress& own,
                                                   const SocketAddress& remote);

// The addresses and ports process `pid` listens on for TCP, each once, IPv4
// sockets first. Linux matches the socket descriptors of /proc/PID/fd with
// the listening rows of the process's own socket tables (/proc/PID/net/tcp,
// tcp6); Windows reads the rows the process owns in the listener tables of
// GetExtendedTcpTable. Fails with the system's error when the descriptors or
// a table cannot be read (on Linux, another user's process cannot be asked).
[[nodiscard]] std::expected<std::vector<SocketAddress>, std::error_code> listening_addresses(
    ProcessId pid);

// The local ends of the listening rows (state 0A) of a /proc/net/tcp or
// /proc/net/tcp6 table whose inode is one of `inodes` (in ascending order),
// each address once, in the table's order, read as this machine's kernel
// writes them. Rows that cannot be read are passed over.
std::vector<SocketAddress> listeners_in_socket_table(std::string_view table,
                                                     std::span<const std::uint64_t> inodes);

}  // namespace quillmar::platform
