// SPDX-License-Identifier: Apache-2.0
// The reference engine's handling of request lines, fed one line of the
// input after another (a line starting with "!" comes from another machine):
// every answer is one line the front end can read, and the state file the
// engine keeps reads back as the state it holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/response.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "reference_engine/engine.hpp"
#include "text/unicode.hpp"

namespace {

using namespace quillmar;
using reference_engine::Peer;

// A folder of this process for the engine's files, removed at exit.
const std::filesystem::path& work_folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmar-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(work_folder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const reference_engine::EngineFiles files{
        .configuration_file = (work_folder() / "config.qlmr").string(),
        .state_file = (work_folder() / "state.qlmr").string()};
    std::filesystem::remove(files.state_file);
    // Any record will do: the commands that change the file read it first.
    external_utils::Configuration record;
    record.servers_permits = {560, 0, 0};
    if (!external_utils::write_to_file(record, files.configuration_file)) {
        std::abort();
    }
    reference_engine::Engine engine({}, files, reference_engine::HashCost::cheapest());

    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        const bool remote = line.starts_with('!');
        if (remote) line.remove_prefix(1);

        const std::string answer = engine.answer(line, remote ? Peer::remote : Peer::local);
        FUZZ_CHECK(answer.find('\n') == std::string::npos);
        FUZZ_CHECK(text::is_valid_utf8(answer));
        FUZZ_CHECK(net::decode_response(answer).has_value());
    }

    const auto saved = reference_engine::load_state(files.state_file);
    FUZZ_CHECK(saved.has_value());
    FUZZ_CHECK(saved->value_or(reference_engine::EngineState{}) == engine.state());
    return 0;
}
