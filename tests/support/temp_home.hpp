// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>

namespace quillmar::testing {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace quillmar::testing
