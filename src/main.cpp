// SPDX-License-Identifier: Apache-2.0
// Process entry: build the run time, parse the command line, run the one
// subcommand, end with its exit status.

#include <iostream>
#include <string_view>

#include "cli/diagnostics.hpp"
#include "cli/parse_command_line.hpp"
#include "cli/run_command.hpp"
#include "platform/platform.hpp"
#include "quillmar_external_utils/fatal_error.hpp"
#include "runtime/runtime.hpp"
#include "term/output.hpp"
#include "term/pager.hpp"
#include "term/style.hpp"

namespace {

// Before the run time, nothing else can report: the plain stream is used.
constexpr std::string_view k_runtime_failed_text = "Failed building the Runtime: ";

}  // namespace

int main(int argc, char** argv) {
    using namespace quillmar;
    platform::prepare_console();

    auto runtime = Runtime::build();
    if (!runtime) {
        std::cerr << k_runtime_failed_text << runtime.error() << '\n';
        return cli::k_failure_status;
    }

    const auto arguments = platform::command_line_arguments(argc, argv);
    const auto command =
        cli::parse_command_line(arguments, std::cout, std::cerr, cli::current_value_sources());
    if (!command) return cli::exit_status(command.error());

    term::Output output(
        std::cout, std::cerr, term::decide_colour(term::current_colour_environment()),
        {.out = platform::stdout_is_terminal(), .err = platform::stderr_is_terminal()});
    term::SystemPager pager;
    output.page_with(&pager);
    const cli::DiagnosticsScope diagnostics(output);
    try {
        const int status = cli::run_command(*command, output, *runtime);
        std::cout.flush();
        return status;
    } catch (const external_utils::FatalError& fatal) {
        std::cout.flush();
        output.err_line(fatal.what());
        return cli::k_failure_status;
    }
}
