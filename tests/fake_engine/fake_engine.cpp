// SPDX-License-Identifier: Apache-2.0
// A stand-in for the engine, installed as `quillmar_bin` in a folder of its
// own that the tests put first on PATH. Environment variables choose what it
// does:
//   QUILLMAR_FAKE_ENGINE_RECORDS  a folder; the engine writes a record of how
//                                 it was started to a file named by its PID
//   QUILLMAR_FAKE_ENGINE_MODE     "exit" ends it at once; otherwise it stays
//                                 alive until killed

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "(unset)" : value;
}

std::string stream_target(int fd) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error ? "(closed)" : target.string();
}

// Written beside its final name and renamed, so a reader never sees half.
void write_record(const std::filesystem::path& folder, int argc, char** argv) {
    const std::string pid = std::to_string(::getpid());
    const auto partial = folder / ("." + pid);
    {
        std::ofstream record(partial);
        record << "arguments=" << argc - 1 << '\n';
        for (int i = 1; i < argc; ++i)
            record << "argument=" << argv[i] << '\n';
        record << "QUILLMAR_PROD_SECRET=" << variable("QUILLMAR_PROD_SECRET") << '\n';
        record << "stdin=" << stream_target(0) << '\n';
        record << "stdout=" << stream_target(1) << '\n';
        record << "stderr=" << stream_target(2) << '\n';
        record << "session_leader=" << (::getsid(0) == ::getpid() ? "yes" : "no") << '\n';
        record << "folder=" << std::filesystem::current_path().string() << '\n';
    }
    std::filesystem::rename(partial, folder / pid);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* folder = std::getenv("QUILLMAR_FAKE_ENGINE_RECORDS")) {
        write_record(folder, argc, argv);
    }
    if (variable("QUILLMAR_FAKE_ENGINE_MODE") == "exit") return 3;
    for (;;)
        ::pause();
}
