// SPDX-License-Identifier: Apache-2.0
// The one failure of the file functions that no system reports itself;
// compiled on every platform.

#include <string>

#include "platform/files.hpp"

namespace quillmar::platform {

namespace {

class FileErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "quillmar file"; }
    std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code not_regular_file_error() {
    static const FileErrorCategory category;
    return {1, category};
}

}  // namespace quillmar::platform
