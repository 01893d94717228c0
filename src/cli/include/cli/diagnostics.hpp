// SPDX-License-Identifier: Apache-2.0
#pragma once

// Shows the support library's diagnostic events on standard error when the
// operator asks for them with QUILLMAR_LOG=error; otherwise they stay unseen.

#include "term/output.hpp"

namespace quillmar::cli {

// Installs a receiver writing to `output` for as long as the scope lives,
// when the process's QUILLMAR_LOG asks for it.
class DiagnosticsScope {
public:
    explicit DiagnosticsScope(term::Output& output);
    ~DiagnosticsScope();
    DiagnosticsScope(const DiagnosticsScope&) = delete;
    DiagnosticsScope& operator=(const DiagnosticsScope&) = delete;

private:
    bool m_installed = false;
};

}  // namespace quillmar::cli
