// SPDX-License-Identifier: Apache-2.0
#pragma once

// The asynchronous run time that network operations are driven on. Built
// once by the process entry and handed down to the operations that need it.

#include <expected>
#include <memory>
#include <string>

namespace asio {
class io_context;
}

namespace quillmar {

class Runtime {
public:
    // The cause as text when the run time cannot be built.
    [[nodiscard]] static std::expected<Runtime, std::string> build();

    Runtime(Runtime&&) noexcept;
    Runtime& operator=(Runtime&&) noexcept;
    ~Runtime();

    asio::io_context& io();

private:
    Runtime();
    std::unique_ptr<asio::io_context> m_io;
};

}  // namespace quillmar
