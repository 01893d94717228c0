// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/diagnostics.hpp"

#include <utility>

namespace quillmar::external_utils {

namespace {

// Keeps one receiver for the whole process and passes error events to it. Being a local static, it
// exists from its first use on; with no receiver set, events are dropped.
DiagnosticReceiver& receiver() {
    static DiagnosticReceiver instance;
    return instance;
}

}  // namespace

void set_diagnostic_receiver(DiagnosticReceiver receiver_to_install) {
    receiver() = std::move(receiver_to_install);
}

void emit_error(std::string_view source, std::string_view message) {
    if (const auto& r = receiver()) r(DiagnosticEvent{DiagnosticLevel::error, source, message});
}

}  // namespace quillmar::external_utils
