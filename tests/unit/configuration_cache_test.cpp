// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "configuration_sample.hpp"
#include "file_bytes.hpp"
#include "quillmar_external_utils/configuration_cache.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "temp_home.hpp"

namespace quillmar::external_utils {
namespace {

namespace fs = std::filesystem;

// A record told apart by its port; every port of four digits gives a file of
// the same size.
Configuration with_port(std::uint16_t port) {
    Configuration configuration = sample_configuration();
    configuration.setup.port = port;
    return configuration;
}

class ConfigurationCache : public ::testing::Test {
protected:
    std::string file() const { return (home.path() / "config.qlmr").string(); }

    std::uint16_t port_read() const {
        const auto read = read_from_file_cached(file());
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().text);
        return read ? read->setup.port : 0;
    }

    // The same file (same inode) written over with a record of the same size.
    void rewrite_in_place(std::uint16_t port) const {
        const std::string bytes = testing::read_file_bytes(file());
        ASSERT_TRUE(write_to_file(with_port(port), file() + ".new"));
        const std::string replacement = testing::read_file_bytes(file() + ".new");
        ASSERT_EQ(replacement.size(), bytes.size());
        std::fstream(file(), std::ios::in | std::ios::out | std::ios::binary) << replacement;
    }

    testing::TempHome home;
};

TEST_F(ConfigurationCache, EveryChangeIsSeenAndNoFailureIsKept) {
    ASSERT_TRUE(write_to_file(with_port(1001), file()));
    EXPECT_EQ(port_read(), 1001);
    // Within the same tick of the file system's clock: same file, same size.
    rewrite_in_place(1002);
    EXPECT_EQ(port_read(), 1002);
    ASSERT_TRUE(write_to_file(with_port(1003), file()));
    EXPECT_EQ(port_read(), 1003);

    testing::write_file_bytes(file(), "damaged");
    EXPECT_FALSE(read_from_file_cached(file()));
    ASSERT_TRUE(write_to_file(with_port(1004), file()));
    EXPECT_EQ(port_read(), 1004);
    fs::remove(file());
    EXPECT_FALSE(read_from_file_cached(file()));
}

TEST_F(ConfigurationCache, AFileKeptSinceItSettledStillShowsEachChange) {
    ASSERT_TRUE(write_to_file(with_port(2001), file()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(port_read(), 2001);
    EXPECT_EQ(port_read(), 2001);
    rewrite_in_place(2002);
    EXPECT_EQ(port_read(), 2002);
    ASSERT_TRUE(write_to_file(with_port(2003), file()));
    EXPECT_EQ(port_read(), 2003);
    // Another file is another file, even when this one is kept.
    ASSERT_TRUE(write_to_file(with_port(2004), file() + ".other"));
    EXPECT_EQ(read_from_file_cached(file() + ".other")->setup.port, 2004);
}

}  // namespace
}  // namespace quillmar::external_utils
