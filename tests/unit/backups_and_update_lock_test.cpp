// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "file_bytes.hpp"
#include "quillmar_external_utils/backups_and_update_lock.hpp"
#include "temp_home.hpp"

namespace quillmar::external_utils {
namespace {

namespace fs = std::filesystem;

using testing::read_file_bytes;
using testing::write_file_bytes;
// Checks how keep_backup treats a missing file and an existing one. Each test has its own home
// folder, and file() names a path whose settings folder does not exist until the test creates it.
class Backup : public ::testing::Test {
protected:
    std::string file() const { return (home.path() / "settings" / "config.qlmr").string(); }
    testing::TempHome home;
};

TEST_F(Backup, BackupMovesAnExistingFileOnlyAndKeepsItPrivate) {
    EXPECT_EQ(keep_backup(file()), std::nullopt);
    EXPECT_FALSE(fs::exists(file() + ".bak"));

    fs::create_directories(home.path() / "settings");
    // The byte FF never occurs in UTF-8, so this shows that the content is kept as bytes and not
    // treated as text.
    const std::string damaged = "damaged \xFF bytes";
    write_file_bytes(file(), damaged);
    ::chmod(file().c_str(), 0644);
    EXPECT_EQ(keep_backup(file()), file() + ".bak");
    EXPECT_EQ(read_file_bytes(file() + ".bak"), damaged);
    EXPECT_FALSE(fs::exists(file())) << "moved, not copied";
    // The file started as 0644 and must end as 0600; a rename alone would have kept the read bits
    // of group and others.
    EXPECT_EQ(fs::status(file() + ".bak").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace quillmar::external_utils
