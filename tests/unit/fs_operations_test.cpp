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
#include "quillmar_external_utils/integrity_file.hpp"
#include "quillmar_external_utils/private_files.hpp"
#include "temp_home.hpp"

namespace quillmar::external_utils {
namespace {

namespace fs = std::filesystem;

using testing::read_file_bytes;
using testing::write_file_bytes;

// Checks how configurations and other private files are stored, read, refused and backed up. A
// stored configuration is 64 hexadecimal digits of digest, the JSON body, then spaces up to a
// multiple of 4096 bytes; reading drops trailing white space and checks the digest before it
// parses the body. This fixture keeps its file in a plain settings folder for the layout and
// reading rules, while PrivateFolder puts it below `.quillmar`, where the permissions of the
// folders count too. Refusals are compared by their text, because that is what a user sees.
class FsOperations : public ::testing::Test {
protected:
    std::string file() const { return (home.path() / "settings" / "config.qlmr").string(); }
    testing::TempHome home;
};

TEST(IntegrityDigest, MatchesPublishedSha3Vectors) {
    EXPECT_EQ(integrity_digest(""),
              "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
    EXPECT_EQ(integrity_digest("abc"),
              "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
    // These 56 bytes still fit into one SHA3-256 input block of 136 bytes; the million bytes below
    // need thousands of blocks and so exercise the chaining.
    EXPECT_EQ(integrity_digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "41c0dba2a9d6240849100376a8235e2c82e1b9998a999e21db32dd97496d3376");
    EXPECT_EQ(integrity_digest(std::string(1'000'000, 'a')),
              "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1");
}

TEST(PadToBlock, FillsTheLastBlockOnly) {
    // Pairs of body length and spaces to add. A full block gets none, but one byte more, 4097,
    // needs 4095 spaces to reach 8192; an empty body stays empty.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 0}, {1, 4095}, {4095, 1}, {4096, 0}, {4097, 4095}};
    for (const auto& [length, spaces] : cases) {
        const std::string padded = pad_to_block(std::string(length, 'x'));
        EXPECT_EQ(padded.size(), length + spaces) << length;
        // The first byte that is not an x must be where the padding starts. Without padding there
        // is no such byte and the search gives npos.
        EXPECT_EQ(padded.find_first_not_of('x', 0),
                  length == padded.size() ? std::string::npos : length);
    }
}

TEST_F(FsOperations, WritesTheLayoutAtBlockBoundaries) {
    const std::size_t base = to_json(sample_configuration()).size();
    for (const std::size_t body_length : {std::size_t{4096}, std::size_t{4097}}) {
        Configuration c = sample_configuration();
        // Stretches the host until the JSON has exactly the wanted length. If the sample were 300
        // bytes with a host of 9, 4096 would need 4096 - 300 + 9 = 3805 characters. The letter h
        // takes one byte and needs no escaping, so the sum is exact.
        c.setup.host = std::string(body_length - base + c.setup.host.size(), 'h');
        const std::string body = to_json(c);
        ASSERT_EQ(body.size(), body_length);
        ASSERT_TRUE(write_to_file(c, file()).has_value());

        const std::string bytes = read_file_bytes(file());
        // The digest does not count towards the block: 64 + 4096 = 4160, and a body of 4097 is
        // padded to 8192, giving 64 + 8192 = 8256.
        EXPECT_EQ(bytes.size(), body_length == 4096 ? 4160u : 8256u);
        EXPECT_EQ(bytes.substr(0, 64), integrity_digest(body));
        EXPECT_EQ(bytes.substr(64, body.size()), body);
        // From the end of the body on there is nothing but spaces. At 4096 the search starts at
        // the end of the file and gives npos as well.
        EXPECT_EQ(bytes.find_first_not_of(' ', 64 + body.size()), std::string::npos);
        EXPECT_EQ(read_from_file(file()), c);
    }
}

TEST_F(FsOperations, ReplacingKeepsModeAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(write_to_file(sample_configuration(), file()).has_value());
    ::chmod(file().c_str(), 0600);

    Configuration changed = sample_configuration();
    changed.expiration = 99;
    ASSERT_TRUE(write_to_file(changed, file()).has_value());

    EXPECT_EQ(read_from_file(file()), changed);
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The configuration is the one entry in its folder, so neither a temporary nor a lock file
    // stays behind after a plain write.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / "settings"), {}), 1);
}

// The ways a file under `.quillmar` is refused, and what each operation says:
// the path and why, with nothing read, written, moved or created.
template <class T>
std::string error_text(const std::expected<T, IoError>& result) {
    // A success is turned into text too, so a refusal that did not happen shows up as a readable
    // mismatch.
    return result ? "succeeded" : result.error().text;
}

// Places the file two levels below the home folder, so that `.quillmar` and the settings folder
// inside it can be opened up separately.
class PrivateFolder : public ::testing::Test {
protected:
    fs::path folder() const { return home.path() / ".quillmar" / "settings"; }
    std::string file() const { return (folder() / "config.qlmr").string(); }

    // Every operation on the file fails with `text`.
    void expect_refused(const std::string& text) const {
        // The checks are EXPECTs, so one operation that lets the file through does not hide what
        // the others do. The writing and moving ones are in the list too; callers compare the
        // files afterwards to see that nothing changed.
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
    const fs::path outside = home.path() / "outside";
    write_file_bytes(outside, "not a configuration");
    fs::create_symlink(outside, file());
    expect_refused(file() + " is a symbolic link, which is not followed");
    EXPECT_EQ(read_file_bytes(outside), "not a configuration");

    // A lock file that points somewhere missing does not make it.
    fs::create_symlink(home.path() / "made-by-the-lock", file() + ".lock");
    // The file itself is still a link here, yet the message names the lock file, which has its own
    // name and gets its own link check.
    EXPECT_EQ(error_text(lock_for_update(file())),
              file() + ".lock is a symbolic link, which is not followed");
    EXPECT_FALSE(fs::exists(home.path() / "made-by-the-lock"));
    EXPECT_FALSE(fs::exists(file() + ".bak"));
}

TEST_F(PrivateFolder, AFolderOthersCanWriteToIsRefused) {
    // Written while the folders are still closed, which creates them and gives the later
    // comparison its bytes.
    ASSERT_TRUE(write_to_file(sample_configuration(), file()).has_value());
    const std::string written = read_file_bytes(file());
    for (const fs::path& open : {home.path() / ".quillmar", folder()}) {
        SCOPED_TRACE(open.string());
        fs::permissions(open, fs::perms::group_write, fs::perm_options::add);
        // The message names the folder that is open, not the file, since that is what the user has
        // to change.
        expect_refused(open.string() + " is writable by group or others; its files are not used");
        EXPECT_EQ(error_text(lock_for_update(file())),
                  open.string() + " is writable by group or others; its files are not used");
        // Closed again so that on the next pass one folder alone is open and the message can be
        // tied to it.
        fs::permissions(open, fs::perms::group_write, fs::perm_options::remove);
    }
    EXPECT_EQ(read_file_bytes(file()), written);
    EXPECT_FALSE(fs::exists(file() + ".lock"));
    EXPECT_FALSE(fs::exists(file() + ".bak"));

    // Folders above `.quillmar` are the system's business, not this check's.
    fs::permissions(home.path(), fs::perms::others_write, fs::perm_options::add);
    // The home folder is now writable by others and reading still works, so the check stops at
    // `.quillmar` on its way up.
    EXPECT_EQ(read_from_file(file()), sample_configuration());
}

TEST_F(PrivateFolder, AnOversizedConfigurationIsRefusedUnread) {
    fs::create_directories(folder());
    {
        std::ofstream sparse(file(), std::ios::binary);
        // Seeking past the end and writing one byte gives a file of limit + 1 bytes without
        // producing its contents.
        sparse.seekp(static_cast<std::streamoff>(k_max_configuration_size));
        sparse.put(' ');
    }
    ASSERT_EQ(fs::file_size(file()), k_max_configuration_size + 1);
    const auto read = read_from_file(file());
    ASSERT_FALSE(read.has_value());
    // An oversized file gets the same words as one with a wrong digest.
    EXPECT_EQ(read.error().text, "Data integrity check failed");
}

TEST_F(PrivateFolder, ASecretsFileIsReadOnlyWhileItIsItsOwnersAlone) {
    fs::create_directories(folder());
    write_file_bytes(file(), "*:*:root:pw\n");
    // None of these modes gives group or others a single bit; what the owner may do, even execute,
    // does not matter.
    for (const ::mode_t mode : {0600u, 0400u, 0700u}) {
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
        EXPECT_EQ(read_secrets_file(file()), "*:*:root:pw\n") << std::oct << mode;
    }
    // Any one bit for group or others is enough for a refusal, including write alone (0620, 0602)
    // and execute alone (0610), although the message speaks of reading.
    for (const ::mode_t mode : {0644u, 0640u, 0604u, 0620u, 0602u, 0610u}) {
        ASSERT_EQ(::chmod(file().c_str(), mode), 0);
        EXPECT_EQ(error_text(read_secrets_file(file())),
                  file() + " may be read by other users; it is not used")
            << std::oct << mode;
    }
    // Closed first, so that the foreign owner below is the one reason left for a refusal.
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    // Another user's file, however closed, is that user's to read.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
        EXPECT_EQ(error_text(read_secrets_file(file())),
                  file() + " may be read by other users; it is not used");
        // Handed back to root, or the size check below would be hidden behind the ownership
        // refusal.
        ASSERT_EQ(::chown(file().c_str(), 0, 0), 0);
    }
    {
        // Reopening truncates the file but keeps its 0600 mode, so the permission check passes and
        // the size decides.
        std::ofstream sparse(file(), std::ios::binary);
        sparse.seekp(static_cast<std::streamoff>(k_max_secrets_size));
        sparse.put(' ');
    }
    EXPECT_EQ(error_text(read_secrets_file(file())), file() + " is too large; it is not used");
}

TEST_F(FsOperations, ReadRules) {
    const Configuration c = sample_configuration();
    const std::string body = to_json(c);
    const std::string digest = integrity_digest(body);
    // This needs a body of at most 4096 bytes; a longer one would make the unsigned subtraction
    // wrap to a huge length.
    const std::string padding(4096 - body.size(), ' ');
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<IoErrorKind> error;  // none: reads back as `c`
        std::string text = {};
    };
    std::string changed_body = body;
    // 1000 becomes 4000, which is still valid JSON of the same length, so the digest is the one
    // thing that can reveal the change.
    changed_body[body.find("1000")] = '4';
    // Just the letters a to f change. The digest is compared as text, so the same value in
    // capitals does not match.
    std::string upper_digest = digest;
    for (char& ch : upper_digest)
        ch = static_cast<char>(std::toupper(ch));
    // Both hand-made bodies share everything from the port on and differ from the sample in the
    // host alone.
    const std::string after_host = body.substr(body.find(R"("port")"));
    // The byte FF cannot occur in UTF-8. It stands in an ordinary literal of its own because raw
    // strings do not process escapes.
    const std::string lossy_body = R"({"setup":{"host":"a)"
                                   "\xFF"
                                   R"(b",)" +
                                   after_host;
    // The same body with U+FFFD, the replacement character, in place of the bad byte.
    const std::string replaced_body = R"({"setup":{"host":"a)"
                                      "\xEF\xBF\xBD"
                                      R"(b",)" +
                                      after_host;
    // Trailing white space is dropped whatever its kind, Unicode spaces included, but a leading
    // blank belongs to the body and changes the digest. Fewer than 64 bytes end too early; exactly
    // 64 leave an empty body, which passes with the digest of the empty string and then fails as
    // JSON. An error with no text given is checked by its kind, as an empty text is found in any
    // message.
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
            // The streamed message is evaluated on failure alone, so error() is not called on a
            // result that holds a value.
            EXPECT_TRUE(read.has_value()) << k.name << ": " << read.error().text;
            // EXPECT does not stop the test, so the loop moves on before an empty result would be
            // dereferenced.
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
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    EXPECT_EQ(replaced->setup.host,
              "a\xEF\xBF\xBD"
              "b");
}

TEST_F(FsOperations, SystemErrorsCarryTheirText) {
    const auto missing = read_from_file(file());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, IoErrorKind::system);
    EXPECT_EQ(missing.error().text, "No such file or directory");

    // Makes a folder with the configuration's own name, so the path exists but cannot be read as a
    // file.
    fs::create_directories(file());
    const auto folder = read_from_file(file());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().text, "Is a directory");
    const auto over_folder = write_to_file(sample_configuration(), file());
    ASSERT_FALSE(over_folder.has_value());
    EXPECT_EQ(over_folder.error().kind, IoErrorKind::system);

    // A regular file where a folder must be created.
    write_file_bytes(home.path() / "plain", "x");
    const auto blocked = write_to_file(sample_configuration(),
                                       (home.path() / "plain" / "below" / "config.qlmr").string());
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().text, "Not a directory");
}

TEST_F(FsOperations, BackupMovesAnExistingFileOnlyAndKeepsItPrivate) {
    // Having nothing to back up is no error: the result is a success without a path.
    EXPECT_EQ(keep_backup(file()), std::nullopt);
    EXPECT_FALSE(fs::exists(file() + ".bak"));

    fs::create_directories(home.path() / "settings");
    // The byte FF makes the content invalid as text; a backup must carry damaged bytes over
    // unchanged.
    const std::string damaged = "damaged \xFF bytes";
    write_file_bytes(file(), damaged);
    ::chmod(file().c_str(), 0644);
    // On success the result names the backup, so a caller can tell the user where the damaged file
    // went.
    EXPECT_EQ(keep_backup(file()), file() + ".bak");
    EXPECT_EQ(read_file_bytes(file() + ".bak"), damaged);
    EXPECT_FALSE(fs::exists(file())) << "moved, not copied";
    EXPECT_EQ(fs::status(file() + ".bak").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace quillmar::external_utils
