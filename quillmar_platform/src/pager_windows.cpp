// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <optional>

#include "platform/pager.hpp"
#include "spawn_windows.hpp"
#include "win32_windows.hpp"

namespace quillmar::platform {

namespace {

// Installed while the pager runs, before any handler of ours: the interrupt
// keys reach the pager, attached to the same console, which decides what
// they mean; this process neither ends nor records them.
BOOL WINAPI leave_to_the_pager(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// An inheritable copy of one of this process's standard handles, for the
// pager's own.
Handle inheritable_copy(DWORD which) {
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (!::DuplicateHandle(self, ::GetStdHandle(which), self, &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return Handle();
    }
    return Handle(copy);
}

std::optional<DWORD> console_mode(HANDLE console) {
    DWORD mode = 0;
    if (!::GetConsoleMode(console, &mode)) return std::nullopt;
    return mode;
}

}  // namespace

std::optional<std::string> system_pager() { return "more"; }

struct PagerProcess::State {
    HANDLE input = nullptr;  // the pipe's end we write
    HANDLE process = nullptr;
    // A pager that is killed, or forgets, leaves the console in its own
    // modes; the ones before it are put back.
    std::optional<DWORD> input_mode = console_mode(::GetStdHandle(STD_INPUT_HANDLE));
    std::optional<DWORD> output_mode = console_mode(::GetStdHandle(STD_OUTPUT_HANDLE));
};

PagerProcess::PagerProcess(std::unique_ptr<State> state) : m_state(std::move(state)) {}
PagerProcess::PagerProcess(PagerProcess&& other) noexcept = default;
PagerProcess::~PagerProcess() { finish(); }

std::expected<PagerProcess, std::error_code> PagerProcess::start(
    const std::string& command, std::span<const std::string_view> withheld) {
    auto state = std::make_unique<State>();
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::unexpected(last_error());
    const Handle reader(read_end);
    Handle writer(write_end);
    ::SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    const Handle output = inheritable_copy(STD_OUTPUT_HANDLE);
    const Handle error = inheritable_copy(STD_ERROR_HANDLE);
    if (!output.valid() || !error.valid()) return std::unexpected(last_error());

    wchar_t system[MAX_PATH];
    const UINT size = ::GetSystemDirectoryW(system, MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return std::unexpected(last_error());
    const std::wstring shell = std::wstring(system, size) + L"\\cmd.exe";
    // With /s the outer quotes are taken off and the rest runs as typed, so
    // a command that starts with a quoted program path keeps its quotes; /d
    // leaves out the commands the registry would run first.
    std::wstring line = L"cmd.exe /d /s /c \"" + to_wide(command) + L"\"";
    auto environment = environment_without(withheld);
    if (!environment) return std::unexpected(last_error());

    ::SetConsoleCtrlHandler(leave_to_the_pager, TRUE);
    const auto process = spawn_command_line(shell, std::move(line), reader.get(), output.get(),
                                            error.get(), 0, &*environment);
    if (!process) {
        ::SetConsoleCtrlHandler(leave_to_the_pager, FALSE);
        return std::unexpected(process.error());
    }
    state->process = *process;
    state->input = write_end;
    static_cast<void>(writer.release());
    return PagerProcess(std::move(state));
}

bool PagerProcess::write(std::string_view text) {
    if (!m_state || m_state->input == nullptr) return false;
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
        if (!::WriteFile(m_state->input, text.data(), size, &written, nullptr) || written == 0) {
            // The pager has quit (a broken pipe). Nothing more goes to it.
            ::CloseHandle(m_state->input);
            m_state->input = nullptr;
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

void PagerProcess::finish() {
    if (!m_state || m_state->process == nullptr) return;
    if (m_state->input != nullptr) ::CloseHandle(m_state->input);
    m_state->input = nullptr;
    ::WaitForSingleObject(m_state->process, INFINITE);
    ::CloseHandle(m_state->process);
    m_state->process = nullptr;
    if (m_state->input_mode)
        ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), *m_state->input_mode);
    if (m_state->output_mode) {
        ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), *m_state->output_mode);
    }
    ::SetConsoleCtrlHandler(leave_to_the_pager, FALSE);
}

}  // namespace quillmar::platform
