// SPDX-License-Identifier: Apache-2.0
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "descriptor_posix.hpp"
#include "errno_posix.hpp"
#include "platform/connections.hpp"
#include "text/integer.hpp"

namespace quillmar::platform {

namespace {

// What the kernel said about one socket.
struct Found {
    SocketTableRow row;
};
struct NotFound {};
struct CannotAsk {};  // socket diagnostics are not available here
using Lookup = std::variant<Found, NotFound, CannotAsk>;

void copy_address(__be32 (&target)[4], const SocketAddress& address) {
    std::memcpy(target, address.bytes.data(), address.v6 ? 16 : 4);
}

// One exact lookup through NETLINK_SOCK_DIAG: the cost does not grow with the
// number of sockets on the machine (the text tables list every one, closed
// connections waiting out their time included).
// What follows a netlink message's header: NLMSG_DATA without its C cast.
template <class Payload>
const Payload* payload_of(const nlmsghdr* part) {
    return reinterpret_cast<const Payload*>(reinterpret_cast<const char*>(part) +
                                            NLMSG_ALIGN(sizeof(nlmsghdr)));
}

// The socket every lookup of this thread asks through: a console asks before
// each request, and opening and closing one each time doubled the calls.
// Each question carries its own sequence number, so an answer left unread by
// an earlier question is passed over.
struct DiagnosticsSocket {
    Descriptor netlink{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    std::uint32_t sequence = 0;
};

constexpr int k_stale_answers_skipped = 8;

Lookup ask_socket_diagnostics(const SocketAddress& own, const SocketAddress& remote) {
    thread_local DiagnosticsSocket diagnostics;
    const Descriptor& netlink = diagnostics.netlink;
    if (netlink.get() < 0) return CannotAsk{};
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++diagnostics.sequence;
    message.request.sdiag_family = own.v6 ? AF_INET6 : AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = htons(own.port);
    message.request.id.idiag_dport = htons(remote.port);
    copy_address(message.request.id.idiag_src, own);
    copy_address(message.request.id.idiag_dst, remote);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
        return CannotAsk{};
    }
    alignas(nlmsghdr) char answer[8192];
    for (int read = 0; read < k_stale_answers_skipped; ++read) {
        ssize_t size;
        do {
            size = ::recv(netlink.get(), answer, sizeof answer, 0);
        } while (size < 0 && errno == EINTR);
        if (size < 0) return CannotAsk{};
        auto remaining = static_cast<unsigned int>(size);
        for (auto* part = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(part, remaining);
             part = NLMSG_NEXT(part, remaining)) {
            if (part->nlmsg_seq != message.header.nlmsg_seq) continue;
            if (part->nlmsg_type == NLMSG_ERROR) {
                const auto* error = payload_of<nlmsgerr>(part);
                if (error->error == -ENOENT) return NotFound{};
                return CannotAsk{};
            }
            if (part->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
                const auto* socket = payload_of<inet_diag_msg>(part);
                return Found{{socket->idiag_uid, socket->idiag_inode, socket->idiag_state}};
            }
        }
    }
    return CannotAsk{};
}

// The text tables, for systems without socket diagnostics. An IPv4 socket
// may also sit in the IPv6 table, under its mapped address.
Lookup read_socket_tables(const SocketAddress& own, const SocketAddress& remote) {
    const auto search = [](const char* path, const SocketAddress& a,
                           const SocketAddress& b) -> std::optional<SocketTableRow> {
        std::ifstream file(path);
        const std::string table(std::istreambuf_iterator<char>(file), {});
        return find_in_socket_table(table, a, b);
    };
    const auto mapped = [](SocketAddress address) {
        if (address.v6) return address;
        std::copy_n(address.bytes.begin(), 4, address.bytes.begin() + 12);
        std::fill_n(address.bytes.begin(), 12, std::uint8_t{0});
        address.bytes[10] = address.bytes[11] = 0xFF;
        address.v6 = true;
        return address;
    };
    if (!own.v6) {
        if (const auto row = search("/proc/net/tcp", own, remote)) return Found{*row};
    }
    if (const auto row = search("/proc/net/tcp6", mapped(own), mapped(remote))) return Found{*row};
    return NotFound{};
}

// The socket whose own end is `own` and other end `remote`: the kernel's
// socket diagnostics, else its text tables.
std::optional<SocketTableRow> find_socket(const SocketAddress& own, const SocketAddress& remote) {
    Lookup lookup = ask_socket_diagnostics(own, remote);
    if (std::holds_alternative<CannotAsk>(lookup)) lookup = read_socket_tables(own, remote);
    if (const auto* found = std::get_if<Found>(&lookup)) return found->row;
    return std::nullopt;
}

ConnectionOwner owner_kind(std::uint32_t uid) {
    // Asked before every request; the program never changes its user.
    static const uid_t self = ::geteuid();
    if (uid == self) return ConnectionOwner::this_user;
    if (uid == 0) return ConnectionOwner::superuser;
    return ConnectionOwner::other_user;
}

// The kernel's TCP states (include/net/tcp_states.h) of the small stand-ins
// it keeps while a handshake finishes and after a close: they report user 0
// whoever owns the connection.
constexpr std::uint8_t k_syn_recv = 3;
constexpr std::uint8_t k_time_wait = 6;
constexpr std::uint8_t k_new_syn_recv = 12;

// How long the other side's kernel may take to finish the handshake this
// side has already finished: on this machine it is a matter of microseconds.
constexpr int k_handshake_polls = 20;
constexpr std::chrono::milliseconds k_handshake_poll{5};

// The whole of a file of /proc, whose size is not known beforehand.
std::expected<std::string, std::error_code> read_proc_text(const std::string& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(last_error());
    std::string text;
    std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t size = ::read(file.get(), buffer.data(), buffer.size());
        if (size < 0 && errno == EINTR) continue;
        if (size < 0) return std::unexpected(last_error());
        if (size == 0) return text;
        text.append(buffer.data(), static_cast<std::size_t>(size));
    }
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// The inodes of the sockets among the descriptors in `folder` (/proc/PID/fd),
// ascending.
std::expected<std::vector<std::uint64_t>, std::error_code> socket_inodes(
    const std::string& folder) {
    const std::unique_ptr<DIR, FolderCloser> descriptors(::opendir(folder.c_str()));
    if (!descriptors) return std::unexpected(last_error());
    constexpr std::string_view k_prefix = "socket:[";
    std::vector<std::uint64_t> inodes;
    while (const dirent* entry = ::readdir(descriptors.get())) {
        // Enough for "socket:[N]"; longer targets are not sockets.
        std::array<char, 64> target;
        const ssize_t size =
            ::readlinkat(::dirfd(descriptors.get()), entry->d_name, target.data(), target.size());
        // "." and "..", or a descriptor closed since the folder was read.
        if (size <= 0) continue;
        const std::string_view link(target.data(), static_cast<std::size_t>(size));
        if (!link.starts_with(k_prefix) || !link.ends_with(']')) continue;
        const auto inode = text::parse_unsigned(
            link.substr(k_prefix.size(), link.size() - k_prefix.size() - 1), UINT64_MAX);
        if (inode) inodes.push_back(*inode);
    }
    std::ranges::sort(inodes);
    return inodes;
}

}  // namespace

std::expected<std::vector<SocketAddress>, std::error_code> listening_addresses(ProcessId pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto inodes = socket_inodes(folder + "/fd");
    if (!inodes) return std::unexpected(inodes.error());
    std::vector<SocketAddress> found;
    if (inodes->empty()) return found;
    // The process's own tables: it may live in another network namespace.
    for (const std::string_view table : {"/net/tcp", "/net/tcp6"}) {
        const auto text = read_proc_text(folder + std::string(table));
        if (!text) {
            // A system without IPv6 has no tcp6 table.
            if (table.ends_with('6') && text.error() == std::errc::no_such_file_or_directory) {
                break;
            }
            return std::unexpected(text.error());
        }
        std::ranges::move(listeners_in_socket_table(*text, *inodes), std::back_inserter(found));
    }
    return found;
}

ConnectionUser user_of_connection(const SocketAddress& peer, const SocketAddress& local) {
    const SocketAddress own = peer.unmapped();
    const SocketAddress remote = local.unmapped();
    if (own.v6 != remote.v6) return {};
    const auto found = find_socket(own, remote);
    if (!found || found->inode == 0) return {};
    return {owner_kind(found->uid), std::to_string(found->uid)};
}

SocketOwner owner_of_accepting_socket(const SocketAddress& remote, const SocketAddress& local) {
    const SocketAddress own = remote.unmapped();
    const SocketAddress other = local.unmapped();
    if (own.v6 != other.v6) return {};
    for (int poll = 0; poll < k_handshake_polls; ++poll) {
        const auto found = find_socket(own, other);
        if (!found || found->state == k_time_wait) return {};
        if (found->state != k_syn_recv && found->state != k_new_syn_recv) {
            // A full socket carries its creator's user from the start, also
            // while it waits in the listener's queue without an inode.
            return {owner_kind(found->uid), "uid " + std::to_string(found->uid)};
        }
        std::this_thread::sleep_for(k_handshake_poll);
    }
    return {};
}

}  // namespace quillmar::platform
