// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "descriptor_posix.hpp"
#include "errno_posix.hpp"
#include "file_target.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"

namespace quillmar::platform {

namespace {

// Reads the home folder from the real user's password entry. It gives nothing when the lookup
// fails, no entry exists or the entry's folder is empty, so a returned string is never empty.
std::optional<std::string> password_database_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit; 16384 bytes then hold the entry's strings.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null, so
    // both have to be checked.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
        return std::nullopt;
    }
    // pw_dir points into `buffer`, which ends with this function, so the text is copied out.
    return std::string(found->pw_dir);
}

// A name no other writer picks: the target's name, the process id and
// random hex digits.
std::string temporary_name(const std::string& target) {
    std::array<std::byte, 6> random{};
    if (!secure_random(random)) random = {};
    std::string name = target + ".tmp-" + std::to_string(::getpid()) + "-";
    constexpr std::string_view digits = "0123456789abcdef";
    // Each byte becomes two digits, high half first: 0xA7 gives "a7". Six bytes make twelve
    // digits, as in "notes.txt.tmp-4210-" followed by those twelve.
    for (const std::byte b : random) {
        name.push_back(digits[std::to_integer<unsigned>(b) >> 4]);
        name.push_back(digits[std::to_integer<unsigned>(b) & 0xF]);
    }
    return name;
}

// No process has this id any more (one that exists under another user counts).
bool process_is_gone(std::uint32_t pid) {
    // Signal 0 delivers nothing and only checks that the process exists. The range check comes
    // first because 0 would address the caller's own process group, and a value above INT32_MAX
    // would turn negative in pid_t and address a group too. Such ids count as not gone.
    return pid > 0 && pid <= INT32_MAX && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Makes a rename durable; a failure here loses nothing already renamed.
void sync_folder(const std::filesystem::path& folder) {
    // The parent path of a bare file name is empty, which means the current folder.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Creates `folder` and the missing folders above it, each for its owner
// alone; folders that exist are left as they are.
[[nodiscard]] std::expected<void, std::error_code> make_folders(
    const std::filesystem::path& folder) {
    // A bare file name has no folder part, and the recursion upwards from a relative path ends
    // here as well.
    if (folder.empty()) return {};
    struct stat status {};
    // stat follows links, so a link to an existing folder counts as that folder.
    if (::stat(folder.c_str(), &status) == 0) return {};
    // The parent of "/" is "/" itself; without the comparison the recursion could go on for ever.
    // Parents come first: for a/b/c with only a present, b is made and then c.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto above = make_folders(folder.parent_path()); !above) return above;
    }
    // EEXIST means that another process made the folder between the stat and this call, which
    // serves just as well.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error());
    return {};
}

// As the system reports a link that O_NOFOLLOW did not follow.
std::error_code symbolic_link_error() { return {ELOOP, std::system_category()}; }

// Opens the regular file at `path` with `flags`, never through a link at it.
// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; once the
// file is known to be regular the flag goes again, so that reads wait for
// data as always even on a file system that would honour it. O_NOCTTY: a
// terminal met here must not become the controlling terminal of an engine.
[[nodiscard]] std::expected<int, std::error_code> open_regular(const std::string& path, int flags,
                                                               mode_t mode = 0) {
    // `file` owns the descriptor from here on, so each early return below closes it.
    Descriptor file(
        ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, mode));
    if (file.get() < 0) return std::unexpected(last_error());
    struct stat status {};
    // Asks about the descriptor, not the path, so the answer holds for the very file opened even
    // if the path is renamed meanwhile.
    if (::fstat(file.get(), &status) != 0) return std::unexpected(last_error());
    if (!S_ISREG(status.st_mode)) return std::unexpected(not_regular_file_error());
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
    // O_NONBLOCK is taken out.
    const int open_flags = ::fcntl(file.get(), F_GETFL);
    if (open_flags < 0 || ::fcntl(file.get(), F_SETFL, open_flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_error());
    }
    // From here the caller has to close the descriptor.
    return file.release();
}

}  // namespace

// A folder that cannot be examined, such as one not made yet, is reported as no problem. Reading
// by others is accepted and writing is not: 0755 passes, 0775 is open_to_others. The owner is
// checked before the mode.
std::optional<FolderProblem> folder_problem(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
    if (status.st_uid != ::geteuid()) return FolderProblem::other_owner;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FolderProblem::open_to_others;
    return std::nullopt;
}

std::expected<std::string, HomeFolderError> home_folder() {
    const auto home = environment_variable(Variable::home);
    // An empty variable counts as unset; the password database is asked next.
    if (home && !home->empty()) return *home;
    if (auto entry = password_database_home()) return *entry;
    return std::unexpected(HomeFolderError::not_found);
}

char path_separator() { return '/'; }

std::uint64_t logical_processor_count() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the number is unknown; the result is at least 1.
    return count > 0 ? static_cast<std::uint64_t>(count) : 1;
}

bool is_not_found(const std::error_code& error) {
    // not_a_directory belongs here because nothing can exist at a/b when a is a plain file.
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::expected<FileIdentity, std::error_code> file_identity(const std::string& path) {
    struct stat status {};
    // lstat describes a link itself, so `regular` is false for a link even when it leads to a
    // regular file.
    if (::lstat(path.c_str(), &status) != 0) return std::unexpected(last_error());
    constexpr std::int64_t k_ns_per_second = 1'000'000'000;
    // Device and inode tell one file from another put in its place; size and times tell a change
    // of the same file. `changed` also moves on a change of mode or owner, which leaves `modified`
    // alone. Times are joined into nanoseconds: 2 s and 5 ns give 2'000'000'005.
    return FileIdentity{
        .device = static_cast<std::uint64_t>(status.st_dev),
        .inode = static_cast<std::uint64_t>(status.st_ino),
        .size = static_cast<std::uint64_t>(status.st_size),
        .modified = status.st_mtim.tv_sec * k_ns_per_second + status.st_mtim.tv_nsec,
        .changed = status.st_ctim.tv_sec * k_ns_per_second + status.st_ctim.tv_nsec,
        .regular = S_ISREG(status.st_mode),
    };
}

std::expected<InputFile, std::error_code> InputFile::open(const std::string& path) {
    const auto fd = open_regular(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    return InputFile(*fd);
}

std::expected<std::uint64_t, std::error_code> InputFile::size() const {
    struct stat status {};
    if (::fstat(static_cast<int>(m_handle), &status) != 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(status.st_size);
}

std::expected<bool, std::error_code> InputFile::open_to_others() const {
    struct stat status {};
    if (::fstat(static_cast<int>(m_handle), &status) != 0) return std::unexpected(last_error());
    // Stricter than folder_problem: a single permission bit for group or others is enough, so 0640
    // counts as open and 0600 does not.
    return status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

// The -1 left behind keeps the moved-from object from closing a descriptor it no longer owns.
InputFile::InputFile(InputFile&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }

InputFile::~InputFile() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
}

// May return fewer bytes than asked for. For a buffer that is not empty, 0 means the end of the
// file.
std::expected<std::size_t, std::error_code> InputFile::read_some(std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(m_handle), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        // A signal that arrived before any data is no failure; the read starts again.
        if (errno != EINTR) return std::unexpected(last_error());
    }
}

std::expected<AtomicFile, std::error_code> AtomicFile::create(const std::string& path,
                                                              Readers readers) {
    const bool owner_only = readers == Readers::owner_only;
    const std::filesystem::path target(path);
    struct stat existing {};
    // A link at the path is refused below, since the rename in commit would replace the link and
    // not the file it names.
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) return std::unexpected(symbolic_link_error());
    if (exists && !S_ISREG(existing.st_mode)) return std::unexpected(not_regular_file_error());
    // The temporary file lies beside the target, so the folder must exist before it. Sharing a
    // folder also lets commit use a plain rename, which does not work across file systems.
    if (auto folders = make_folders(target.parent_path()); !folders) {
        return std::unexpected(folders.error());
    }
    remove_stale_temporaries(target, process_is_gone);
    constexpr int k_attempts = 8;
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        std::string temporary = temporary_name(target.string());
        // O_EXCL fails when the name is taken, even by a link, so no other file is ever opened for
        // writing here. The umask still narrows 0666.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              owner_only ? 0600 : 0666);
        if (fd < 0) {
            // Only a taken name is worth another try with new random digits; other errors end the
            // call at once.
            if (errno == EEXIST) continue;
            return std::unexpected(last_error());
        }
        // Keep the permissions the operator gave the file being replaced.
        if (owner_only) {
            ::fchmod(fd, 0600);
        } else if (exists) {
            ::fchmod(fd, existing.st_mode & 07777);
        }
        return AtomicFile(fd, std::move(temporary), target.string());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_handle(other.m_handle),
      m_temporary(std::move(other.m_temporary)),
      m_target(std::move(other.m_target)) {
    // The source must forget both handle and name, or its destructor would close the descriptor
    // and delete the file the new object is writing. A moved-from string need not be empty, hence
    // the clear.
    other.m_handle = -1;
    other.m_temporary.clear();
}

void AtomicFile::close_handle() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

AtomicFile::~AtomicFile() {
    close_handle();
    // The name is still set unless commit succeeded, so an abandoned or failed write removes its
    // temporary file and leaves the target as it was.
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

// May take only part of `bytes`; the caller has to go on from the returned count.
std::expected<std::size_t, std::error_code> AtomicFile::write_some(std::string_view bytes) {
    for (;;) {
        const ssize_t n = ::write(static_cast<int>(m_handle), bytes.data(), bytes.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(last_error());
    }
}

std::expected<void, std::error_code> AtomicFile::commit() {
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete contents.
    if (::fsync(static_cast<int>(m_handle)) != 0) return std::unexpected(last_error());
    const int fd = static_cast<int>(m_handle);
    // Forgotten before the close, because a descriptor may be gone even when close reports an
    // error, and the destructor must not close its number again.
    m_handle = -1;
    if (::close(fd) != 0) return std::unexpected(last_error());
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) return std::unexpected(last_error());
    // The temporary name now belongs to no file of this object, so the destructor has nothing to
    // delete.
    m_temporary.clear();
    sync_folder(std::filesystem::path(m_target).parent_path());
    return {};
}

std::expected<FileLock, std::error_code> FileLock::acquire(const std::string& path,
                                                           std::chrono::milliseconds limit) {
    if (auto folders = make_folders(std::filesystem::path(path).parent_path()); !folders) {
        return std::unexpected(folders.error());
    }
    // Read-only is enough for flock; owner-only, so no other user can hold it.
    const auto opened = open_regular(path, O_RDONLY | O_CREAT, 0600);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;
    // LOCK_NB makes each attempt return at once, which leaves the waiting and the time limit to
    // wait_for_lock. An interrupted attempt is repeated here and not reported as busy.
    const auto locked = wait_for_lock(limit, [fd]() -> std::expected<LockAttempt, std::error_code> {
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockAttempt::taken;
            if (errno == EWOULDBLOCK) return LockAttempt::busy;
            if (errno != EINTR) return std::unexpected(last_error());
        }
    });
    // No object owns `fd` until FileLock takes it below, so a failure has to close it by hand.
    if (!locked) {
        ::close(fd);
        return std::unexpected(locked.error());
    }
    return FileLock(fd);
}

std::expected<void, std::error_code> move_to_backup(const std::string& path,
                                                    const std::string& backup) {
    // Opened first, so that the mode changed is the one of the file renamed.
    const auto opened = open_regular(path, O_RDONLY);
    if (!opened) return std::unexpected(opened.error());
    const Descriptor file(*opened);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return std::unexpected(last_error());
    // Drops everything but the owner's read and write before the backup name appears: 0644 becomes
    // 0600, while 0400 has nothing to drop and is left alone.
    if ((status.st_mode & 07777 & ~mode_t{0600}) != 0 &&
        ::fchmod(file.get(), status.st_mode & 0600) != 0) {
        return std::unexpected(last_error());
    }
    // An existing file at `backup` is replaced.
    if (::rename(path.c_str(), backup.c_str()) != 0) return std::unexpected(last_error());
    sync_folder(std::filesystem::path(backup).parent_path());
    return {};
}

// A moved-from lock must not close the descriptor, since that would release the lock under its new
// owner.
FileLock::FileLock(FileLock&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }

// Closing the descriptor releases the lock.
FileLock::~FileLock() {
    if (m_handle >= 0) ::close(static_cast<int>(m_handle));
}

}  // namespace quillmar::platform
