// Replacing, identifying and locking files: private files, temporary files of
// writers that were killed, file identities, and the lock that serialises writers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "file_bytes.hpp"
#include "platform/files.hpp"
#include "temp_home.hpp"

namespace quillmar::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void replace(const fs::path& path, std::string_view bytes, Readers readers) {
    auto file = AtomicFile::create(path.string(), readers);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    ASSERT_EQ(file->write_some(bytes), bytes.size());
    ASSERT_TRUE(file->commit().has_value());
}

// The id of a process that has ended and been reaped.
pid_t gone_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class Files : public ::testing::Test {
protected:
    fs::path target() const { return home.path() / "state.qlmr"; }
    testing::TempHome home;
};

TEST_F(Files, AnOwnerOnlyFileIsTightenedWhateverTheUmaskAndTheOldMode) {
    testing::write_file_bytes(target(), "old");
    ::chmod(target().c_str(), 0644);
    const mode_t umask_before = ::umask(0);
    replace(target(), "new", Readers::owner_only);
    EXPECT_EQ(mode_of(target()), 0600u);
    replace(target(), "again", Readers::as_before);
    EXPECT_EQ(mode_of(target()), 0600u) << "the tightened mode is kept";
    ::umask(umask_before);
    EXPECT_EQ(testing::read_file_bytes(target()), "again");
}

TEST_F(Files, TemporariesOfWritersThatAreGoneAreRemovedAtTheNextWrite) {
    const std::string name = target().filename().string();
    const std::string stale = name + ".tmp-" + std::to_string(gone_process()) + "-0123456789ab";
    const std::string live = name + ".tmp-" + std::to_string(::getpid()) + "-0123456789ab";
    const std::string others[] = {live, name + ".tmp-x", name + ".bak", "other.qlmr.tmp-1-ab",
                                  name + ".tmp-" + std::to_string(gone_process()) + "-XY"};
    for (const std::string& file : others)
        testing::write_file_bytes(home.path() / file, "");
    testing::write_file_bytes(home.path() / stale, "half a write");

    replace(target(), "whole", Readers::as_before);
    EXPECT_FALSE(fs::exists(home.path() / stale));
    for (const std::string& file : others)
        EXPECT_TRUE(fs::exists(home.path() / file)) << file;
}

TEST_F(Files, AFilesIdentityChangesWithEveryReplacementAndNamesALinkItself) {
    const fs::path file = home.path() / "config";
    replace(file, "one", Readers::as_before);
    const auto first = file_identity(file.string());
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->regular);
    EXPECT_EQ(first->size, 3u);
    EXPECT_EQ(file_identity(file.string()), first);
    replace(file, "two", Readers::as_before);  // same size, another file
    EXPECT_NE(file_identity(file.string()), first);

    const fs::path link = home.path() / "link";
    fs::create_symlink(file, link);
    EXPECT_FALSE(file_identity(link.string())->regular);
    EXPECT_TRUE(is_not_found(file_identity((home.path() / "missing").string()).error()));
}

TEST_F(Files, TheLockIsHeldUntilReleasedAndWaitedForWithinTheLimit) {
    const std::string lock_path = (home.path() / "new folder" / "config.qlmr.lock").string();
    auto first = FileLock::acquire(lock_path, milliseconds(0));
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(mode_of(lock_path), 0600u);

    const auto refused = FileLock::acquire(lock_path, milliseconds(50));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::errc::timed_out);

    std::atomic<bool> released = false;
    std::thread holder([&, held = std::move(*first)]() mutable {
        std::this_thread::sleep_for(milliseconds(100));
        released = true;
        { [[maybe_unused]] const FileLock gone = std::move(held); }
    });
    const auto waited = FileLock::acquire(lock_path, milliseconds(10000));
    EXPECT_TRUE(waited.has_value());
    EXPECT_TRUE(released) << "taken only once the holder let go";
    holder.join();
}

}  // namespace
}  // namespace quillmar::platform
