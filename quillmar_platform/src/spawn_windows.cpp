// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "spawn_windows.hpp"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "win32_windows.hpp"

namespace quillmar::platform {

// Builds a filtered environment block and starts programs with CreateProcessW. The two functions
// meet in the block: the first returns it as one string of zero-terminated entries, and the second
// takes it by mutable pointer, where null stands for this process's own environment.
// spawn_command_line names the standard handles in an attribute list, so other inheritable handles
// stay out of the child.
std::optional<std::wstring> environment_without(std::span<const std::string_view> withheld) {
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return std::nullopt;
    std::wstring kept;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring_view assignment(entry);
        // An entry such as "=C:=C:\work" keeps a drive's folder; its name follows the "=".
        const std::size_t equals = assignment.find(L'=', 1);
        // Without a second "=" the position is npos and the whole entry counts as the name.
        const std::wstring_view name = assignment.substr(0, equals);
        const bool hidden = std::ranges::any_of(withheld, [&](std::string_view secret) {
            const std::wstring wide = to_wide(secret);
            // Lengths are passed because `name` is a view with no terminator of its own.
            // Withholding "PATH" also hides "Path=...".
            return ::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), wide.c_str(),
                                          static_cast<int>(wide.size()), TRUE) == CSTR_EQUAL;
        });
        if (hidden) continue;
        kept.append(assignment);
        kept.push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(block);
    kept.push_back(L'\0');
    if (kept.size() == 1) kept.push_back(L'\0');  // an empty block still ends in two zeros
    return kept;
}

std::expected<HANDLE, std::error_code> spawn_command_line(const std::wstring& file,
                                                          std::wstring command_line, HANDLE input,
                                                          HANDLE output, HANDLE error, DWORD flags,
                                                          std::wstring* environment) {
    // The handle list must not name a handle twice, yet a caller may pass one null device for all
    // three streams.
    std::vector<HANDLE> inherited;
    for (HANDLE handle : {input, output, error}) {
        if (std::ranges::find(inherited, handle) == inherited.end()) inherited.push_back(handle);
    }
    // The first call is expected to fail; it only reports how much storage the list needs.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        return std::unexpected(last_error());
    }
    // The list keeps a pointer to the handles and does not copy them, so `inherited` must stay
    // alive and unchanged until the list is deleted.
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                     nullptr)) {
        // Saved first, since the clean-up may overwrite the last error.
        const std::error_code failure = last_error();
        ::DeleteProcThreadAttributeList(attributes);
        return std::unexpected(failure);
    }
    STARTUPINFOEXW startup{};
    // The size of the extended structure, which together with EXTENDED_STARTUPINFO_PRESENT makes
    // Windows read the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    // Shared by both attempts, so that they differ in flags alone. Inheritance must be TRUE for
    // the handle list to work, and CreateProcessW may write into the command line, which is why
    // this function takes its own copy.
    const auto create = [&](DWORD creation_flags) {
        return ::CreateProcessW(
            file.c_str(), command_line.data(), nullptr, nullptr, TRUE,
            creation_flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
            environment == nullptr ? nullptr : environment->data(), nullptr, &startup.StartupInfo,
            &process);
    };
    BOOL started = create(flags);
    // A job that does not allow breaking away refuses the flag; the program
    // then stays in the job.
    if (!started && (flags & CREATE_BREAKAWAY_FROM_JOB) != 0 &&
        ::GetLastError() == ERROR_ACCESS_DENIED) {
        started = create(flags & ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB));
    }
    const std::error_code failure = started ? std::error_code() : last_error();
    ::DeleteProcThreadAttributeList(attributes);
    if (!started) return std::unexpected(failure);
    ::CloseHandle(process.hThread);
    // The thread handle is closed above, so the process handle is the one left for the caller to
    // close.
    return process.hProcess;
}

}  // namespace quillmar::platform
