#pragma once

// The subcommands that make sure the engine runs and send it one request.

#include <string>

#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::commands {

// `create-superowner`: the user name and password go to the engine as typed.
// True when the engine answered with status true.
bool create_superowner(const std::string& username, const std::string& password,
                       term::Output& output, asio::io_context& io);

// `enable-reports` / `disable-reports`. True when the engine answered with
// status true.
bool set_reports(bool enabling, term::Output& output, asio::io_context& io);

}  // namespace quillmar::commands
