// SPDX-License-Identifier: Apache-2.0
#pragma once

// Files and folders: the home folder, the processor count, reading a file and
// replacing a file so that readers never see it half-written. Paths are UTF-8
// texts; each platform converts them to its own form.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quillmar::platform {

enum class HomeFolderError { not_found, not_utf8 };

// The operator's home folder: $HOME, else the password database on POSIX;
// the profile known folder on Windows.
[[nodiscard]] std::expected<std::string, HomeFolderError> home_folder();

// The separator the platform puts between path components.
char path_separator();

// The number of logical processors the system reports; at least 1.
std::uint64_t logical_processor_count();

// True when the error says the file (or a folder above it) does not exist.
bool is_not_found(const std::error_code& error);

// What tells one state of a file from another without reading it: the file
// (device and inode; volume and file index on Windows), its size and its
// modification and change times. A file replaced or rewritten gets another.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970-01-01 UTC
    std::int64_t changed = 0;   // (Windows keeps no change time: the last write)
    bool regular = false;       // a plain file, not a link or anything else

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` itself (a symbolic link is not
// followed), or the system's error.
[[nodiscard]] std::expected<FileIdentity, std::error_code> file_identity(const std::string& path);

// Why a folder may not hold this program's files: it belongs to another user
// than the caller (root included), or users other than its owner may add,
// remove or rename files in it.
enum class FolderProblem { other_owner, open_to_others };

// The problem with `folder`, or nothing when it is the caller's and closed to
// others, or is missing. On Windows always nothing: the profile folder's
// own access rules apply.
std::optional<FolderProblem> folder_problem(const std::string& folder);

// On POSIX, a symbolic link at the last component of a path is never
// followed when opening, locking, replacing or moving a file: the operation
// fails with std::errc::too_many_symbolic_link_levels and changes nothing.
// Folders this module creates are its owner's alone (mode 0700).
//
// Opening, locking, replacing and moving a file take only a regular file (on
// Windows, a disk file) or, where one may be created, none. Anything else (a
// FIFO, a device, a folder, a socket) is refused with not_regular_file_error()
// and left as it is, unread and without waiting: a FIFO would hold an open
// until some writer came, and a device may never end.

// The error of that refusal; its message is "not a regular file".
std::error_code not_regular_file_error();

// A file open for reading; closed on destruction.
class InputFile {
public:
    [[nodiscard]] static std::expected<InputFile, std::error_code> open(const std::string& path);

    // The file's size now, from one status call (nothing is read).
    [[nodiscard]] std::expected<std::uint64_t, std::error_code> size() const;

    // Whether users other than the caller may read or write the file: it
    // belongs to another user, or has any of the POSIX group and other
    // permission bits. On Windows always false: the profile folder's own
    // access rules apply.
    [[nodiscard]] std::expected<bool, std::error_code> open_to_others() const;

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    // Reads up to `buffer.size()` bytes; 0 means the end of the file.
    [[nodiscard]] std::expected<std::size_t, std::error_code> read_some(std::span<char> buffer);

private:
    explicit InputFile(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle;
};

// Replaces a file as a whole: the bytes go to a fresh temporary file in the
// target's folder, which `commit` syncs to disk and renames over the target.
// Until then the previous file stays untouched; a temporary file that is not
// committed is removed on destruction.
// Who may read a file that AtomicFile writes: as the file being replaced
// allowed (a new file as the process's defaults say), or its owner alone
// (POSIX mode 0600; on Windows the profile folder's own access rules apply).
enum class Readers { as_before, owner_only };

class AtomicFile {
public:
    // Creates the missing folders above `path` and the temporary file.
    // Temporary files of this target left by a writer whose process is gone
    // are removed first.
    [[nodiscard]] static std::expected<AtomicFile, std::error_code> create(
        const std::string& path, Readers readers = Readers::as_before);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    ~AtomicFile();

    // Writes some of `bytes`; returns how many were taken (0 when none).
    [[nodiscard]] std::expected<std::size_t, std::error_code> write_some(std::string_view bytes);

    // Syncs and closes the temporary file and renames it over the target.
    [[nodiscard]] std::expected<void, std::error_code> commit();

private:
    AtomicFile(std::intptr_t handle, std::string temporary, std::string target)
        : m_handle(handle), m_temporary(std::move(temporary)), m_target(std::move(target)) {}
    void close_handle();

    std::intptr_t m_handle;
    std::string m_temporary;  // empty once committed or moved from
    std::string m_target;
};

// Renames the file at `path` to `backup`, replacing what is there, and
// leaves it readable and writable by its owner at most (POSIX): the damaged
// file may have been readable by others, and a backup is rarely looked at.
[[nodiscard]] std::expected<void, std::error_code> move_to_backup(const std::string& path,
                                                                  const std::string& backup);

// An advisory lock that serialises cooperating writers: held on a lock file
// (flock on POSIX, LockFileEx on Windows) from `acquire` until destruction.
// Readers that take no lock are not held up.
class FileLock {
public:
    // Locks the file at `path`, created (with the folders above it) when
    // missing, waiting up to `limit` while another holder has it. Fails with
    // the system's error, or std::errc::timed_out when the wait ran out.
    [[nodiscard]] static std::expected<FileLock, std::error_code> acquire(
        const std::string& path, std::chrono::milliseconds limit);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle;
};

}  // namespace quillmar::platform
