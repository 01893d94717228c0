// SPDX-License-Identifier: Apache-2.0
// Who is at the other end of a loopback connection: the kernel's answer for
// a live connection of this test, and the text tables read without it; and
// where a process listens.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/connections.hpp"

namespace quillmar::platform {
namespace {

// Checks who owns an end of a loopback connection and where a process listens, in two ways:
// against live sockets that LoopbackPair opens in this process, and against table texts in the
// layout of /proc/net/tcp. The live tests expect the effective user of the test itself. The text
// tests pin parsing rules, such as byte order, repeated addresses and malformed rows. The order of
// arguments matters: the end being asked about comes first and its opposite end second.
SocketAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                 std::uint16_t port) {
    return {.bytes = {a, b, c, d}, .v6 = false, .port = port};
}

// Builds the IPv4-mapped IPv6 form ::ffff:a.b.c.d: ten zero bytes, two of 0xFF, then the four IPv4
// bytes. A dual-stack socket sees an IPv4 peer in this form, so lookups have to accept it.
SocketAddress mapped(const SocketAddress& address) {
    SocketAddress out{.bytes = {}, .v6 = true, .port = address.port};
    out.bytes[10] = out.bytes[11] = 0xFF;
    std::copy_n(address.bytes.begin(), 4, out.bytes.begin() + 12);
    return out;
}

SocketAddress address_of(const sockaddr_in& socket) {
    SocketAddress out{.bytes = {}, .v6 = false, .port = ntohs(socket.sin_port)};
    // The address is already in network order, first octet first, so it is copied as it stands;
    // only the port needs ntohs.
    std::memcpy(out.bytes.data(), &socket.sin_addr, 4);
    return out;
}

// A connection from this process to itself on loopback; left in the
// listener's queue when not `accepted`.
class LoopbackPair {
public:
    // Runs in one thread without blocking: the kernel completes the handshake for a listening
    // socket by itself, so connect returns before accept is called, and even if it never is.
    explicit LoopbackPair(bool accepted = true) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the room available and writes back the length used, so it must
        // hold the full size beforehand.
        socklen_t size = sizeof address;
        // The port is still 0 here, which lets the kernel pick a free one, so tests do not collide
        // on a fixed port.
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(m_listener, 1), 0);
        // Overwrites the address with the port the kernel chose; connect below needs it.
        EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
        EXPECT_EQ(::connect(m_client, reinterpret_cast<sockaddr*>(&address), size), 0);
        sockaddr_in end{};
        ::getsockname(m_client, reinterpret_cast<sockaddr*>(&end), &size);
        // As the accepting side sees them, accepted or not.
        peer = address_of(end);
        local = address_of(address);
        if (accepted) m_server = ::accept(m_listener, nullptr, nullptr);
    }
    ~LoopbackPair() {
        // For a queued pair m_server is still -1, and close on it merely fails with EBADF.
        for (const int fd : {m_server, m_client, m_listener})
            ::close(fd);
    }

    SocketAddress peer, local;  // as the accepting side sees them

private:
    // The initialisers run before the constructor's body, so both sockets exist by the time it
    // binds and connects them.
    int m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int m_client = ::socket(AF_INET, SOCK_STREAM, 0);
    int m_server = -1;
};

TEST(ConnectionOwner, TheConnectingSocketOfThisUserIsFound) {
    const LoopbackPair pair;
    // Asks about the client's end, so the peer comes first; the accepting-side test below passes
    // the ends the other way round.
    const ConnectionUser connected = user_of_connection(pair.peer, pair.local);
    EXPECT_EQ(connected.owner, ConnectionOwner::this_user);
    // The user is the bare number here, while owner_of_accepting_socket puts "uid " before it.
    EXPECT_EQ(connected.user, std::to_string(::geteuid()));
    EXPECT_EQ(user_of_connection(mapped(pair.peer), mapped(pair.local)).owner,
              ConnectionOwner::this_user);
    SocketAddress nobody_there = pair.peer;
    // Flipping the top bit always gives a different port within 16 bits, for example 50000 becomes
    // 17232. The cast is there because ^ promotes to int.
    nobody_there.port = static_cast<std::uint16_t>(pair.peer.port ^ 0x8000);
    EXPECT_EQ(user_of_connection(nobody_there, pair.local).owner, ConnectionOwner::unknown);

    // The table the kernel writes holds the same socket.
    std::ifstream file("/proc/net/tcp");
    // Read through to the end of the stream, since files under /proc report a size of 0 and cannot
    // be sized beforehand.
    const std::string table(std::istreambuf_iterator<char>(file), {});
    const auto row = find_in_socket_table(table, pair.peer, pair.local);
    ASSERT_TRUE(row.has_value()) << table;
    EXPECT_EQ(row->uid, ::geteuid());
    // A live socket held by a process has an inode; 0 would mean that no process could be matched
    // to it.
    EXPECT_NE(row->inode, 0u);
}

TEST(ConnectionOwner, TheAcceptingSocketOfThisUserIsFoundBeforeAndAfterItIsAccepted) {
    const std::string me = "uid " + std::to_string(::geteuid());
    const LoopbackPair pair;  // accepted: `peer` is the client's end, `local` the server's
    const SocketOwner accepted = owner_of_accepting_socket(pair.local, pair.peer);
    EXPECT_EQ(accepted.kind, ConnectionOwner::this_user);
    EXPECT_EQ(accepted.account, me);
    EXPECT_EQ(owner_of_accepting_socket(mapped(pair.local), mapped(pair.peer)).kind,
              ConnectionOwner::this_user);

    // Still in the listener's queue, the socket has no inode but its user.
    const LoopbackPair queued(false);
    // The user must therefore come from the row's uid, as no process holds a descriptor for this
    // socket yet.
    const SocketOwner waiting = owner_of_accepting_socket(queued.local, queued.peer);
    EXPECT_EQ(waiting.kind, ConnectionOwner::this_user);
    EXPECT_EQ(waiting.account, me);

    // A port where nothing listens has no socket to own it.
    SocketAddress nobody_there = queued.local;
    nobody_there.port = static_cast<std::uint16_t>(nobody_there.port ^ 0x8000);
    const SocketOwner unknown = owner_of_accepting_socket(nobody_there, queued.peer);
    EXPECT_EQ(unknown.kind, ConnectionOwner::unknown);
    EXPECT_EQ(unknown.account, "");
}

TEST(ConnectionOwner, SocketTablesAreReadByBothEnds) {
    if constexpr (std::endian::native != std::endian::little) {
        GTEST_SKIP() << "the sample tables are written as a little-endian kernel writes them";
    }
    // The rows are a listener (state 0A), an established connection (01) and one in time-wait
    // (06). 5AA2 is port 23202, C350 is 50000 and C351 is 50001.
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:5AA2 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
        "0 41 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:C350 0100007F:5AA2 01 00000000:00000000 00:00000000 00000000  1000        "
        "0 4242 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:C351 0100007F:5AA2 06 00000000:00000000 03:00000F8A 00000000     0        "
        "0 0 3 0000000000000000\n";
    const SocketAddress server = v4(127, 0, 0, 1, 23202);
    const auto row = find_in_socket_table(tcp, v4(127, 0, 0, 1, 50000), server);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->uid, 1000u);
    EXPECT_EQ(row->inode, 4242u);
    EXPECT_EQ(row->state, 0x01);
    EXPECT_EQ(find_in_socket_table(tcp, v4(127, 0, 0, 1, 50001), server)->state, 0x06)
        << "time-wait, whose user 0 means nothing";
    EXPECT_EQ(find_in_socket_table(tcp, v4(127, 0, 0, 1, 50001), server)->inode, 0u)
        << "a closed socket has no owner";
    EXPECT_FALSE(find_in_socket_table(tcp, server, v4(127, 0, 0, 1, 50000)).has_value())
        << "the ends are not swapped";
    // The ports match row 1 and only the last address byte differs, so the whole address has to be
    // compared.
    EXPECT_FALSE(find_in_socket_table(tcp, v4(127, 0, 0, 2, 50000), server).has_value());

    // An IPv6 address is printed as four such words, each reversed on its own: the bytes 00 00 FF
    // FF of a mapped address become FFFF0000, followed by 0100007F.
    const std::string tcp6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0000000000000000FFFF00000100007F:C350 0000000000000000FFFF00000100007F:5AA2 01 "
        "00000000:00000000 00:00000000 00000000    65534        0 77 1 0000000000000000 20 4 0 "
        "10 -1\n";
    const auto v6_row = find_in_socket_table(tcp6, mapped(v4(127, 0, 0, 1, 50000)), mapped(server));
    ASSERT_TRUE(v6_row.has_value());
    EXPECT_EQ(v6_row->uid, 65534u);
    // Compares the whole array, so unmapped must also leave the bytes after the first four at
    // zero, as v4 does.
    EXPECT_EQ(mapped(server).unmapped().bytes, server.bytes);
    EXPECT_FALSE(mapped(server).unmapped().v6);
}

// One row of a socket table as the kernel writes it: its local end, state
// and inode (the other columns do not matter here).
std::string table_row(std::string_view local, std::string_view state, std::uint64_t inode) {
    // The remote end keeps its short IPv4 form even beside an IPv6 local end, so the IPv6 cases
    // are found only by a reader that does not insist on 32 digits there.
    return "   0: " + std::string(local) + " 00000000:0000 " + std::string(state) +
           " 00000000:00000000 00:00000000 00000000  1000        0 " + std::to_string(inode) +
           " 1 0000000000000000 100 0 0 10 0\n";
}

TEST(ListeningAddresses, AreTheListeningRowsOfTheProcesssSockets) {
    if constexpr (std::endian::native != std::endian::little) {
        GTEST_SKIP() << "the sample tables are written as a little-endian kernel writes them";
    }
    const std::string heading =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n";
    // This is ::1: its last word holds the bytes 00 00 00 01 and so prints as 01000000.
    const std::string v6_loopback = "00000000000000000000000001000000";
    SocketAddress loopback6{.bytes = {}, .v6 = true, .port = 0x5AA2};
    loopback6.bytes[15] = 1;
    const SocketAddress any6{.bytes = {}, .v6 = true, .port = 0x5AA3};
    // Some tables start with a heading and some with a row that must be found, so a reader may not
    // simply drop the first line. State 0a counts as 0A.
    struct Case {
        const char* name;
        std::string table;
        std::vector<SocketAddress> found;
    };
    // The process holds sockets 41 and 42 (and 43).
    const Case cases[] = {
        {"a listener of the process",
         heading + table_row("0100007F:5AA2", "0A", 41),
         {v4(127, 0, 0, 1, 0x5AA2)}},
        {"another process's listener", heading + table_row("0100007F:5AA2", "0A", 40), {}},
        {"a connection of the process is not a listener", table_row("0100007F:C350", "01", 41), {}},
        {"every interface, and two sockets sharing one address named once",
         table_row("00000000:5AA2", "0A", 41) + table_row("0100000A:5AA3", "0A", 42) +
             table_row("0100000A:5AA3", "0a", 43),
         {v4(0, 0, 0, 0, 0x5AA2), v4(10, 0, 0, 1, 0x5AA3)}},
        {"IPv6 in the table's order, mapped addresses as written",
         heading + table_row(v6_loopback + ":5AA2", "0A", 42) +
             table_row(std::string(32, '0') + ":5AA3", "0A", 41) +
             table_row("0000000000000000FFFF00000100007F:5AA4", "0A", 43),
         {loopback6, any6, mapped(v4(127, 0, 0, 1, 0x5AA4))}},
        {"rows that cannot be read",
         table_row("0100007F:5AA", "0A", 41) + table_row("0100007:5AA2", "0A", 41) +
             table_row("0100007G:5AA2", "0A", 41) + table_row("0100007F:5AA2", "A", 41) +
             "   0: 0100007F:5AA2 00000000:0000 0A\n",
         {}},
    };
    const std::vector<std::uint64_t> inodes{41, 42, 43};
    for (const Case& c : cases) {
        // Vector equality also checks the order and that a shared address appears once. The
        // unreadable rows that carry an inode use 41, which the process holds, so only their
        // malformed field keeps them out.
        EXPECT_EQ(listeners_in_socket_table(c.table, inodes), c.found) << c.name;
    }
}

TEST(ListeningAddresses, AreFoundForThisProcess) {
    const LoopbackPair pair;  // listens on pair.local, and holds a connection
    const auto found = listening_addresses(static_cast<ProcessId>(::getpid()));
    // The streamed message is evaluated only on failure, so error() is not called on a result that
    // holds a value. The assertion must precede the dereferences below.
    ASSERT_TRUE(found.has_value()) << found.error().message();
    // Other tests of this program may have left a listener open.
    EXPECT_NE(std::ranges::find(*found, pair.local), found->end());
    EXPECT_EQ(std::ranges::find(*found, pair.peer), found->end()) << "a connection is no listener";

    // A process that cannot be asked is an error, distinct from an empty list for one that listens
    // nowhere.
    const auto none = listening_addresses(0);
    EXPECT_FALSE(none.has_value()) << "there is no process 0 to ask";
}

}  // namespace
}  // namespace quillmar::platform
