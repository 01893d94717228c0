// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "spawn_windows.hpp"

#include <algorithm>
#include <vector>

#include "win32_windows.hpp"

namespace quillmar::platform {

std::expected<HANDLE, std::error_code> spawn_command_line(const std::wstring& file,
                                                          std::wstring command_line, HANDLE input,
                                                          HANDLE output, HANDLE error, DWORD flags,
                                                          std::wstring* environment) {
    std::vector<HANDLE> inherited;
    for (HANDLE handle : {input, output, error}) {
        if (std::ranges::find(inherited, handle) == inherited.end()) inherited.push_back(handle);
    }
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        return std::unexpected(last_error());
    }
    if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                     nullptr)) {
        const std::error_code failure = last_error();
        ::DeleteProcThreadAttributeList(attributes);
        return std::unexpected(failure);
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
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
    return process.hProcess;
}

}  // namespace quillmar::platform
