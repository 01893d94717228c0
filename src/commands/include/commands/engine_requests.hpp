// SPDX-License-Identifier: Apache-2.0
#pragma once

// The subcommands that make sure the engine runs and send it one request, or
// send it to an address the operator chose (`target`) without starting any.

#include <optional>
#include <string>
#include <string_view>

#include "commands/answer_form.hpp"
#include "net/send_request.hpp"
#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::commands {

// What the request subcommands and the console's commands of the same word
// do, in the words both show.
inline constexpr std::string_view k_enable_reports_summary = "Enable reporting issues and bugs";
inline constexpr std::string_view k_disable_reports_summary = "Disable reporting issues and bugs";

// `create-superowner`: the user name and password go to the engine as typed.
// A password left out (nothing) is asked first with hidden input; when it
// cannot be read, its error ("Failed to read password") is the one line
// printed and nothing is started or sent. The answer is shown in `form`; in
// the JSON form every other line (the engine's start included) goes to
// standard error. True when the engine answered with status true.
[[nodiscard]] bool create_superowner(const std::string& username,
                                     const std::optional<std::string>& password, AnswerForm form,
                                     term::Output& output, asio::io_context& io,
                                     const std::optional<net::Target>& target = std::nullopt);

// `enable-reports` / `disable-reports`, shown as `create_superowner` shows
// its answer. True when the engine answered with status true.
[[nodiscard]] bool set_reports(bool enabling, AnswerForm form, term::Output& output,
                               asio::io_context& io,
                               const std::optional<net::Target>& target = std::nullopt);

}  // namespace quillmar::commands
