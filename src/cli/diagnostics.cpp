// SPDX-License-Identifier: Apache-2.0
#include "cli/diagnostics.hpp"

#include <string>

#include "platform/platform.hpp"
#include "quillmar_external_utils/diagnostics.hpp"

namespace quillmar::cli {

namespace {

// Serves both as the exact value QUILLMAR_LOG must have and as the first word of each line.
constexpr std::string_view k_error_level = "error";

// One event as one line: level, source, message.
std::string diagnostic_line(const external_utils::DiagnosticEvent& event) {
    return std::string(k_error_level) + " " + std::string(event.source) + ": " +
           std::string(event.message);
}

}  // namespace

DiagnosticsScope::DiagnosticsScope(term::Output& output) {
    if (platform::environment_variable(platform::Variable::quillmar_log) != k_error_level) return;
    // The receiver keeps a reference to `output`, so `output` must outlive this scope.
    external_utils::set_diagnostic_receiver(
        [&output](const external_utils::DiagnosticEvent& event) {
            output.err_line(output.outside_text(term::Stream::err, diagnostic_line(event)));
        });
    m_installed = true;
}

DiagnosticsScope::~DiagnosticsScope() {
    // A scope that installed nothing leaves the receiver alone, so one set elsewhere stays in
    // place.
    if (m_installed) external_utils::set_diagnostic_receiver({});
}

}  // namespace quillmar::cli
