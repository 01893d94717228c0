// SPDX-License-Identifier: Apache-2.0
#pragma once

// What an operator at a terminal is told after a failure on the
// configuration file: which file, and how to replace one that is damaged.

#include <string>
#include <string_view>

#include "quillmar_external_utils/configuration_store.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::external_utils {

inline constexpr std::string_view k_configuration_file_text = "Configuration file: ";
inline constexpr std::string_view k_missing_configuration_text =
    " does not exist; `quillmar settings --init` writes a fresh one";
inline constexpr std::string_view k_damaged_configuration_text =
    " is damaged; `quillmar settings --init` keeps it as a backup and writes a fresh one";

// The line for the file at `path` that failed to read with `read_error`: the
// path, and for a missing or damaged file how to get a sound one.
std::string configuration_file_context(const std::string& path, const IoError& read_error);

// The same after a change of the file failed with `failure`: a failed read
// as above; a file that could not be locked had not been read, and is read
// now to tell; one that failed later had read well and is named alone.
std::string configuration_file_context(const std::string& path, const StoreFailure& failure);

}  // namespace quillmar::external_utils
