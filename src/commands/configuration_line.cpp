// SPDX-License-Identifier: Apache-2.0
#include "commands/configuration_line.hpp"

namespace quillmar::commands {

// Builds one line about a file, where the presence of `error` alone picks the form: an empty text
// still gives "not sound ()".
std::string configuration_line(std::string_view path, std::optional<std::string_view> error) {
    std::string line = "Configuration: ";
    line += path;
    if (error) {
        line += ", not sound (";
        line += *error;
        line += ")\n";
    } else {
        line += ", sound\n";
    }
    return line;
}

}  // namespace quillmar::commands
