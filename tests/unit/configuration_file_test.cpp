// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "configuration_sample.hpp"
#include "file_bytes.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "quillmar_external_utils/integrity_file.hpp"
#include "temp_home.hpp"

namespace quillmar::external_utils {
namespace {

namespace fs = std::filesystem;

using testing::read_file_bytes;
using testing::write_file_bytes;
// Checks how configuration records are laid out on disk, replaced and read back, using real files
// in a temporary home. A file holds a 64-byte digest, then the JSON body, then padding. The tests
// either write through write_to_file and inspect the result, or place hand-made bytes and see what
// read_from_file makes of them. The path lies in a `settings` folder that the fixture does not
// create: write_to_file creates it on demand, but a test that places bytes itself has to create it
// first.
class ConfigurationFile : public ::testing::Test {
protected:
    std::string file() const { return (home.path() / "settings" / "config.qlmr").string(); }
    testing::TempHome home;
};

TEST_F(ConfigurationFile, WritesTheLayoutAtBlockBoundaries) {
    const std::size_t base = to_json(sample_configuration()).size();
    for (const std::size_t body_length : {std::size_t{4096}, std::size_t{4097}}) {
        Configuration c = sample_configuration();
        // Each 'h' takes one byte in the JSON, so swapping the sample's 7-byte host for one of
        // body_length - base + 7 bytes makes the body exactly body_length long.
        c.setup.host = std::string(body_length - base + c.setup.host.size(), 'h');
        const std::string body = to_json(c);
        ASSERT_EQ(body.size(), body_length);
        ASSERT_TRUE(write_to_file(c, file()).has_value());

        const std::string bytes = read_file_bytes(file());
        // The body is padded to a multiple of 4096 and the digest adds 64: 4096 needs no padding
        // and gives 4160, while 4097 grows to 8192 and gives 8256.
        EXPECT_EQ(bytes.size(), body_length == 4096 ? 4160u : 8256u);
        EXPECT_EQ(bytes.substr(0, 64), integrity_digest(body));
        EXPECT_EQ(bytes.substr(64, body.size()), body);
        // For the 4096-byte body the search starts at the very end of the file, so it finds
        // nothing there either.
        EXPECT_EQ(bytes.find_first_not_of(' ', 64 + body.size()), std::string::npos);
        EXPECT_EQ(read_from_file(file()), c);
    }
}

TEST_F(ConfigurationFile, ReplacingKeepsModeAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(write_to_file(sample_configuration(), file()).has_value());
    ::chmod(file().c_str(), 0600);

    Configuration changed = sample_configuration();
    changed.expiration = 99;
    ASSERT_TRUE(write_to_file(changed, file()).has_value());

    EXPECT_EQ(read_from_file(file()), changed);
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Counts whatever is in the folder, so a temporary or lock file left beside the configuration
    // would make this 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / "settings"), {}), 1);
}

TEST_F(ConfigurationFile, ReadRules) {
    const Configuration c = sample_configuration();
    const std::string body = to_json(c);
    const std::string digest = integrity_digest(body);
    const std::string padding(4096 - body.size(), ' ');
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<IoErrorKind> error;  // none: reads back as `c`
        std::string text = {};
    };
    std::string changed_body = body;
    // Turns the expiration 1000 into 4000, which is still valid JSON, so it is the digest check
    // that has to reject it.
    changed_body[body.find("1000")] = '4';
    std::string upper_digest = digest;
    for (char& ch : upper_digest)
        ch = static_cast<char>(std::toupper(ch));
    const std::string after_host = body.substr(body.find(R"("port")"));
    // The byte 0xFF cannot occur in UTF-8. replaced_body is the same text with U+FFFD in its
    // place, the form over which the reader takes the digest.
    const std::string lossy_body = R"({"setup":{"host":"a)"
                                   "\xFF"
                                   R"(b",)" +
                                   after_host;
    const std::string replaced_body = R"({"setup":{"host":"a)"
                                      "\xEF\xBF\xBD"
                                      R"(b",)" +
                                      after_host;
    // Three checks show in these rows: at least 64 bytes, a matching digest, then a decodable
    // body. White space is dropped at the end only, U+3000 and U+00A0 included, so a blank before
    // the body breaks the digest. `{}` with its own digest passes the second check and fails the
    // third as invalid_data.
    const Case cases[] = {
        {"as written", digest + body + padding, {}},
        {"padding as line feeds", digest + body + std::string(padding.size(), '\n'), {}},
        {"padding as tabs", digest + body + std::string(padding.size(), '\t'), {}},
        {"no padding", digest + body, {}},
        {"more white space", digest + body + padding + "\r\n\xE3\x80\x80\xC2\xA0", {}},
        {"changed body", digest + changed_body + padding, IoErrorKind::other,
         "Data integrity check failed"},
        {"upper-case digest", upper_digest + body + padding, IoErrorKind::other,
         "Data integrity check failed"},
        {"leading blank", digest + " " + body, IoErrorKind::other, "Data integrity check failed"},
        {"63 bytes", digest.substr(0, 63), IoErrorKind::unexpected_end_of_file,
         "unexpected end of file"},
        {"64 bytes of another digest", digest, IoErrorKind::other, "Data integrity check failed"},
        {"64 bytes of the empty digest", integrity_digest(""), IoErrorKind::invalid_data},
        {"not UTF-8, digest of the raw bytes", integrity_digest(lossy_body) + lossy_body,
         IoErrorKind::other, "Data integrity check failed"},
        {"valid record, wrong shape", integrity_digest("{}") + "{}", IoErrorKind::invalid_data,
         "missing field"},
        {"megabytes of padding", digest + body + std::string(5'000'000, ' '), {}},
        {"megabytes of body", digest + std::string(5'000'000, '{'), IoErrorKind::other,
         "Data integrity check failed"},
    };
    fs::create_directories(home.path() / "settings");
    for (const Case& k : cases) {
        write_file_bytes(file(), k.bytes);
        const auto read = read_from_file(file());
        if (!k.error) {
            // The message after << is evaluated only when the expectation fails, so error() is not
            // called on a result that holds a record.
            EXPECT_TRUE(read.has_value()) << k.name << ": " << read.error().text;
            if (!read) continue;
            EXPECT_EQ(*read, c) << k.name;
            continue;
        }
        EXPECT_FALSE(read.has_value()) << k.name;
        if (read) continue;
        EXPECT_EQ(read.error().kind, *k.error) << k.name;
        EXPECT_NE(read.error().text.find(k.text), std::string::npos)
            << k.name << ": " << read.error().text;
    }

    // Invalid UTF-8 is replaced before the digest is taken.
    write_file_bytes(file(), integrity_digest(replaced_body) + lossy_body);
    const auto replaced = read_from_file(file());
    ASSERT_TRUE(replaced.has_value()) << replaced.error().text;
    // The literal is split because "\xBDb" would be read as one hex escape.
    EXPECT_EQ(replaced->setup.host,
              "a\xEF\xBF\xBD"
              "b");
}

TEST_F(ConfigurationFile, SystemErrorsCarryTheirText) {
    const auto missing = read_from_file(file());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, IoErrorKind::system);
    EXPECT_EQ(missing.error().text, "No such file or directory");

    // Makes a folder at the path of the file itself. This has to come after the missing-file
    // check, which needs the path to be free.
    fs::create_directories(file());
    const auto folder = read_from_file(file());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().text, file() + " is not a regular file; it is not used");
    const auto over_folder = write_to_file(sample_configuration(), file());
    ASSERT_FALSE(over_folder.has_value());
    EXPECT_EQ(over_folder.error().kind, IoErrorKind::system);

    // A regular file where a folder must be created.
    write_file_bytes(home.path() / "plain", "x");
    // `below` cannot be created under a regular file, so the write fails while making the parent
    // folder.
    const auto blocked = write_to_file(sample_configuration(),
                                       (home.path() / "plain" / "below" / "config.qlmr").string());
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().text, "Not a directory");
}

}  // namespace
}  // namespace quillmar::external_utils
