// SPDX-License-Identifier: Apache-2.0
#pragma once

// The tables of environment variables and kept files, and the manual pages,
// name facts that other layers define (a default, a limit, a path) as
// @NAME@. They are filled in here alone, for the manual pages, the README's
// lists and the --help footers.

#include <string>
#include <string_view>

#include "platform/environment_variables.hpp"
#include "quillmar_external_utils/kept_files.hpp"

namespace quillmar::cli {

// `text` with every @NAME@ of a known fact replaced by its value; any other
// text is left as it is.
std::string with_facts(std::string_view text);

// A kept file's path as people write it: "~/.quillmar/credentials".
std::string shown_path(external_utils::KeptFile file);

// How a --help footer names a variable, on one line without the backquotes
// of code: "QUILLMAR_TIMEOUT: Seconds that ... may take (unset: no limit)."
std::string footer_line(platform::Variable variable);

}  // namespace quillmar::cli
