// SPDX-License-Identifier: Apache-2.0
// Typed console input: every line is split and looked up, and the whole
// session runs through the command interpreter against services that only
// record, without a crash. Splitting yields non-empty words free of white
// space, and a word found names its own entry.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "console/command_table.hpp"
#include "console/run_console.hpp"
#include "fuzz_check.hpp"
#include "net/request.hpp"
#include "text/unicode.hpp"

namespace {

using namespace quillmar;

class QuietServices final : public console::ConsoleServices {
public:
    void start_engine() override {}
    void stop_engine() override {}
    bool generate_secret() override { return true; }
    std::expected<term::Credentials, term::CredentialsError> prompt_credentials(bool) override {
        return term::Credentials{"user", "password"};
    }
    console::SendOutcome send(const net::Request& request) override {
        sent += net::request_text(request).size();
        return console::SendOutcome::accepted;
    }

    std::size_t sent = 0;
};

void check_line(std::string_view line) {
    if (!text::is_valid_utf8(line)) return;
    for (const std::string_view word : text::split_white_space(line)) {
        FUZZ_CHECK(!word.empty());
        for (std::size_t pos = 0; pos < word.size();) {
            const text::Decoded d = text::decode_at(word, pos);
            FUZZ_CHECK(d.valid && !text::is_white_space(d.code_point));
            pos += d.length;
        }
        if (const console::CommandEntry* entry = console::find_command(word)) {
            FUZZ_CHECK(entry->grammar.word == word);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream lines_in(input);
    for (std::string line; std::getline(lines_in, line);)
        check_line(line);

    std::istringstream in(input);
    std::ostringstream out, err;
    term::Output output(out, err, false);
    term::StreamLineReader lines(in);
    QuietServices services;
    // Any outcome will do: the target looks for crashes, not for answers.
    static_cast<void>(console::run_console(output, lines, services, {}));
    return 0;
}
