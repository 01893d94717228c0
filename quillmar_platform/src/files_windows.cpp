// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// Must follow windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "file_target.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "win32_windows.hpp"

namespace quillmar::platform {

namespace {

// The classes keep handles as integers in m_handle; these two convert at each system call.
// INVALID_HANDLE_VALUE marks an object that owns nothing.
HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t value_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// A name no other writer picks: the target's name, the process id and
// random hex digits.
std::wstring temporary_name(const std::wstring& target) {
    std::array<std::byte, 6> random{};
    if (!secure_random(random)) random = {};
    std::wstring name = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    constexpr std::wstring_view digits = L"0123456789abcdef";
    // Two digits for each byte, high half first: 0x3F gives "3f".
    for (const std::byte b : random) {
        name.push_back(digits[std::to_integer<unsigned>(b) >> 4]);
        name.push_back(digits[std::to_integer<unsigned>(b) & 0xF]);
    }
    return name;
}

// No process has this id any more, or it has ended.
bool process_is_gone(std::uint32_t pid) {
    // SYNCHRONIZE is the one right that the wait below needs.
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    // An unknown id gives ERROR_INVALID_PARAMETER. Other errors, such as denied access, can come
    // from a running process, so they count as not gone.
    if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    // A process object stays as long as someone holds a handle to it, so a successful open does
    // not prove that the process runs. The object is signalled once the process has ended; a
    // timeout of 0 asks without waiting.
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// The file to replace for `target`: where a symbolic link points, with the
// missing folders above it created (the profile folder is the user's own);
// refused when something other than a file is there.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> prepare_replacement_target(
    std::filesystem::path target) {
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        // Resolves the link so that the file behind it is replaced and the link stays.
        // weakly_canonical accepts a last part that does not exist yet.
        target = std::filesystem::weakly_canonical(target, error);
        if (error) return std::unexpected(error);
    }
    const auto status = std::filesystem::status(target, error);
    // A target that does not exist is fine, as it will be created; a folder or a device is not.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return std::unexpected(not_regular_file_error());
    }
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return std::unexpected(error);
    }
    // The resolved path, so that the caller places its temporary file beside the real target.
    return target;
}

// Keeps `handle` when it is a disk file; closes anything else (a pipe, a
// console, a device), whose reads could wait for ever or never end.
[[nodiscard]] std::expected<HANDLE, std::error_code> disk_file_only(HANDLE handle) {
    // Takes the result of CreateFileW directly, so a failed open is reported here from the last
    // error before another call can change it.
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return std::unexpected(not_regular_file_error());
    }
    return handle;
}

}  // namespace

std::expected<std::string, HomeFolderError> home_folder() {
    PWSTR wide = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &wide))) {
        ::CoTaskMemFree(wide);
        return std::unexpected(HomeFolderError::not_found);
    }
    // `wide` belongs to the shell's allocator, so the text is copied out before it is freed.
    auto text = to_utf8_strict(wide);
    ::CoTaskMemFree(wide);
    // A folder that exists but has no UTF-8 form is told apart from one that was not found.
    if (!text) return std::unexpected(HomeFolderError::not_utf8);
    return *text;
}

char path_separator() { return '\\'; }

std::uint64_t logical_processor_count() {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    // The system counts only the processors of the current group here, at most 64.
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

bool is_not_found(const std::error_code& error) {
    // Compares the system's own codes: the first is for a missing file, the second for a missing
    // folder on the way to it.
    return error.category() == std::system_category() &&
           (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND);
}

// The profile folder's access rules keep its folders to the user.
std::optional<FolderProblem> folder_problem(const std::string&) { return std::nullopt; }

// Sharing everything keeps this short look from blocking other users of the file, and backup
// semantics are what lets a folder be opened at all.
std::expected<FileIdentity, std::error_code> file_identity(const std::string& path) {
    // Attributes only, the link itself rather than what it names.
    const HANDLE handle = ::CreateFileW(
        to_wide(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    // Read before CloseHandle, which may overwrite the last error.
    const std::error_code error = known ? std::error_code{} : last_error();
    ::CloseHandle(handle);
    if (!known) return std::unexpected(error);
    const auto wide = [](DWORD high, DWORD low) {
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and
        // low 5 give 4294967301.
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    // Symbolic links and junctions are reparse points, so they do not count as regular, as with
    // lstat on POSIX.
    constexpr DWORD k_not_plain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    // The information read by handle has no time of the last status change, so the write time
    // fills both `modified` and `changed`.
    const std::int64_t written = unix_nanoseconds(information.ftLastWriteTime);
    return FileIdentity{
        .device = information.dwVolumeSerialNumber,
        .inode = wide(information.nFileIndexHigh, information.nFileIndexLow),
        .size = wide(information.nFileSizeHigh, information.nFileSizeLow),
        .modified = written,
        .changed = written,
        .regular = (information.dwFileAttributes & k_not_plain) == 0,
    };
}

std::expected<InputFile, std::error_code> InputFile::open(const std::string& path) {
    // Sharing includes delete, so other processes may write, rename or remove the file while it is
    // open here.
    const auto handle = disk_file_only(::CreateFileW(
        to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return std::unexpected(handle.error());
    return InputFile(value_of(*handle));
}

std::expected<std::uint64_t, std::error_code> InputFile::size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(m_handle), &size)) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Always false, in line with folder_problem above: access is left to the rules of the profile
// folder.
std::expected<bool, std::error_code> InputFile::open_to_others() const { return false; }

InputFile::InputFile(InputFile&& other) noexcept : m_handle(other.m_handle) {
    // Marks the source as owning nothing, so that only one destructor closes the handle.
    other.m_handle = value_of(INVALID_HANDLE_VALUE);
}

InputFile::~InputFile() {
    if (handle_of(m_handle) != INVALID_HANDLE_VALUE) ::CloseHandle(handle_of(m_handle));
}

std::expected<std::size_t, std::error_code> InputFile::read_some(std::span<char> buffer) {
    DWORD read = 0;
    // ReadFile takes a 32-bit count. A plain cast would turn a buffer of exactly 4 GiB into a
    // request for 0 bytes, which looks like the end of the file; capped, it asks for 1 GiB and the
    // caller reads on.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!::ReadFile(handle_of(m_handle), buffer.data(), wanted, &read, nullptr)) {
        return std::unexpected(last_error());
    }
    // For a buffer that is not empty, 0 means the end of the file.
    return static_cast<std::size_t>(read);
}

// The profile folder's inherited permissions already keep its files to the
// user, so `Readers` changes nothing here.
std::expected<AtomicFile, std::error_code> AtomicFile::create(const std::string& path, Readers) {
    // A symbolic link is followed here, while the POSIX version refuses one.
    const auto prepared = prepare_replacement_target(std::filesystem::path(to_wide(path)));
    if (!prepared) return std::unexpected(prepared.error());
    const std::filesystem::path& target = *prepared;
    remove_stale_temporaries(target, process_is_gone);
    constexpr int k_attempts = 8;
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        const std::wstring temporary = temporary_name(target.wstring());
        // CREATE_NEW fails if the name is taken, so no existing file is overwritten. With a share
        // mode of 0 nobody else can open the file until the handle is closed.
        const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Only a taken name leads to another try with a new name; other errors are returned at
            // once.
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return std::unexpected(last_error());
        }
        // Both names are kept as UTF-8 and turned back into wide strings for each later system
        // call.
        return AtomicFile(value_of(handle), to_utf8(temporary), to_utf8(target.wstring()));
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_handle(other.m_handle),
      m_temporary(std::move(other.m_temporary)),
      m_target(std::move(other.m_target)) {
    // Without the reset of handle and name, the source's destructor would close the handle and
    // delete the file the new object still needs.
    other.m_handle = value_of(INVALID_HANDLE_VALUE);
    other.m_temporary.clear();
}

void AtomicFile::close_handle() {
    if (handle_of(m_handle) != INVALID_HANDLE_VALUE) ::CloseHandle(handle_of(m_handle));
    // Makes a second call harmless: the destructor calls this again after commit has already
    // closed the file.
    m_handle = value_of(INVALID_HANDLE_VALUE);
}

AtomicFile::~AtomicFile() {
    // The handle was opened without sharing, so the file cannot be deleted while it is open.
    close_handle();
    // commit clears the name once the move has succeeded; until then the unfinished file is
    // removed and the target stays as it was.
    if (!m_temporary.empty()) ::DeleteFileW(to_wide(m_temporary).c_str());
}

std::expected<std::size_t, std::error_code> AtomicFile::write_some(std::string_view bytes) {
    DWORD written = 0;
    // WriteFile also takes a 32-bit count, so larger input goes out in pieces of at most 1 GiB and
    // the caller continues from the returned count.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle_of(m_handle), bytes.data(), wanted, &written, nullptr)) {
        return std::unexpected(last_error());
    }
    return static_cast<std::size_t>(written);
}

std::expected<void, std::error_code> AtomicFile::commit() {
    // Contents go to disk before the name changes, so the target does not come to name data that
    // was never written out.
    if (!::FlushFileBuffers(handle_of(m_handle))) return std::unexpected(last_error());
    // The unshared handle would make the move fail, so it is closed first.
    close_handle();
    // Replaces the target in one call. Write-through holds the return until the move is on disk,
    // the part that sync_folder plays on POSIX. After a failure the temporary name stays set and
    // the destructor deletes the file.
    if (!::MoveFileExW(to_wide(m_temporary).c_str(), to_wide(m_target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::unexpected(last_error());
    }
    m_temporary.clear();
    return {};
}

std::expected<FileLock, std::error_code> FileLock::acquire(const std::string& path,
                                                           std::chrono::milliseconds limit) {
    const std::filesystem::path lock_path(to_wide(path));
    std::error_code error;
    if (lock_path.has_parent_path()) {
        std::filesystem::create_directories(lock_path.parent_path(), error);
    }
    // Still clear when the path has no folder part and nothing had to be created.
    if (error) return std::unexpected(error);
    // OPEN_ALWAYS creates the lock file or opens the one there. Sharing lets each contender open
    // it, so they compete for the lock below and not for the open.
    const auto opened = disk_file_only(::CreateFileW(
        lock_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened) return std::unexpected(opened.error());
    const HANDLE handle = *opened;
    const auto locked =
        wait_for_lock(limit, [handle]() -> std::expected<LockAttempt, std::error_code> {
            // All zero, so the locked range is the single byte at offset 0. A range may lie past
            // the end of the file, so an empty lock file works.
            OVERLAPPED first_byte{};
            if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                             &first_byte)) {
                return LockAttempt::taken;
            }
            // The answer to an immediate attempt while another handle holds the byte;
            // wait_for_lock decides whether to try again.
            if (::GetLastError() == ERROR_LOCK_VIOLATION) return LockAttempt::busy;
            return std::unexpected(last_error());
        });
    // FileLock does not own the handle yet, so it is closed here on a time-out or an error.
    if (!locked) {
        ::CloseHandle(handle);
        return std::unexpected(locked.error());
    }
    return FileLock(value_of(handle));
}

// The backup keeps the file's own access rules, which the profile folder gives.
std::expected<void, std::error_code> move_to_backup(const std::string& path,
                                                    const std::string& backup) {
    // Replaces an earlier backup and returns once the move is on disk. No handle is opened first,
    // because no mode has to change here.
    if (!::MoveFileExW(to_wide(path).c_str(), to_wide(backup).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::unexpected(last_error());
    }
    return {};
}

FileLock::FileLock(FileLock&& other) noexcept : m_handle(other.m_handle) {
    // The source must not close the handle, or the lock would end while its new owner relies on
    // it.
    other.m_handle = value_of(INVALID_HANDLE_VALUE);
}

// Closing the handle releases the lock.
FileLock::~FileLock() {
    if (handle_of(m_handle) != INVALID_HANDLE_VALUE) ::CloseHandle(handle_of(m_handle));
}

}  // namespace quillmar::platform
