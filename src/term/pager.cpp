// SPDX-License-Identifier: Apache-2.0
#include "term/pager.hpp"

#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "term/secret_variables.hpp"
#include "text/unicode.hpp"

namespace quillmar::term {

std::optional<std::string> pager_command(
    const PagerEnvironment& env, const std::function<std::optional<std::string>()>& installed) {
    const std::optional<std::string>& chosen = env.own_pager ? env.own_pager : env.pager;
    if (!chosen) return installed();
    // A blank command would run, read nothing and take the text with it.
    if (text::split_white_space(*chosen).empty()) return std::nullopt;
    return chosen;
}

PagerEnvironment current_pager_environment() {
    return {.own_pager = platform::environment_variable(platform::Variable::quillmar_pager),
            .pager = platform::environment_variable(platform::Variable::pager)};
}

std::optional<std::string> installed_pager() {
    if (platform::program_exists("less")) return std::string(k_less_command);
    return platform::system_pager();
}

std::optional<platform::WindowSize> SystemPager::window() { return platform::window_size(); }

bool SystemPager::start() {
    // Read when a text needs a pager, not at every start of the program.
    const auto command = pager_command(current_pager_environment(), installed_pager);
    if (!command) return false;
    auto process = platform::PagerProcess::start(*command, k_secret_variables);
    if (!process) return false;
    m_process.emplace(std::move(*process));
    return true;
}

bool SystemPager::write(std::string_view text) { return m_process && m_process->write(text); }

void SystemPager::finish() { m_process.reset(); }

}  // namespace quillmar::term
