// SPDX-License-Identifier: Apache-2.0
#pragma once

// Paging: text taller than the window goes through a pager program, chosen
// from the environment, instead of past the top of the screen.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pager.hpp"
#include "platform/terminal.hpp"

namespace quillmar::term {

// The pager when neither variable is set and it is installed: it shows
// colours (-R), leaves the screen as it was (-X) and quits by itself when
// the text fits after all (-F).
inline constexpr std::string_view k_less_command = "less -FRX";

// Where a paged text goes: a pager started when the text turns out taller
// than the window. Used by one text at a time.
class Pager {
public:
    virtual ~Pager() = default;

    // The window's size now; nothing when it is not known (then nothing is
    // paged).
    virtual std::optional<platform::WindowSize> window() = 0;

    // Starts the pager; false when there is none to start or it could not be
    // started, and the text is then printed as it would have been.
    [[nodiscard]] virtual bool start() = 0;

    // Passes text on to the started pager; false once it has quit, which is
    // no failure: the rest of the text is not wanted.
    virtual bool write(std::string_view text) = 0;

    // Ends the pager's input and waits until the person has left it.
    virtual void finish() = 0;
};

// What the choice of pager reads; an unset variable is nothing.
struct PagerEnvironment {
    std::optional<std::string> own_pager;  // QUILLMAR_PAGER
    std::optional<std::string> pager;      // PAGER
};

// The pager command: QUILLMAR_PAGER when set, else PAGER when set, else what
// `installed` finds. A variable set to empty or blank text turns paging off
// (nothing): an empty QUILLMAR_PAGER is how to say "no pager" whatever PAGER
// says.
std::optional<std::string> pager_command(
    const PagerEnvironment& env, const std::function<std::optional<std::string>()>& installed);

// The variables of this process.
PagerEnvironment current_pager_environment();

// `less -FRX` when less is found on PATH, else the system's own pager (more
// on Windows), else nothing.
std::optional<std::string> installed_pager();

// The system's pager program as the environment chooses it, on this
// process's terminal.
class SystemPager final : public Pager {
public:
    std::optional<platform::WindowSize> window() override;
    [[nodiscard]] bool start() override;
    bool write(std::string_view text) override;
    void finish() override;

private:
    std::optional<platform::PagerProcess> m_process;
};

}  // namespace quillmar::term
