// SPDX-License-Identifier: Apache-2.0
#pragma once

// The line that names the configuration file and says whether it is sound,
// as `status` and `settings` both show it.

#include <optional>
#include <string>
#include <string_view>

namespace quillmar::commands {

// "Configuration: PATH, sound", or "Configuration: PATH, not sound (ERROR)"
// when the file failed with `error`; with a line feed.
std::string configuration_line(std::string_view path, std::optional<std::string_view> error);

}  // namespace quillmar::commands
