// SPDX-License-Identifier: Apache-2.0
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "errno_posix.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "spawn_posix.hpp"

namespace quillmar::platform {

namespace {

// Released children are remembered and reaped without blocking at the next
// process call, so a long console session that restarts the engine again and
// again does not collect zombies. Reaping by id, rather than ignoring SIGCHLD
// or waiting for any child, leaves other children's statuses to their owners.
class ReleasedChildren {
public:
    void add(pid_t pid) {
        const std::lock_guard lock(m_mutex);
        m_pids.push_back(pid);
    }

    void reap() {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_pids, [](pid_t pid) {
            const pid_t result = ::waitpid(pid, nullptr, WNOHANG);
            return result == pid || (result < 0 && errno == ECHILD);
        });
    }

private:
    std::mutex m_mutex;
    std::vector<pid_t> m_pids;
};

ReleasedChildren& released_children() {
    static ReleasedChildren children;
    return children;
}

// The start (up to `limit` bytes) of a small file of /proc/PID, or nothing
// when the process is gone.
std::optional<std::string> read_proc_file(std::string_view pid_text, std::string_view file,
                                          std::size_t limit = 512) {
    const std::string path = "/proc/" + std::string(pid_text) + "/" + std::string(file);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string buffer(limit, '\0');
    ssize_t size;
    do {
        size = ::read(fd, buffer.data(), buffer.size());
    } while (size < 0 && errno == EINTR);
    ::close(fd);
    if (size <= 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
}

// The real user id of the process: the first field of the "Uid:" line of
// /proc/PID/status, which comes early in the file.
std::optional<uid_t> real_user_id(std::string_view pid_text) {
    constexpr std::string_view k_label = "\nUid:";
    const auto status = read_proc_file(pid_text, "status", 2048);
    if (!status) return std::nullopt;
    std::size_t at = status->find(k_label);
    if (at == std::string::npos) return std::nullopt;
    at = status->find_first_not_of(" \t", at + k_label.size());
    if (at == std::string::npos) return std::nullopt;
    uid_t uid = 0;
    const char* first = status->data() + at;
    const auto [end, error] = std::from_chars(first, status->data() + status->size(), uid);
    if (error != std::errc() || end == first) return std::nullopt;
    return uid;
}

// The name the process runs under. The comm file is read rather than stat,
// which makes the kernel gather far more, because every process is asked.
std::optional<std::string> process_name(std::string_view pid_text) {
    auto name = read_proc_file(pid_text, "comm");
    if (name && name->ends_with('\n')) name->pop_back();
    return name;
}

// The fields of /proc/PID/stat after the name, which may hold blanks and
// parentheses: the state is the first of them, the start time the 20th.
std::vector<std::string_view> stat_fields_after_name(std::string_view stat) {
    std::vector<std::string_view> fields;
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return fields;
    for (std::size_t at = close + 1; at < stat.size();) {
        at = stat.find_first_not_of(" \n", at);
        if (at == std::string_view::npos) break;
        const std::size_t end = std::min(stat.find_first_of(" \n", at), stat.size());
        fields.push_back(stat.substr(at, end - at));
        at = end;
    }
    return fields;
}

// Gone, or ended and not yet reaped: the state after the name in
// /proc/PID/stat.
bool has_ended(std::string_view pid_text) {
    const auto stat = read_proc_file(pid_text, "stat");
    if (!stat) return true;
    const auto fields = stat_fields_after_name(*stat);
    if (fields.empty()) return true;
    const char state = fields.front().front();
    return state == 'Z' || state == 'X' || state == 'x';
}

std::int64_t nanoseconds(const timespec& time) {
    constexpr std::int64_t k_ns_per_second = 1'000'000'000;
    return std::int64_t{time.tv_sec} * k_ns_per_second + time.tv_nsec;
}

// The id a /proc entry names, or nothing for the entries that are not processes.
std::optional<ProcessId> process_id_of(std::string_view name) {
    ProcessId pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return pid;
}

}  // namespace

std::expected<ChildState, std::error_code> Child::check() {
    if (!m_owned) return ChildState::ended;
    const auto pid = static_cast<pid_t>(m_native);
    pid_t result;
    do {
        result = ::waitpid(pid, nullptr, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return std::unexpected(last_error());
    if (result == 0) return ChildState::running;
    m_owned = false;  // reaped: nothing is left to release
    return ChildState::ended;
}

void Child::release() {
    if (!m_owned) return;
    m_owned = false;
    released_children().add(static_cast<pid_t>(m_native));
}

std::expected<Child, std::error_code> start_program(const std::string& program,
                                                    std::span<const std::string_view> withheld) {
    released_children().reap();
    std::vector<char*> environment = environment_without(withheld);
    SpawnSetup setup(true);
    setup.null_device(STDIN_FILENO);
    setup.null_device(STDOUT_FILENO);
    setup.null_device(STDERR_FILENO);
    const auto pid = setup.spawn(program, {}, environment.data());
    if (!pid) return std::unexpected(pid.error());
    return Child(*pid);
}

std::expected<CapturedRun, std::error_code> run_capture(const std::string& program,
                                                        std::span<const std::string> arguments) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(last_error());
    std::expected<pid_t, std::error_code> pid;
    {
        SpawnSetup setup(false);
        setup.null_device(STDIN_FILENO);
        setup.duplicate(pipe_fds[1], STDOUT_FILENO);
        setup.null_device(STDERR_FILENO);
        pid = setup.spawn(program, arguments);
    }
    ::close(pipe_fds[1]);
    if (!pid) {
        ::close(pipe_fds[0]);
        return std::unexpected(pid.error());
    }
    CapturedRun run;
    std::error_code read_error;
    char buffer[4096];
    for (;;) {
        const ssize_t size = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (size > 0) {
            run.output.append(buffer, static_cast<std::size_t>(size));
        } else if (size == 0) {
            break;
        } else if (errno != EINTR) {
            read_error = last_error();
            break;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (read_error) return std::unexpected(read_error);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool program_exists(const std::string& program) {
    const auto is_program = [](const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) return is_program(program);
    // As posix_spawnp searches: PATH, an empty entry meaning the current
    // folder, and the system's default when PATH is unset.
    const auto path = environment_variable(Variable::path);
    const std::string_view folders = path ? std::string_view(*path) : "/bin:/usr/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string_view folder = folders.substr(start, end - start);
        if (is_program((folder.empty() ? std::string(".") : std::string(folder)) + "/" + program)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::expected<std::vector<ProcessId>, std::error_code> list_processes_named(
    const std::string& program) {
    released_children().reap();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return std::unexpected(last_error());
    // Engines are per user: another user's process of the same name is not ours
    // to report or stop, and root is no exception.
    const uid_t caller = ::getuid();
    std::vector<ProcessId> found;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name = entry->d_name;
        const auto pid = process_id_of(name);
        if (!pid) continue;
        if (process_name(name) == program && real_user_id(name) == caller && !has_ended(name))
            found.push_back(*pid);
    }
    ::closedir(proc);
    std::ranges::sort(found);
    return found;
}

std::expected<std::int64_t, std::error_code> process_start_time(ProcessId pid) {
    constexpr std::size_t k_start_field = 19;  // field 22 of the line, counted after the name
    const std::error_code gone(ESRCH, std::system_category());
    const std::error_code unreadable(EBADMSG, std::system_category());
    const auto stat = read_proc_file(std::to_string(pid), "stat", 1024);
    if (!stat) return std::unexpected(gone);
    const auto fields = stat_fields_after_name(*stat);
    if (fields.size() <= k_start_field) return std::unexpected(unreadable);
    std::uint64_t ticks = 0;
    const std::string_view text = fields[k_start_field];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ticks);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::unexpected(unreadable);
    }
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (ticks_per_second <= 0) return std::unexpected(last_error());
    const std::int64_t ns_per_tick = 1'000'000'000 / ticks_per_second;
    if (ticks > static_cast<std::uint64_t>(INT64_MAX / ns_per_tick)) {
        return std::unexpected(unreadable);
    }
    // The ticks count from boot on the clock that goes on during suspend;
    // the wall clock's distance to that clock now dates the boot.
    timespec wall{};
    timespec since_boot{};
    if (::clock_gettime(CLOCK_REALTIME, &wall) != 0 ||
        ::clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0) {
        return std::unexpected(last_error());
    }
    return nanoseconds(wall) - nanoseconds(since_boot) +
           static_cast<std::int64_t>(ticks) * ns_per_tick;
}

std::expected<void, std::error_code> kill_process(ProcessId pid) {
    // 0 and ids beyond pid_t would address process groups or every process.
    if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX)) {
        return std::unexpected(std::error_code(ESRCH, std::system_category()));
    }
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return std::unexpected(last_error());
    return {};
}

bool wait_until_gone(ProcessId pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string pid_text = std::to_string(pid);
    for (;;) {
        released_children().reap();
        if (has_ended(pid_text)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace quillmar::platform
