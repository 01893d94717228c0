// SPDX-License-Identifier: Apache-2.0
#pragma once

// A file descriptor closed when it goes out of scope (include only from
// *_posix.cpp). A negative one, from a failed open, is held and not closed.

#include <unistd.h>

namespace quillmar::platform {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor over; it is no longer closed here.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

}  // namespace quillmar::platform
