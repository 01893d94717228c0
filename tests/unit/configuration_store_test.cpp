// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "configuration_sample.hpp"
#include "platform/files.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "quillmar_external_utils/configuration_store.hpp"
#include "temp_home.hpp"

namespace quillmar::external_utils {
namespace {

namespace fs = std::filesystem;

// Runs update_configuration and load_configuration against a file in each of three states and
// under different policies, and checks both the result and what is left on disk. Both tests are
// tables: a row names the state and the policy, then either the step at which the call has to fail
// or what success has to look like. The loop brings the file into that state, makes one call and
// compares. An update writes its change whenever it succeeds, while a load leaves a sound file
// untouched.
enum class File { missing, sound, damaged };

// The defaults create nothing and replace nothing: a missing or damaged file is a failure in the
// read step. k_create differs only for a missing file and still refuses a damaged one, so existing
// bytes are not lost. k_replace gets past both, and keeps a backup of the damaged file.
constexpr StorePolicy k_existing_only{};
constexpr StorePolicy k_create{WhenMissing::create, WhenUnreadable::fail};
constexpr StorePolicy k_replace{WhenMissing::create, WhenUnreadable::keep_backup_and_replace};

TEST(ConfigurationStore, EachPolicyOnAMissingSoundAndDamagedFile) {
    struct Case {
        File file;
        StorePolicy policy;
        std::optional<StoreStep> failure;  // none: the change is written
        bool backup = false;
    };
    const Case cases[] = {
        {File::missing, k_existing_only, StoreStep::read},
        {File::missing, k_create, {}},
        {File::missing, k_replace, {}},
        {File::sound, k_existing_only, {}},
        {File::sound, k_replace, {}},
        {File::damaged, k_existing_only, StoreStep::read},
        {File::damaged, k_create, StoreStep::read},
        {File::damaged, k_replace, {}, true},
    };
    // A new home for each row, so that no lock file or backup from an earlier row can affect the
    // checks on what exists.
    for (const Case& c : cases) {
        const testing::TempHome home;
        const std::string path = (home.path() / "config.qlmr").string();
        if (c.file == File::sound) {
            ASSERT_TRUE(write_to_file(sample_configuration(), path));
        }
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it, so the bytes are in the file before the update reads it.
        if (c.file == File::damaged) std::ofstream(path) << "not a configuration";
        // Shows the state and the two halves of the policy as numbers, in the order of the
        // enumerators: "file 2" is a damaged file. It is attached to the checks below because a
        // failure inside the loop would not tell which row it came from.
        const auto label = ::testing::Message() << "file " << static_cast<int>(c.file)
                                                << ", policy " << static_cast<int>(c.policy.missing)
                                                << static_cast<int>(c.policy.unreadable);

        const auto stored =
            update_configuration(path, c.policy, [](Configuration& r) { r.expiration = 7; });
        if (c.failure) {
            ASSERT_FALSE(stored.has_value()) << label;
            EXPECT_EQ(stored.error().step, *c.failure) << label;
            // A refused edit changes nothing, and where nothing may be created
            // it leaves no lock file either.
            EXPECT_EQ(fs::exists(path), c.file != File::missing) << label;
            if (c.file == File::missing) {
                EXPECT_FALSE(fs::exists(path + ".lock")) << label;
            }
            continue;
        }
        ASSERT_TRUE(stored.has_value()) << label;
        EXPECT_EQ(stored->backup.has_value(), c.backup) << label;
        // Only a file that was read has a record from before the change.
        EXPECT_EQ(stored->before,
                  c.file == File::sound ? std::optional(sample_configuration()) : std::nullopt)
            << label;
        const auto reread = read_from_file(path);
        ASSERT_TRUE(reread.has_value()) << label;
        EXPECT_EQ(*reread, stored->configuration) << label;
        EXPECT_EQ(reread->expiration, 7u) << label;
        // Only here is the starting record known, so the whole record can be compared, which shows
        // that the edit left the other fields alone. For a created or replaced file the expiration
        // alone is checked against a fixed value.
        if (c.file == File::sound) {
            Configuration expected = sample_configuration();
            expected.expiration = 7;
            EXPECT_EQ(*reread, expected) << label;
        }
        if (c.backup) {
            EXPECT_TRUE(fs::exists(*stored->backup)) << label;
        }
    }
}

TEST(ConfigurationStore, LoadingWritesOnlyWhatThePolicyAllowsAndNeverASoundFile) {
    struct Case {
        File file;
        StorePolicy policy;
        std::optional<StoreStep> failure;  // none: a record comes back
        bool written = false;              // a fresh record took the file's place
        bool backup = false;
    };
    const Case cases[] = {
        {File::missing, k_existing_only, StoreStep::read},
        {File::missing, k_create, {}, true},
        {File::missing, k_replace, {}, true},
        {File::sound, k_existing_only, {}},
        {File::sound, k_replace, {}},
        {File::damaged, k_create, StoreStep::read},
        {File::damaged, k_replace, {}, true, true},
    };
    for (const Case& c : cases) {
        const testing::TempHome home;
        const std::string path = (home.path() / "config.qlmr").string();
        if (c.file == File::sound) {
            ASSERT_TRUE(write_to_file(sample_configuration(), path));
        }
        if (c.file == File::damaged) std::ofstream(path) << "damaged";
        // Taken before the load and compared afterwards to detect any write. Comparing contents
        // would not be enough, because writing the same record again would give equal bytes. It is
        // also taken for a missing file, where an unchanged result means that none was created.
        const auto identity = platform::file_identity(path);
        const auto label = ::testing::Message() << "file " << static_cast<int>(c.file)
                                                << ", policy " << static_cast<int>(c.policy.missing)
                                                << static_cast<int>(c.policy.unreadable);

        const auto loaded = load_configuration(path, c.policy);
        if (c.failure) {
            ASSERT_FALSE(loaded.has_value()) << label;
            EXPECT_EQ(loaded.error().step, *c.failure) << label;
            EXPECT_EQ(platform::file_identity(path), identity) << label;
            continue;
        }
        ASSERT_TRUE(loaded.has_value()) << label;
        // The returned record has to match the disk in the created and replaced cases too, so a
        // fresh record must have been written and not just handed back.
        EXPECT_EQ(read_from_file(path), loaded->configuration) << label;
        // `before` is set exactly when the record came from the file. A damaged file that was
        // replaced counts as having none, just like a missing one.
        EXPECT_EQ(loaded->before.has_value(), !c.written) << label;
        EXPECT_EQ(loaded->backup.has_value(), c.backup) << label;
        if (!c.written) {
            // Read, not written again: the same file in the same state.
            EXPECT_EQ(loaded->before, sample_configuration()) << label;
            EXPECT_EQ(platform::file_identity(path), identity) << label;
        }
        // The backup has to hold the original bytes, so that what could not be decoded can still
        // be recovered by hand.
        if (c.backup) {
            std::ifstream kept(*loaded->backup);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "damaged") << label;
        }
    }
}

}  // namespace
}  // namespace quillmar::external_utils
