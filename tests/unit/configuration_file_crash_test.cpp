// SPDX-License-Identifier: Apache-2.0
// The configuration file survives the writer dying at any moment and a disk
// that runs full: it always reads back as a record that was written whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "configuration_sample.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "small_disk.hpp"
#include "temp_home.hpp"

namespace quillmar::external_utils {
namespace {

namespace fs = std::filesystem;

Configuration with_host_length(std::size_t length) {
    Configuration c = sample_configuration();
    c.setup.host = std::string(length, 'h');
    c.expiration = length;
    return c;
}

// Bodies on both sides of the block boundaries, so a torn or mixed write
// would show as a digest that does not match.
const std::vector<Configuration>& written_records() {
    static const std::vector<Configuration> records{with_host_length(1), with_host_length(3900),
                                                    with_host_length(4200),
                                                    with_host_length(12000)};
    return records;
}

bool is_written_record(const Configuration& c) {
    const auto& records = written_records();
    return std::find(records.begin(), records.end(), c) != records.end();
}

// Files in `folder` other than `keep`: left-over temporary files.
std::vector<std::string> other_files(const fs::path& folder, const fs::path& keep) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path() != keep) names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(ConfigurationCrashSafety, WriterKilledAtRandomMomentsLeavesAWholeRecord) {
    const testing::TempHome home;
    const std::string file = (home.path() / "settings" / "config.qlmr").string();
    const auto& records = written_records();
    ASSERT_TRUE(write_to_file(records.front(), file).has_value());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The kill comes after a chosen number of finished writes (so before the
    // first one, between two, or in the middle of one), then a moment more.
    std::uniform_int_distribution<int> finished_writes(0, 3);
    std::uniform_int_distribution<int> delay_us(0, 1500);

    std::set<std::uint64_t> read_back;
    constexpr int k_kills = 300;
    for (int kill = 0; kill < k_kills; ++kill) {
        int finished[2];
        ASSERT_EQ(::pipe(finished), 0) << std::strerror(errno);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            ::close(finished[0]);
            for (std::size_t n = 1;; ++n) {
                if (write_to_file(records[n % records.size()], file)) {
                    (void)!::write(finished[1], "w", 1);
                }
            }
        }
        ::close(finished[1]);
        char byte;
        for (int wait = finished_writes(random); wait > 0; --wait) {
            ASSERT_EQ(::read(finished[0], &byte, 1), 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(finished[0]);

        const auto read = read_from_file(file);
        ASSERT_TRUE(read.has_value()) << "after kill " << kill << ": " << read.error().text;
        ASSERT_TRUE(is_written_record(*read)) << "after kill " << kill;
        read_back.insert(read->expiration);
    }
    // The writer got through whole writes, not only the first steps.
    EXPECT_GT(read_back.size(), 1u);
}

// Asks the child to write a record larger than the file size limit allows,
// the way a full disk refuses bytes; true when the write reported failure.
bool write_refused_by_size_limit(const std::string& file, const Configuration& record) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // the refused write then fails with EFBIG
        const rlimit limit{.rlim_cur = 6000, .rlim_max = 6000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        ::_exit(write_to_file(record, file).has_value() ? 1 : 0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(ConfigurationCrashSafety, RefusedWriteLeavesTheOldFile) {
    const testing::TempHome home;
    const fs::path file = home.path() / "config.qlmr";
    const Configuration old_record = with_host_length(1);
    ASSERT_TRUE(write_to_file(old_record, file.string()).has_value());

    EXPECT_TRUE(write_refused_by_size_limit(file.string(), with_host_length(9000)));
    EXPECT_EQ(read_from_file(file.string()), old_record);
    EXPECT_EQ(other_files(home.path(), file), std::vector<std::string>{});
}

TEST(ConfigurationCrashSafety, FullDiskLeavesTheOldFile) {
    const testing::TempHome home;
    const testing::SmallDisk disk(home.path() / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << disk.error();

    const fs::path file = home.path() / "disk" / "config.qlmr";
    const Configuration old_record = with_host_length(1);
    ASSERT_TRUE(write_to_file(old_record, file.string()).has_value());
    disk.fill();

    const auto refused = write_to_file(with_host_length(12000), file.string());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, std::errc::no_space_on_device) << refused.error().text;
    EXPECT_EQ(read_from_file(file.string()), old_record);
    EXPECT_EQ(other_files(home.path() / "disk", file), std::vector<std::string>{"filler"});
}

}  // namespace
}  // namespace quillmar::external_utils
