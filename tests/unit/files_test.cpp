// SPDX-License-Identifier: Apache-2.0
// Replacing, identifying and locking files: private files, temporary files of
// writers that were killed, file identities, the lock that serialises writers,
// links that are never followed and folders that others could change.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "file_bytes.hpp"
#include "platform/files.hpp"
#include "temp_home.hpp"
#include "waiting_fifo.hpp"

namespace quillmar::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Runs the file layer against real files under the fixture's home folder and judges it by what is
// left on disk: bytes, permission bits, file types and names. The helpers carry the common path:
// replace() creates, writes and commits an atomic file, mode_of() reads the permission bits back,
// and error_of() flattens a result into an error code so that refusals can be compared directly.
// The umask belongs to the whole process, so a test that sets it to zero puts it back before it
// ends.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A failed ASSERT here returns from this helper alone, so the calling test goes on and later
// checks, or the restoring of a umask, still run.
void replace(const fs::path& path, std::string_view bytes, Readers readers) {
    auto file = AtomicFile::create(path.string(), readers);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    // The whole text must be taken by one call, since nothing here loops over a partial write.
    ASSERT_EQ(file->write_some(bytes), bytes.size());
    ASSERT_TRUE(file->commit().has_value());
}

// The id of a process that has ended and been reaped.
pid_t gone_process() {
    const pid_t child = ::fork();
    // _exit ends the child at once, without running exit handlers or the rest of the test program
    // a second time. The wait that follows reaps it; an unreaped child would still hold its
    // process id.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The error of an operation; none when it succeeded.
template <class T>
std::error_code error_of(const std::expected<T, std::error_code>& result) {
    // A default error code has value 0 and equals none of the expected refusals, so an operation
    // that wrongly succeeds fails the comparison.
    return result ? std::error_code() : result.error();
}

class Files : public ::testing::Test {
protected:
    fs::path target() const { return home.path() / "state.qlmr"; }
    testing::TempHome home;
};

TEST_F(Files, AnOwnerOnlyFileIsTightenedWhateverTheUmaskAndTheOldMode) {
    testing::write_file_bytes(target(), "old");
    ::chmod(target().c_str(), 0644);
    // With a umask of 0 no requested permission bit is masked out, so the 0600 seen below has to
    // come from the code and not from the environment.
    const mode_t umask_before = ::umask(0);
    replace(target(), "new", Readers::owner_only);
    EXPECT_EQ(mode_of(target()), 0600u);
    // as_before takes over the mode of the file being replaced, which by now is 0600 and no longer
    // 0644.
    replace(target(), "again", Readers::as_before);
    EXPECT_EQ(mode_of(target()), 0600u) << "the tightened mode is kept";
    ::umask(umask_before);
    EXPECT_EQ(testing::read_file_bytes(target()), "again");
}

TEST_F(Files, TemporariesOfWritersThatAreGoneAreRemovedAtTheNextWrite) {
    const std::string name = target().filename().string();
    // A temporary's name is the target's name, ".tmp-", the writer's process id, a dash and a
    // suffix, as in state.qlmr.tmp-4242-0123456789ab. The id is what tells an abandoned file from
    // one still in use.
    const std::string stale = name + ".tmp-" + std::to_string(gone_process()) + "-0123456789ab";
    const std::string live = name + ".tmp-" + std::to_string(::getpid()) + "-0123456789ab";
    // Each of these must survive for a reason of its own: its writer is this running process, it
    // has no process id, it is a backup, it belongs to another target, or its suffix does not have
    // the expected form although its writer is gone.
    const std::string others[] = {live, name + ".tmp-x", name + ".bak", "other.qlmr.tmp-1-ab",
                                  name + ".tmp-" + std::to_string(gone_process()) + "-XY"};
    for (const std::string& file : others)
        testing::write_file_bytes(home.path() / file, "");
    testing::write_file_bytes(home.path() / stale, "half a write");

    // The clean-up is a side effect of replacing the target; no separate call asks for it.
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
    // Two looks at an untouched file must compare equal, or every check for changes would report
    // one.
    EXPECT_EQ(file_identity(file.string()), first);
    replace(file, "two", Readers::as_before);  // same size, another file
    // Both contents are 3 bytes long, so the size cannot tell them apart; the identity has to
    // notice that another file now has the name.
    EXPECT_NE(file_identity(file.string()), first);

    const fs::path link = home.path() / "link";
    fs::create_symlink(file, link);
    // The link points to a regular file, so a false answer shows that the link itself was examined
    // and not its target.
    EXPECT_FALSE(file_identity(link.string())->regular);
    EXPECT_TRUE(is_not_found(file_identity((home.path() / "missing").string()).error()));
}

TEST_F(Files, TheLockIsHeldUntilReleasedAndWaitedForWithinTheLimit) {
    // The folder does not exist yet, so taking the lock has to create it as well as the lock file.
    const std::string lock_path = (home.path() / "new folder" / "config.qlmr.lock").string();
    auto first = FileLock::acquire(lock_path, milliseconds(0));
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(mode_of(lock_path), 0600u);

    // The second attempt comes from the same process and is still refused, so the lock also works
    // between two holders within one program.
    const auto refused = FileLock::acquire(lock_path, milliseconds(50));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::errc::timed_out);

    std::atomic<bool> released = false;
    // The lock moves into the thread, which then decides when it is released. The lambda is
    // mutable because a captured lock that was const could not be moved out again.
    std::thread holder([&, held = std::move(*first)]() mutable {
        std::this_thread::sleep_for(milliseconds(100));
        // The flag is set before the lock is dropped. In the other order the waiting thread could
        // get the lock and read the flag while it was still false.
        released = true;
        { [[maybe_unused]] const FileLock gone = std::move(held); }
    });
    // The limit is far above the holder's 100 ms, so a slow machine does not turn the wait into a
    // timeout.
    const auto waited = FileLock::acquire(lock_path, milliseconds(10000));
    // EXPECT rather than ASSERT, because returning before the join would destroy a running thread
    // object and end the program.
    EXPECT_TRUE(waited.has_value());
    EXPECT_TRUE(released) << "taken only once the holder let go";
    holder.join();
}

// Every way this module opens a file stops at a link there, and leaves both
// the link and where it points as they were (or missing).
TEST_F(Files, ALinkAtTheFileItselfIsNeverFollowed) {
    const fs::path outside = home.path() / "outside";
    testing::write_file_bytes(outside, "secret");
    ::chmod(outside.c_str(), 0600);
    const fs::path missing = home.path() / "missing";
    const fs::path link = home.path() / "link";
    const auto loop = std::errc::too_many_symbolic_link_levels;
    // One target exists and one does not: the first shows that nothing is read or changed through
    // a link, the second that nothing is created through it.
    for (const fs::path& pointed : {outside, missing}) {
        SCOPED_TRACE(pointed.string());
        // On the first pass there is no link yet; remove() then returns false without an error.
        fs::remove(link);
        fs::create_symlink(pointed, link);
        const std::string path = link.string();
        // The comparison with std::errc goes through the portable error condition, so it holds for
        // the system's own code for a link that is refused.
        EXPECT_TRUE(error_of(InputFile::open(path)) == loop);
        EXPECT_TRUE(error_of(AtomicFile::create(path, Readers::as_before)) == loop);
        EXPECT_TRUE(error_of(FileLock::acquire(path, milliseconds(10))) == loop);
        EXPECT_TRUE(error_of(move_to_backup(path, (home.path() / "backup").string())) == loop);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_FALSE(fs::exists(home.path() / "backup"));
    }
    EXPECT_FALSE(fs::exists(missing)) << "nothing is created where a link points";
    EXPECT_EQ(testing::read_file_bytes(outside), "secret");
    EXPECT_EQ(mode_of(outside), 0600u);
}

// Where a file belongs, a FIFO or a folder is refused at once, and left where
// it is: an open for reading would wait for a writer of the FIFO for ever.
TEST_F(Files, AnythingButARegularFileIsRefusedWithoutWaiting) {
    const fs::path fifo_path = home.path() / "fifo";
    const testing::WaitingFifo fifo(fifo_path);
    const fs::path folder = home.path() / "folder";
    fs::create_directory(folder);
    const fs::path backup = home.path() / "backup";
    // Reading, replacing and backing up share this one error, so a caller can recognise the case
    // without knowing which operation met it.
    const std::error_code refused = not_regular_file_error();
    for (const fs::path& path : {fifo_path, folder}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(error_of(InputFile::open(path.string())), refused);
        EXPECT_EQ(error_of(AtomicFile::create(path.string(), Readers::as_before)), refused);
        EXPECT_EQ(error_of(move_to_backup(path.string(), backup.string())), refused);
    }
    EXPECT_EQ(error_of(FileLock::acquire(fifo_path.string(), milliseconds(10))), refused);
    // A refusal alone would not show that no open had blocked first, hence the separate question
    // to the FIFO.
    EXPECT_FALSE(fifo.waited_on());
    EXPECT_EQ(fs::status(fifo_path).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(Files, ABackupIsMovedAndReadableByItsOwnerAlone) {
    const fs::path backup = home.path() / "config.qlmr.bak";
    // A backup is already in place, so the move has to replace it and not fail on the existing
    // name.
    testing::write_file_bytes(backup, "older copy");
    // The expected mode is the old one masked with 0600: 0644 becomes 0600, while 0400 stays 0400
    // and gains no write bit.
    for (const mode_t mode : {0644u, 0400u}) {
        testing::write_file_bytes(target(), "damaged");
        ::chmod(target().c_str(), mode);
        ASSERT_TRUE(move_to_backup(target().string(), backup.string()).has_value());
        EXPECT_FALSE(fs::exists(target()));
        EXPECT_EQ(testing::read_file_bytes(backup), "damaged");
        EXPECT_EQ(mode_of(backup), mode & 0600) << "never looser than 0600";
    }
    // The last pass moved the target away, so another move finds nothing and says so.
    EXPECT_TRUE(is_not_found(error_of(move_to_backup(target().string(), backup.string()))));
}

TEST_F(Files, FoldersAreMadeForTheOwnerAloneAndOpenOnesAreFound) {
    // With no umask in force, the 0700 of both new folders must have been asked for when they were
    // made.
    const mode_t umask_before = ::umask(0);
    replace(home.path() / "made" / "below" / "file", "x", Readers::as_before);
    ::umask(umask_before);
    EXPECT_EQ(mode_of(home.path() / "made"), 0700u);
    EXPECT_EQ(mode_of(home.path() / "made" / "below"), 0700u);

    const fs::path folder = home.path() / "made";
    EXPECT_EQ(folder_problem(folder.string()), std::nullopt);
    EXPECT_EQ(folder_problem((home.path() / "none").string()), std::nullopt) << "missing";
    // The modes open the folder to the group, to others, and to both for writing without reading.
    for (const mode_t open : {0770u, 0707u, 0722u}) {
        ::chmod(folder.c_str(), open);
        EXPECT_EQ(folder_problem(folder.string()), FolderProblem::open_to_others) << open;
    }
    ::chmod(folder.c_str(), 0700);
    const passwd* nobody = ::getpwnam("nobody");
    // Giving a folder away needs root. The skip comes last so that the checks above run for any
    // user.
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "a folder of another user needs root and the user nobody";
    }
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The mode is back at 0700, so the foreign owner is the one thing left to object to.
    EXPECT_EQ(folder_problem(folder.string()), FolderProblem::other_owner);
}

}  // namespace
}  // namespace quillmar::platform
