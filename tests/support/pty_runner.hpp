// SPDX-License-Identifier: Apache-2.0
#pragma once

// Runs a program with a pseudo-terminal as its standard input and output (and
// standard error unless captured apart), answering what it shows with a script.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

// Keys as a terminal sends them, and the console's prompt as it shows there
// without colour.
inline const std::string k_enter = "\r";
inline const std::string k_left = "\x1b[D";
inline const std::string k_right = "\x1b[C";
inline const std::string k_up = "\x1b[A";
inline const std::string k_ctrl_a = "\x01";
inline const std::string k_ctrl_c = "\x03";
inline const std::string k_ctrl_d = "\x04";
inline const std::string k_ctrl_u = "\x15";
inline const std::string k_ctrl_w = "\x17";
inline const std::string k_tab = "\t";
inline const std::string k_prompt = "quillmar> ";

struct PtyStep {
    std::string wait_for;                // text to wait for in the terminal output ("" = none)
    std::string send;                    // then typed into the terminal
    std::chrono::milliseconds pause{0};  // after the wait, before typing
    std::function<void()> run{};         // after the pause, before typing: a change elsewhere
};

struct PtyOptions {
    std::map<std::string, std::string> environment;  // the whole environment
    std::vector<PtyStep> script;
    bool separate_stderr = false;              // standard error to a pipe instead of the terminal
    std::chrono::milliseconds timeout{10000};  // for each wait and for the end
    unsigned short rows = 50;                  // the terminal's window
    unsigned short columns = 200;
};

struct PtyResult {
    int exit_status = -1;  // -1 when ended by a signal or killed after the time-out
    bool timed_out = false;
    std::string terminal;  // everything written to the terminal
    std::string err;       // standard error when captured apart
};

PtyResult run_in_pty(const std::string& program, const std::vector<std::string>& arguments,
                     const PtyOptions& options);

// The lines as a terminal shows them: each line feed after a carriage return.
std::string on_terminal(std::string_view lines);

// Whether what a terminal received holds a control character besides the
// line ends: ESC, BEL and the other C0 characters, DEL, or a C1 character.
bool holds_raw_controls(std::string_view terminal);

}  // namespace quillmar::testing
