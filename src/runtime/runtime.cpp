// SPDX-License-Identifier: Apache-2.0
#include "runtime/runtime.hpp"

#include <asio/io_context.hpp>
#include <exception>

namespace quillmar {

// Owns the io_context behind a pointer, built with a concurrency hint of 1, and turns a standard
// exception thrown while building it into text.
Runtime::Runtime() : m_io(std::make_unique<asio::io_context>(1)) {}
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;
// Defaulted here, where io_context is a complete type, which unique_ptr needs to delete it.
Runtime::~Runtime() = default;

std::expected<Runtime, std::string> Runtime::build() {
    try {
        return Runtime();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// A Runtime that has been moved from holds a null pointer, so this must not be called on it.
asio::io_context& Runtime::io() { return *m_io; }

}  // namespace quillmar
