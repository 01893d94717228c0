// SPDX-License-Identifier: Apache-2.0
// The credentials file as another program (or a careless edit) may leave it:
// any bytes read as entries, and the lookup of a password among them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/credentials_file.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar::console;
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::vector<CredentialsEntry> entries = parse_credentials_file(input);
    // At most one entry a line.
    FUZZ_CHECK(entries.size() <= static_cast<std::size_t>(std::ranges::count(input, '\n')) + 1);
    for (const CredentialsEntry& entry : entries) {
        for (const CredentialsField* field : {&entry.host, &entry.port, &entry.username}) {
            FUZZ_CHECK(!field->any || field->text.empty() || field->text == "*");
            FUZZ_CHECK(field->text.find('\n') == std::string::npos);
        }
        FUZZ_CHECK(entry.password.find('\n') == std::string::npos);
    }

    // A password found is the first matching entry's.
    const std::vector<std::string> hosts{"127.0.0.1", "localhost"};
    const auto found = find_password(entries, hosts, "21210", "root");
    const auto first = std::ranges::find_if(entries, [&](const CredentialsEntry& entry) {
        return (entry.host.matches(hosts[0]) || entry.host.matches(hosts[1])) &&
               entry.port.matches("21210") && entry.username.matches("root");
    });
    FUZZ_CHECK(found.has_value() == (first != entries.end()));
    if (found) FUZZ_CHECK(*found == first->password);
    return 0;
}
