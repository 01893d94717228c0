// SPDX-License-Identifier: Apache-2.0
#include "small_disk.hpp"

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillmar::testing {

// Gives a test a file system small enough to fill completely. The constructor keeps a failed mount
// as a state to ask about instead of throwing, and the destructor detaches only what was mounted.
SmallDisk::SmallDisk(const std::filesystem::path& folder) : m_folder(folder) {
    std::filesystem::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0) {
        m_mounted = true;
    } else {
        m_error = std::strerror(errno);
    }
}

SmallDisk::~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
}

// Call this only once mounted() is true; otherwise the bytes go to the file system that holds the
// folder.
void SmallDisk::fill() const {
    std::FILE* filler = std::fopen((m_folder / "filler").c_str(), "wb");
    if (filler == nullptr) return;
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    // Whole blocks stop at the first short write, and single bytes then use up whatever is left.
    while (std::fputc('x', filler) != EOF) {
    }
    std::fclose(filler);
}

}  // namespace quillmar::testing
