// SPDX-License-Identifier: Apache-2.0
#pragma once

// Diagnostic events of this library: why an operation failed, beyond the
// error kind it returns. Nothing receives them unless a receiver is installed.

#include <functional>
#include <string_view>

namespace quillmar::external_utils {

enum class DiagnosticLevel { error };

struct DiagnosticEvent {
    DiagnosticLevel level;
    std::string_view source;
    std::string_view message;
};

using DiagnosticReceiver = std::function<void(const DiagnosticEvent&)>;

// The source named by the events of the configuration operations.
inline constexpr std::string_view k_configuration_source = "quillmar_external_utils::configuration";

// Installs the process's receiver (an empty one removes it). Install it before
// any operation runs; the receiver is not guarded against concurrent change.
void set_diagnostic_receiver(DiagnosticReceiver receiver);

// Hands an error-level event to the receiver, if there is one.
void emit_error(std::string_view source, std::string_view message);

}  // namespace quillmar::external_utils
