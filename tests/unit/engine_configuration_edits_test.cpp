// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "configuration_sample.hpp"
#include "file_bytes.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "quillmar_external_utils/diagnostics.hpp"
#include "quillmar_external_utils/engine_configuration_edits.hpp"
#include "quillmar_external_utils/integrity_file.hpp"
#include "temp_home.hpp"

namespace quillmar::external_utils {
namespace {

namespace fs = std::filesystem;

using testing::read_file_bytes;

// Edits a file in a temporary folder and records the diagnostic events.
class ConfigurationEdits : public ::testing::Test {
protected:
    ConfigurationEdits() {
        // The receiver captures this fixture, so the destructor has to remove it; otherwise a
        // later event would be written into a destroyed object.
        set_diagnostic_receiver([this](const DiagnosticEvent& e) {
            EXPECT_EQ(e.level, DiagnosticLevel::error);
            EXPECT_EQ(e.source, "quillmar_external_utils::configuration");
            events.emplace_back(e.message);
        });
    }
    ~ConfigurationEdits() override { set_diagnostic_receiver({}); }

    // A failed assertion here leaves only this helper, not the test that called it.
    void store(const Configuration& c) { ASSERT_TRUE(write_to_file(c, path)); }
    // value() throws when the file cannot be read, which fails the test instead of comparing an
    // empty result.
    Configuration stored() const { return read_from_file(path).value(); }

    // Must stay declared before path, whose initialiser uses it.
    testing::TempHome home;
    std::string path = (home.path() / ".quillmar" / "settings" / "config.qlmr").string();
    std::vector<std::string> events;
};

TEST_F(ConfigurationEdits, PortTextRule) {
    store(sample_configuration());
    struct Case {
        std::string text;
        std::optional<std::uint16_t> port;  // none: InvalidRequest with this event
        std::string event = {};
    };
    // Leading zeros and a plus sign are accepted, while a space or a minus sign is refused, even
    // in -0. The range ends at 65535, so 65536 is the first number too large.
    const Case cases[] = {
        {"+80", 80},
        {"080", 80},
        {"0", 0},
        {"65535", 65535},
        {" 80", {}, "invalid digit found in string"},
        {"-0", {}, "invalid digit found in string"},
        {"65536", {}, "number too large to fit in target type"},
        {"", {}, "cannot parse integer from empty string"},
    };
    for (const Case& c : cases) {
        // Events pile up over the life of the fixture, so each case starts from an empty list.
        events.clear();
        // Taken anew for each case, since the accepted ones rewrite the file; a refused port must
        // leave it unchanged byte for byte.
        const std::string before = read_file_bytes(path);
        const auto result = update_setup("h", c.text, path);
        if (c.port) {
            ASSERT_TRUE(result.has_value()) << c.text;
            EXPECT_EQ(stored().setup, (external_utils::Setup{"h", *c.port})) << c.text;
            EXPECT_TRUE(events.empty());
        } else {
            EXPECT_EQ(result, std::unexpected(EngineError(EngineErrorKind::InvalidRequest)))
                << c.text;
            EXPECT_EQ(read_file_bytes(path), before) << c.text;
            EXPECT_EQ(events, std::vector<std::string>{c.event}) << c.text;
        }
    }
    // An empty host is stored as given; only the port text is checked.
    ASSERT_TRUE(update_setup("", "1", path));
    EXPECT_EQ(stored().setup.host, "");
}

TEST_F(ConfigurationEdits, PermitsFromOneTotal) {
    struct Case {
        std::vector<std::uint64_t> servers_before;
        std::vector<std::uint64_t> servers_after;
    };
    // A total of 25 gives the servers 9, 3 and 6, by position. Entries past the third keep their
    // values, a shorter list takes only as many as it has, and an empty one stays empty, so the
    // edit never changes the number of servers.
    const Case cases[] = {
        {{2240, 0, 0}, {9, 3, 6}},
        {{1, 2, 3, 4, 5}, {9, 3, 6, 4, 5}},
        {{7}, {9}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        store(sample_configuration(c.servers_before));
        ASSERT_TRUE(update_permits(25, path));
        Configuration expected = sample_configuration(c.servers_after);
        expected.default_index_operations_permits = 3;  // 2.5 rounds up
        expected.default_timer_operations_permits = 3;
        expected.default_bulk_operations_permits = 3;
        // The edit also marks the record as manual, which a record built from the environment is
        // not.
        expected.manual = true;
        EXPECT_EQ(stored(), expected);
    }
}

TEST_F(ConfigurationEdits, TlsPathsAreStoredUnchangedAndEmptyTextsRefused) {
    // No file exists yet, and still the answer is InvalidRequest rather than ReadingFiles: the
    // texts are checked before the file is opened.
    EXPECT_EQ(update_tls_paths("/c", "", path),
              std::unexpected(EngineError(EngineErrorKind::InvalidRequest)));
    EXPECT_EQ(update_tls_paths("", "/k", path),
              std::unexpected(EngineError(EngineErrorKind::InvalidRequest)));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(events.empty());

    store(sample_configuration());
    // The leading space, the backslashes and the quote show that paths are not trimmed and survive
    // the escaping in the stored JSON.
    ASSERT_TRUE(update_tls_paths(" C:\\certs\\a b.crt", "k\"ey", path));
    EXPECT_EQ(stored().tls_certificate_path, " C:\\certs\\a b.crt");
    EXPECT_EQ(stored().tls_key_path, "k\"ey");
}

TEST_F(ConfigurationEdits, NoEditCreatesAMissingFile) {
    using Edit = std::function<std::expected<void, EngineError>()>;
    const Edit edits[] = {
        [&] { return update_setup("0.0.0.0", "21210", path); },
        [&] { return update_permits(25, path); },
        [&] { return update_tls_paths("/c", "/k", path); },
    };
    for (const Edit& edit : edits) {
        events.clear();
        EXPECT_EQ(edit(), std::unexpected(EngineError(EngineErrorKind::ReadingFiles)));
        EXPECT_EQ(events, std::vector<std::string>{"No such file or directory"});
    }
    // Not even the folder may appear, so the file has to be found before anything is created
    // beside it.
    EXPECT_FALSE(fs::exists(home.path() / ".quillmar"));
}

TEST_F(ConfigurationEdits, DamagedFileIsReadingFilesAndStaysAsItWas) {
    // Bytes are written directly here, without store, so the folders must be made first.
    fs::create_directories(fs::path(path).parent_path());
    testing::write_file_bytes(path, "short");
    EXPECT_EQ(update_permits(1, path), std::unexpected(EngineError(EngineErrorKind::ReadingFiles)));
    EXPECT_EQ(events, std::vector<std::string>{"unexpected end of file"});
    EXPECT_EQ(read_file_bytes(path), "short");
}

TEST_F(ConfigurationEdits, FailedWriteIsSavingFilesAndKeepsTheOldFile) {
    // A name just short of the system's limit reads fine, but the temporary
    // name beside it is too long, so the write fails after a good read.
    const std::string long_name = (home.path() / std::string(240, 'c')).string();
    const std::string body = to_json(sample_configuration());
    // The file is the digest of the unpadded body followed by the padded body; swapping either
    // would make the read fail before the write under test is reached.
    const std::string bytes = integrity_digest(body) + pad_to_block(body);
    testing::write_file_bytes(long_name, bytes);

    // A name of 240 bytes leaves 15 below Linux's limit of 255, which is enough for the lock's
    // name but not for the temporary one.
    EXPECT_EQ(update_setup("h", "1", long_name),
              std::unexpected(EngineError(EngineErrorKind::SavingFiles)));
    EXPECT_EQ(events, std::vector<std::string>{"File name too long"});
    EXPECT_EQ(read_file_bytes(long_name), bytes);
    // A count of two also proves that no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), {}), 2) << "the file and its lock";
}

}  // namespace
}  // namespace quillmar::external_utils
