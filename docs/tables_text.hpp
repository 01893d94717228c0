// SPDX-License-Identifier: Apache-2.0
#pragma once

// The tables of environment variables and kept files as the manual pages and
// the README show them, their facts filled in and their backquoted words
// shown as code.

#include <string>

#include "platform/environment_variables.hpp"

namespace quillmar::docs {

// The ENVIRONMENT and FILES entries of `program`'s manual page (front_end:
// quillmar, engine: quillmar_bin): the rows it uses, shared ones included.
std::string man_environment(platform::UsedBy program);
std::string man_files(platform::UsedBy program);

// The README's lists: a Markdown table of every row each.
std::string readme_variables();
std::string readme_files();

}  // namespace quillmar::docs
