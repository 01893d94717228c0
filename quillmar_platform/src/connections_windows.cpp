// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <winsock2.h>
#include <ws2tcpip.h>
// Must follow windows.h.
#include <iphlpapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/connections.hpp"
#include "win32_windows.hpp"

namespace quillmar::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A TCP table of one address family with each row's owning process: the
// connections, or the listeners.
std::expected<std::vector<unsigned char>, std::error_code> tcp_table(ULONG family,
                                                                     TCP_TABLE_CLASS kind) {
    std::vector<unsigned char> table;
    DWORD size = 0;
    DWORD result = NO_ERROR;
    for (int attempt = 0; attempt < 4; ++attempt) {
        result = ::GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, family,
                                       kind, 0);
        if (result == NO_ERROR) return table;
        if (result != ERROR_INSUFFICIENT_BUFFER) break;
        table.resize(size);  // the table may grow between the two calls
    }
    return std::unexpected(std::error_code(static_cast<int>(result), std::system_category()));
}

std::uint16_t port_of(DWORD table_port) { return ::ntohs(static_cast<u_short>(table_port)); }

bool same_port(DWORD table_port, std::uint16_t port) { return port_of(table_port) == port; }

// The process owning the socket whose own end is `own` and other end `remote`.
std::optional<DWORD> owning_process(const SocketAddress& own, const SocketAddress& remote) {
    if (!own.v6) {
        const auto table = tcp_table(AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS);
        if (!table) return std::nullopt;
        const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table->data());
        DWORD own_address = 0, remote_address = 0;
        std::memcpy(&own_address, own.bytes.data(), 4);
        std::memcpy(&remote_address, remote.bytes.data(), 4);
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = rows->table[i];
            if (row.dwLocalAddr == own_address && same_port(row.dwLocalPort, own.port) &&
                row.dwRemoteAddr == remote_address && same_port(row.dwRemotePort, remote.port)) {
                return row.dwOwningPid;
            }
        }
        return std::nullopt;
    }
    const auto table = tcp_table(AF_INET6, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (!table) return std::nullopt;
    const auto* rows = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table->data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = rows->table[i];
        if (std::memcmp(row.ucLocalAddr, own.bytes.data(), 16) == 0 &&
            same_port(row.dwLocalPort, own.port) &&
            std::memcmp(row.ucRemoteAddr, remote.bytes.data(), 16) == 0 &&
            same_port(row.dwRemotePort, remote.port)) {
            return row.dwOwningPid;
        }
    }
    return std::nullopt;
}

// The user of a process's access token, as a copy of its security identifier.
std::optional<std::vector<unsigned char>> token_user(HANDLE process) {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return std::nullopt;
    const Handle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return std::nullopt;
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<unsigned char> copy(::GetLengthSid(sid));
    if (!::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return std::nullopt;
    return copy;
}

// The user owning the process holding the socket whose own end is `own` and
// other end `remote`, and how it stands to this process's user.
struct Owner {
    ConnectionOwner kind = ConnectionOwner::unknown;
    std::vector<unsigned char> sid;
};

Owner socket_owner(const SocketAddress& own_end, const SocketAddress& other_end) {
    const SocketAddress own = own_end.unmapped();
    const SocketAddress remote = other_end.unmapped();
    if (own.v6 != remote.v6) return {};
    const auto pid = owning_process(own, remote);
    if (!pid || *pid == 0) return {};
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
    if (!process) return {};
    auto theirs = token_user(process.get());
    auto ours = token_user(::GetCurrentProcess());
    if (!theirs || !ours) return {};
    if (::EqualSid(theirs->data(), ours->data())) {
        return {ConnectionOwner::this_user, std::move(*theirs)};
    }
    if (::IsWellKnownSid(theirs->data(), WinLocalSystemSid)) {
        return {ConnectionOwner::superuser, std::move(*theirs)};
    }
    return {ConnectionOwner::other_user, std::move(*theirs)};
}

// The identifier as text, S-1-5-...; empty when it cannot be written.
std::string sid_text(void* sid) {
    LPSTR text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text)) return {};
    std::string copy(text);
    ::LocalFree(text);
    return copy;
}

// DOMAIN\name, or the SID's text form when the account has no name here.
std::string account_name(std::vector<unsigned char>& sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid.data(), name, &name_size, domain, &domain_size, &use)) {
        const std::string user = to_utf8(name);
        const std::string group = to_utf8(domain);
        return group.empty() ? user : group + "\\" + user;
    }
    return sid_text(sid.data());
}

// Adds `address` to `found` unless it is there already.
void add_once(std::vector<SocketAddress>& found, const SocketAddress& address) {
    if (std::ranges::find(found, address) == found.end()) found.push_back(address);
}

}  // namespace

std::expected<std::vector<SocketAddress>, std::error_code> listening_addresses(ProcessId pid) {
    std::vector<SocketAddress> found;
    const auto v4 = tcp_table(AF_INET, TCP_TABLE_OWNER_PID_LISTENER);
    if (!v4) return std::unexpected(v4.error());
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4->data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = rows->table[i];
        if (row.dwOwningPid != pid) continue;
        SocketAddress address{.bytes = {}, .v6 = false, .port = port_of(row.dwLocalPort)};
        std::memcpy(address.bytes.data(), &row.dwLocalAddr, 4);
        add_once(found, address);
    }
    const auto v6 = tcp_table(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER);
    if (!v6) return std::unexpected(v6.error());
    const auto* rows6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6->data());
    for (DWORD i = 0; i < rows6->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = rows6->table[i];
        if (row.dwOwningPid != pid) continue;
        SocketAddress address{.bytes = {}, .v6 = true, .port = port_of(row.dwLocalPort)};
        std::memcpy(address.bytes.data(), row.ucLocalAddr, 16);
        add_once(found, address);
    }
    return found;
}

ConnectionUser user_of_connection(const SocketAddress& peer, const SocketAddress& local) {
    Owner owner = socket_owner(peer, local);
    if (owner.kind == ConnectionOwner::unknown) return {};
    return {owner.kind, sid_text(owner.sid.data())};
}

SocketOwner owner_of_accepting_socket(const SocketAddress& remote, const SocketAddress& local) {
    // A connection the other side has not accepted yet may have no owning
    // process in the table (wine lists it with process 0): give it the moment
    // an engine takes to accept.
    constexpr int k_polls = 20;
    constexpr DWORD k_poll_ms = 5;
    for (int poll = 0; poll < k_polls; ++poll) {
        Owner owner = socket_owner(remote, local);
        if (owner.kind != ConnectionOwner::unknown) return {owner.kind, account_name(owner.sid)};
        ::Sleep(k_poll_ms);
    }
    // wine lists no owning process for a connection its server accepted, so
    // an owner that cannot be told is not refused here (unlike POSIX, where
    // the kernel always tells): only another user's process is.
    return {ConnectionOwner::this_user, {}};
}

}  // namespace quillmar::platform
