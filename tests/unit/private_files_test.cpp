// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "configuration_sample.hpp"
#include "file_bytes.hpp"
#include "quillmar_external_utils/backups_and_update_lock.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "quillmar_external_utils/private_files.hpp"
#include "temp_home.hpp"
#include "waiting_fifo.hpp"

namespace quillmar::external_utils {
namespace {

namespace fs = std::filesystem;

using testing::read_file_bytes;
using testing::write_file_bytes;
// The ways a file under `.quillmar` is refused, and what each operation says:
// the path and why, with nothing read, written, moved or created.
template <class T>
std::string error_text(const std::expected<T, IoError>& result) {
    // A success has no error text, so it yields a fixed word; an operation that wrongly goes
    // through then fails the comparison by showing "succeeded".
    return result ? "succeeded" : result.error().text;
}

// The fixture creates no folder itself: a test makes folder() first, or leaves that to the write
// it starts with.
class PrivateFolder : public ::testing::Test {
protected:
    fs::path folder() const { return home.path() / ".quillmar" / "settings"; }
    std::string file() const { return (folder() / "config.qlmr").string(); }

    // Every operation on the file fails with `text`.
    void expect_refused(const std::string& text) const {
        // The readers, the writer, the backup and the bare check must agree on the exact text. The
        // write and the backup would change the disk if they went through, so callers look at the
        // files afterwards.
        EXPECT_EQ(error_text(read_from_file(file())), text);
        EXPECT_EQ(error_text(read_whole_file(file())), text);
        EXPECT_EQ(error_text(read_secrets_file(file())), text);
        EXPECT_EQ(error_text(write_to_file(sample_configuration(), file())), text);
        EXPECT_EQ(error_text(keep_backup(file())), text);
        EXPECT_EQ(error_text(check_private_file(file())), text);
    }

    testing::TempHome home;
};

TEST_F(PrivateFolder, ALinkedFileIsRefusedAndWhereItPointsIsUntouched) {
    fs::create_directories(folder());
    // The target exists and can be read, so the refusal has to come from the link itself and not
    // from a missing file.
    const fs::path outside = home.path() / "outside";
    write_file_bytes(outside, "not a configuration");
    fs::create_symlink(outside, file());
    expect_refused(file() + " is a symbolic link, which is not followed");
    EXPECT_EQ(read_file_bytes(outside), "not a configuration");

    // A lock file that points somewhere missing does not make it.
    fs::create_symlink(home.path() / "made-by-the-lock", file() + ".lock");
    EXPECT_EQ(error_text(lock_for_update(file())),
              file() + ".lock is a symbolic link, which is not followed");
    EXPECT_FALSE(fs::exists(home.path() / "made-by-the-lock"));
    // keep_backup has already run inside expect_refused, so this shows that the refused backup
    // left nothing behind.
    EXPECT_FALSE(fs::exists(file() + ".bak"));
}

// A FIFO made where a file belongs would hold every open for reading until
// some writer came; it and a folder are refused at once instead.
TEST_F(PrivateFolder, AFifoOrAFolderInPlaceOfAFileIsRefusedWithoutWaiting) {
    fs::create_directories(folder());
    const std::string refused = file() + " is not a regular file; it is not used";
    {
        // Both FIFOs are in place before the first operation, and the block ends the two helpers
        // before file() is made again as a folder.
        const testing::WaitingFifo fifo(file());
        const testing::WaitingFifo lock(file() + ".lock");
        expect_refused(refused);
        EXPECT_EQ(error_text(lock_for_update(file())),
                  file() + ".lock is not a regular file; it is not used");
        EXPECT_FALSE(fifo.waited_on());
        EXPECT_FALSE(lock.waited_on());
        // A write that renamed a new file over this path would leave a regular file here, so the
        // type shows that the refused write kept its hands off.
        EXPECT_EQ(fs::status(file()).type(), fs::file_type::fifo);
    }
    fs::remove(file());
    fs::create_directory(file());
    expect_refused(refused);
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_FALSE(fs::exists(file() + ".bak"));
}

TEST_F(PrivateFolder, AFolderOthersCanWriteToIsRefused) {
    // Unlike the tests above, this one makes no folder before the write, which must succeed all
    // the same.
    ASSERT_TRUE(write_to_file(sample_configuration(), file()).has_value());
    const std::string written = read_file_bytes(file());
    // The added bit is taken off at the end of each round, so just one folder is open at a time
    // and the text must name that one, be it the file's own folder or the one above it.
    for (const fs::path& open : {home.path() / ".quillmar", folder()}) {
        SCOPED_TRACE(open.string());
        fs::permissions(open, fs::perms::group_write, fs::perm_options::add);
        expect_refused(open.string() + " is writable by group or others; its files are not used");
        EXPECT_EQ(error_text(lock_for_update(file())),
                  open.string() + " is writable by group or others; its files are not used");
        fs::permissions(open, fs::perms::group_write, fs::perm_options::remove);
    }
    // Each round tried a write, a backup and a lock, so the bytes and the two missing files show
    // that none of them got as far as the disk.
    EXPECT_EQ(read_file_bytes(file()), written);
    EXPECT_FALSE(fs::exists(file() + ".lock"));
    EXPECT_FALSE(fs::exists(file() + ".bak"));

    // Folders above `.quillmar` are the system's business, not this check's.
    fs::permissions(home.path(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(read_from_file(file()), sample_configuration());
}

TEST_F(PrivateFolder, AnOversizedConfigurationIsRefusedUnread) {
    fs::create_directories(folder());
    {
        // Seeking to the limit and writing one byte there gives a size of limit + 1; the hole
        // before it takes next to no disk space.
        std::ofstream sparse(file(), std::ios::binary);
        sparse.seekp(static_cast<std::streamoff>(k_max_configuration_size));
        sparse.put(' ');
    }
    ASSERT_EQ(fs::file_size(file()), k_max_configuration_size + 1);
    const auto read = read_from_file(file());
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text, "Data integrity check failed");
}

TEST_F(PrivateFolder, ASecretsFileIsReadOnlyWhileItIsItsOwnersAlone) {
    fs::create_directories(folder());
    write_file_bytes(file(), "*:*:root:pw\n");
    // None of these modes has a bit for group or others. The owner's own bits do not matter: 0400
    // lacks write and 0700 adds execute, and both are accepted.
    for (const ::mode_t mode : {0600u, 0400u, 0700u}) {
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
        EXPECT_EQ(read_secrets_file(file()), "*:*:root:pw\n") << std::oct << mode;
    }
    // A lone write bit (0620, 0602) or execute bit (0610) refuses the file too, although the text
    // speaks only of reading.
    for (const ::mode_t mode : {0644u, 0640u, 0604u, 0620u, 0602u, 0610u}) {
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
        EXPECT_EQ(error_text(read_secrets_file(file())),
                  file() + " may be read by other users; it is not used")
            << std::oct << mode;
    }
    // Back to a mode that was accepted above, so that the next refusal can come only from the
    // owner.
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    // Another user's file, however closed, is that user's to read.
    if (::geteuid() == 0) {
        // Giving a file away takes root, so other users skip this part. Root could open the file
        // whatever its owner, so the refusal must rest on a check of the owner and not on a failed
        // open.
        ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
        EXPECT_EQ(error_text(read_secrets_file(file())),
                  file() + " may be read by other users; it is not used");
        ASSERT_EQ(::chown(file().c_str(), 0, 0), 0);
    }
    {
        // Opening for output empties the file but keeps its owner and its 0600 mode, which leaves
        // the size as the one reason to refuse it.
        std::ofstream sparse(file(), std::ios::binary);
        sparse.seekp(static_cast<std::streamoff>(k_max_secrets_size));
        sparse.put(' ');
    }
    EXPECT_EQ(error_text(read_secrets_file(file())), file() + " is too large; it is not used");
}

}  // namespace
}  // namespace quillmar::external_utils
