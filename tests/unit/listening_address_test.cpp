// SPDX-License-Identifier: Apache-2.0
// Where a listening socket is, as people read it, and whether a request for
// the configured address reaches it.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/listening_address.hpp"

namespace quillmar::net {
namespace {

// A numeric address as the platform layer holds it.
platform::SocketAddress at(const std::string& address, std::uint16_t port) {
    platform::SocketAddress out{
        .bytes = {}, .v6 = address.find(':') != std::string::npos, .port = port};
    EXPECT_EQ(::inet_pton(out.v6 ? AF_INET6 : AF_INET, address.c_str(), out.bytes.data()), 1)
        << address;
    return out;
}

TEST(ListeningAddress, IsShownWithItsPortAndIPv6InBrackets) {
    EXPECT_EQ(address_text(at("127.0.0.1", 21210)), "127.0.0.1:21210");
    EXPECT_EQ(address_text(at("0.0.0.0", 1)), "0.0.0.0:1");
    EXPECT_EQ(address_text(at("::1", 21210)), "[::1]:21210");
    EXPECT_EQ(address_text(at("::", 65535)), "[::]:65535");
    EXPECT_EQ(address_text(at("2001:db8::7", 80)), "[2001:db8::7]:80");
    EXPECT_EQ(address_text(at("::ffff:10.1.2.3", 80)), "10.1.2.3:80");
}

TEST(ListeningAddress, IsReachedFromTheSamePortAndAnAddressTheConfiguredHostReaches) {
    struct Case {
        const char* host;
        const char* listening;
        std::uint16_t port;
        bool reached;
    };
    const Case cases[] = {
        // The listen-on-all default: the engine may serve it on loopback, or anywhere.
        {"0.0.0.0", "127.0.0.1", 21210, true},
        {"0.0.0.0", "::1", 21210, true},
        {"0.0.0.0", "10.0.0.5", 21210, true},
        {"0.0.0.0", "127.0.0.1", 21211, false},  // moved by `setup --port`
        {"::", "::1", 21210, true},
        // A literal: itself, in either form, or a wildcard listener.
        {"127.0.0.1", "127.0.0.1", 21210, true},
        {"127.0.0.1", "::ffff:127.0.0.1", 21210, true},
        {"::ffff:127.0.0.1", "127.0.0.1", 21210, true},
        {"127.0.0.1", "0.0.0.0", 21210, true},
        {"127.0.0.1", "::", 21210, true},
        {"127.0.0.1", "0.0.0.0", 21211, false},
        {"127.0.0.1", "127.0.0.2", 21210, false},
        {"127.0.0.1", "::1", 21210, false},
        {"10.0.0.5", "127.0.0.1", 21210, false},
        {"::1", "::1", 21210, true},
        {"::1", "127.0.0.1", 21210, false},
        // A name is not resolved: the port decides.
        {"localhost", "::1", 21210, true},
        {"db.example", "10.0.0.5", 21210, true},
        {"db.example", "10.0.0.5", 21211, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reaches_listener(c.host, 21210, at(c.listening, c.port)), c.reached)
            << c.host << " and " << c.listening << " port " << c.port;
    }
}

}  // namespace
}  // namespace quillmar::net
