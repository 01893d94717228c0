// SPDX-License-Identifier: Apache-2.0
#include "temp_home.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quillmar::testing {

// Makes a uniquely named folder for a test and deletes it with its contents at the end of the
// object's life.
TempHome::TempHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmar-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X characters in place, so pattern now holds the real name.
    m_path = pattern;
}

TempHome::~TempHome() {
    std::error_code ignored;
    // A test may have taken permissions away from the folder, and without them its entries could
    // not be removed.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace quillmar::testing
