// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <string>

namespace quillmar::testing {

// A 64 KiB file system of its own (tmpfs) mounted on a folder, unmounted on
// destruction. Mounting needs privileges; without them `mounted` is false and
// `error` says why.
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }

    // Writes the file "filler" until the disk takes no more bytes.
    void fill() const;

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_error;
};

}  // namespace quillmar::testing
