// SPDX-License-Identifier: Apache-2.0
// Windows programs for the wine tests, one source built three times (the
// helper's name selects what it does):
//
// - wmic.exe and tasklist.exe answer the one query each that quillmar asks,
//   as the real tools of Windows 10 do, where wine's own cannot (its wmic
//   does not support `where`, its tasklist prints nothing). They read the
//   process snapshot as the real tools read the system, and refuse any other
//   command line, so the test also proves what quillmar asked.
// - launch.exe runs a program with a command line that holds an unpaired
//   surrogate, which no Linux command line can carry into wine:
//   `launch.exe <program> <words...>`, where the word {lone-surrogate}
//   becomes U+D800.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// Must follow windows.h.
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int k_usage_status = 3;

std::vector<std::wstring> arguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> words(wide, wide + count);
    ::LocalFree(wide);
    return words;
}

// The rest of the command line after the program's own name, as typed.
std::wstring raw_arguments() {
    std::wstring line = ::GetCommandLineW();
    std::size_t end = 0;
    if (!line.empty() && line[0] == L'"') {
        end = line.find(L'"', 1);
        end = end == std::wstring::npos ? line.size() : end + 1;
    } else {
        end = line.find(L' ');
        if (end == std::wstring::npos) end = line.size();
    }
    while (end < line.size() && line[end] == L' ')
        ++end;
    return line.substr(end);
}

std::vector<DWORD> processes_named(const std::wstring& image) {
    std::vector<DWORD> found;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (::CompareStringOrdinal(entry.szExeFile, -1, image.c_str(), -1, TRUE) == CSTR_EQUAL) {
            found.push_back(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    return found;
}

void write_bytes(const std::string& bytes) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
                &written, nullptr);
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Into a pipe or a file, wmic writes UTF-16LE after a byte-order mark.
int wmic() {
    const std::wstring expected = L"process where name='quillmar_bin.exe' get ProcessId";
    if (raw_arguments() != expected) {
        std::fputs("wmic stand-in: unexpected command line\n", stderr);
        return k_usage_status;
    }
    const std::vector<DWORD> found = processes_named(L"quillmar_bin.exe");
    if (found.empty()) {
        std::fputs("No Instance(s) Available.\r\n", stderr);
        return 0;
    }
    std::string text = padded("ProcessId", 11) + "\r\n";
    for (const DWORD pid : found)
        text += padded(std::to_string(pid), 11) + "\r\n";
    text += "\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    write_bytes(bytes);
    return 0;
}

// tasklist writes the console's code page; these texts are ASCII.
int tasklist() {
    const std::vector<std::wstring> words = arguments();
    if (words.size() != 3 || words[1] != L"/FI" || words[2] != L"IMAGENAME eq quillmar_bin.exe") {
        std::fputs("tasklist stand-in: unexpected command line\n", stderr);
        return k_usage_status;
    }
    const std::vector<DWORD> found = processes_named(L"quillmar_bin.exe");
    if (found.empty()) {
        write_bytes("INFO: No tasks are running which match the specified criteria.\r\n");
        return 0;
    }
    std::string text =
        "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
        "========================= ======== ================ =========== ============\r\n";
    for (const DWORD pid : found) {
        std::string pid_text = std::to_string(pid);
        text += padded("quillmar_bin.exe", 25) + " " + std::string(8 - pid_text.size(), ' ') +
                pid_text + " Console                    1      5,120 K\r\n";
    }
    write_bytes(text);
    return 0;
}

int launch() {
    std::vector<std::wstring> words = arguments();
    if (words.size() < 2) return k_usage_status;
    std::wstring line;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::wstring word = words[i] == L"{lone-surrogate}" ? std::wstring(1, L'\xD800') : words[i];
        if (!line.empty()) line.push_back(L' ');
        line += L"\"" + word + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(words[1].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &process)) {
        std::fprintf(stderr, "launch: CreateProcessW failed with %lu\n", ::GetLastError());
        return k_usage_status;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = k_usage_status;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

}  // namespace

int main() {
    wchar_t path[MAX_PATH];
    const DWORD size = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, size);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (::CompareStringOrdinal(name.c_str(), -1, L"wmic.exe", -1, TRUE) == CSTR_EQUAL)
        return wmic();
    if (::CompareStringOrdinal(name.c_str(), -1, L"tasklist.exe", -1, TRUE) == CSTR_EQUAL) {
        return tasklist();
    }
    return launch();
}
