// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// Must follow windows.h.
#include <tlhelp32.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/windows_command_line.hpp"
#include "spawn_windows.hpp"
#include "win32_windows.hpp"

namespace quillmar::platform {

namespace {

// Finds, starts, watches and ends programs on Windows. Both launchers go through spawn, which has
// find_program turn a bare name into a full path and hands that path, with a quoted command line,
// to spawn_command_line. start_program returns a detached Child that keeps the process handle;
// run_capture blocks until the program ends and returns what it wrote to standard output. Streams
// that nobody reads go to the NUL device, opened inheritable because the child receives it by
// inheritance. The functions taking a process id open a handle of their own for each call.
Handle open_null_device() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                nullptr));
}

// An empty result, on failure or when the path has no separator, is skipped by find_program. The
// separator is dropped because find_program adds one: C:\app.exe gives "C:", which is joined again
// as "C:\app.exe".
std::wstring folder_of_this_program() {
    std::wstring path(32768, L'\0');
    const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(size);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring system_folder(UINT (*query)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH];
    const UINT size = query(buffer, MAX_PATH);
    // On success the size excludes the terminator; when the buffer is too small it is the size
    // needed, so MAX_PATH or more means the buffer holds no usable path.
    return size > 0 && size < MAX_PATH ? std::wstring(buffer, size) : std::wstring();
}

// The program's file: this program's folder, the system folders, then PATH.
// The current folder is deliberately not searched, so a file planted there
// cannot stand in for a system tool or the engine.
std::optional<std::wstring> find_program(const std::string& program) {
    std::vector<std::wstring> folders{folder_of_this_program(),
                                      system_folder(::GetSystemDirectoryW),
                                      system_folder(::GetWindowsDirectoryW)};
    const std::wstring path = to_wide(environment_variable(Variable::path).value_or(""));
    // `<=` lets an empty PATH or a trailing ";" produce one empty folder, which the search below
    // skips. "A;B" yields A from 0 to 1, then B from 2 to 3, and start = 4 ends the loop.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        std::erase(folder, L'"');
        folders.push_back(std::move(folder));
        start = end + 1;
    }
    const std::wstring file = to_wide(program) + L".exe";
    for (const std::wstring& folder : folders) {
        // Joining an empty folder would give "\name.exe", a file in the root of the current drive.
        if (folder.empty()) continue;
        const std::wstring candidate = folder + L"\\" + file;
        const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Starts the program found by its bare name with `arguments`, as
// spawn_command_line does.
[[nodiscard]] std::expected<HANDLE, std::error_code> spawn(const std::string& program,
                                                           std::span<const std::string> arguments,
                                                           HANDLE input, HANDLE output,
                                                           HANDLE error, DWORD flags,
                                                           std::wstring* environment = nullptr) {
    const auto file = find_program(program);
    if (!file)
        return std::unexpected(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
    // The child sees the bare name as its first argument, while the file to run is given
    // separately as the full path, so Windows does no search of its own.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return spawn_command_line(*file, to_wide(windows_command_line(words)), input, output, error,
                              flags, environment);
}

}  // namespace

// The zero timeout makes this a poll that does not block. A process handle stays signalled once
// the process has ended, so repeated calls keep answering `ended`; a Child that owns no handle
// answers the same.
std::expected<ChildState, std::error_code> Child::check() {
    if (!m_owned) return ChildState::ended;
    switch (::WaitForSingleObject(reinterpret_cast<HANDLE>(m_native), 0)) {
        case WAIT_OBJECT_0: return ChildState::ended;
        case WAIT_TIMEOUT: return ChildState::running;
        default: return std::unexpected(last_error());
    }
}

// Closing the handle leaves the process running. Ownership is cleared first, so a second call does
// nothing and check no longer touches the closed handle.
void Child::release() {
    if (!m_owned) return;
    m_owned = false;
    ::CloseHandle(reinterpret_cast<HANDLE>(m_native));
}

std::expected<Child, std::error_code> start_program(const std::string& program,
                                                    std::span<const std::string_view> withheld) {
    const Handle null_device = open_null_device();
    if (!null_device.valid()) return std::unexpected(last_error());
    auto environment = environment_without(withheld);
    if (!environment) return std::unexpected(last_error());
    // No console to close and no console process group for Ctrl-C to reach;
    // outside the caller's job so that a terminal which ends its job on
    // closing does not end the program either.
    constexpr DWORD k_detached =
        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_BREAKAWAY_FROM_JOB;
    // One handle serves as all three streams. The child holds its own inherited copy, so ours may
    // close on return.
    const auto process = spawn(program, {}, null_device.get(), null_device.get(), null_device.get(),
                               k_detached, &*environment);
    if (!process) return std::unexpected(process.error());
    return Child(reinterpret_cast<std::intptr_t>(*process));
}

std::expected<CapturedRun, std::error_code> run_capture(const std::string& program,
                                                        std::span<const std::string> arguments) {
    // Both pipe ends start out inheritable. The write end must stay so for the child; the read end
    // has the flag removed just below.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) {
        return std::unexpected(last_error());
    }
    const Handle reader(read_end);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // Declared outside the block so that the result outlives the writer and is checked only once
    // the writer has closed.
    std::expected<HANDLE, std::error_code> spawned;
    {
        const Handle writer(write_end);
        const Handle null_device = open_null_device();
        if (!null_device.valid()) return std::unexpected(last_error());
        spawned = spawn(program, arguments, null_device.get(), writer.get(), null_device.get(), 0);
    }  // our copy of the write end closes here, so the read below ends with the child
    if (!spawned) return std::unexpected(spawned.error());
    const Handle process(*spawned);

    CapturedRun run;
    char buffer[4096];
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, so
    // waiting first could hang both sides. ERROR_BROKEN_PIPE is the normal end, reported once the
    // last write end is closed, including copies the child passed on.
    for (;;) {
        DWORD size = 0;
        if (!::ReadFile(reader.get(), buffer, sizeof buffer, &size, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            return std::unexpected(last_error());
        }
        if (size == 0) break;
        run.output.append(buffer, size);
    }
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD exit_code = 0;
    if (::GetExitCodeProcess(process.get(), &exit_code)) {
        // Large codes turn negative: 0xC0000005 becomes -1073741819.
        run.exit_status = static_cast<int>(exit_code);
    }
    return run;
}

bool program_exists(const std::string& program) { return find_program(program).has_value(); }

std::expected<std::vector<ProcessId>, std::error_code> list_processes_named(
    const std::string& program) {
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return std::unexpected(last_error());
    const std::wstring image = to_wide(program + ".exe");
    std::vector<ProcessId> found;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand. If it does fail, the loop does not
    // run and the result is an empty list, not an error.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (image == entry.szExeFile) {
            found.push_back(entry.th32ProcessID);
        }
    }
    return found;
}

// Windows reuses process ids, so the start time tells a process from a later one with the same id.
// GetProcessTimes wants all four outputs, though only the creation time is used.
std::expected<std::int64_t, std::error_code> process_start_time(ProcessId pid) {
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.valid()) return std::unexpected(last_error());
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(process.get(), &created, &ended, &kernel, &user)) {
        return std::unexpected(last_error());
    }
    return unix_nanoseconds(created);
}

// Termination is only requested here, with exit code 1; the process may still exist on return, and
// wait_until_gone can follow. The error is read before the handle's destructor runs.
std::expected<void, std::error_code> kill_process(ProcessId pid) {
    const Handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process.valid() || !::TerminateProcess(process.get(), 1)) {
        return std::unexpected(last_error());
    }
    return {};
}

// True means the process is known to have ended. A timeout gives false, and so does failing to
// open the process for another reason, such as denied access, since it may still be running.
bool wait_until_gone(ProcessId pid, std::chrono::milliseconds limit) {
    const Handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    // No such process any more.
    if (!process.valid()) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

}  // namespace quillmar::platform
