// SPDX-License-Identifier: Apache-2.0
#pragma once

// The subcommands that make sure the engine runs and send it one request.

#include <optional>
#include <string>

#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::commands {

// `create-superowner`: the user name and password go to the engine as typed.
// A password left out (nothing) is asked first with hidden input; when it
// cannot be read, its error ("Failed to read password") is the one line
// printed and nothing is started or sent. True when the engine answered with
// status true.
bool create_superowner(const std::string& username, const std::optional<std::string>& password,
                       term::Output& output, asio::io_context& io);

// `enable-reports` / `disable-reports`. True when the engine answered with
// status true.
bool set_reports(bool enabling, term::Output& output, asio::io_context& io);

}  // namespace quillmar::commands
