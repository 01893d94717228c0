// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "file_bytes.hpp"
#include "process_runner.hpp"
#include "quillmar_external_utils/backups_and_update_lock.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "temp_home.hpp"
#include "test_configuration.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;
namespace utils = external_utils;

using Variables = std::map<std::string, std::string>;

// Outputs are compared whole, so the space before each line break counts. `tls-paths` begins its
// answers without "Status: ", which is why its cases spell out their own text instead of using
// this constant.
const std::string k_reading_failure = "Status: false \n Error reading files\n";
const std::string k_restart_success =
    "Status: true \n Please restart the engine for changes to take effect\n";
// What an edit leaves in the settings folder: no temporary file.
const std::vector<std::string> k_file_and_lock{"config.qlmr", "config.qlmr.lock"};

// Runs the quillmar program as a separate process with HOME in a temporary folder, then reads the
// configuration file back inside the test process. Most tests build the expected record from
// fresh(), apply to it the change a command should make, and compare it whole with stored(), so an
// unintended change to another field fails too.
class ConfigurationCommands : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& arguments, const Variables& extra = {}) {
        return run_program(program_path("QUILLMAR_BIN"), arguments,
                           {.environment = environment(extra), .input = {}});
    }

    // Runs quillmar with a file size limit of 512 bytes, so writing the
    // configuration fails part-way ("File too large").
    RunResult run_with_small_file_limit(const std::vector<std::string>& arguments) {
        // Ignoring XFSZ makes a write past the limit return an error instead of killing the
        // process, and an ignored signal stays ignored across `exec`. The first word after the
        // script becomes `$0`, here the program's path, and the words inserted below become `$@`,
        // so arguments with spaces or empty ones arrive unchanged.
        std::vector<std::string> shell{"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"",
                                       program_path("QUILLMAR_BIN")};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        // The shell needs its full path because PATH names a folder that does not exist. `trap`,
        // `ulimit` and `exec` are built into the shell, so the script itself looks nothing up
        // there.
        return run_program("/bin/sh", shell, {.environment = environment({}), .input = {}});
    }

    Variables environment(const Variables& extra) const {
        Variables variables{{"HOME", home.path().string()},
                            {"PATH", "/nonexistent"},
                            {"QUILLMAR_PERMITS", k_test_permits}};
        // The extra variables are applied last, so a test can replace a default as well as add to
        // it, as the tests that pass their own HOME or QUILLMAR_PERMITS do.
        for (const auto& [name, value] : extra)
            variables[name] = value;
        return variables;
    }

    fs::path folder() const { return home.path() / ".quillmar" / "settings"; }
    fs::path config() const { return folder() / "config.qlmr"; }

    utils::Configuration stored() const {
        const auto read = utils::read_from_file(config().string());
        // The streamed text is evaluated only if the expectation fails, so error() is not called
        // on a successful read.
        EXPECT_TRUE(read.has_value()) << read.error().text;
        // After a failed read the test goes on with a default record; the failure is already noted
        // by the expectation above.
        return read.value_or(utils::Configuration{});
    }

    // The record `expiration-check` creates from the built-in values here.
    utils::Configuration fresh() const { return fresh_configuration(home.path()); }

    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives names in no fixed order. Sorting lets the result be compared
        // directly with k_file_and_lock, which is itself in sorted order.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempHome home;
};

// `setup`, `default-permits` and `tls-paths` need an existing file, while `expiration-check` and
// `snapshot-rate` make one. The `tls-paths` rows with an empty text show that arguments are
// checked before the file is read: the file is missing there too, yet the answer is "Invalid
// request".
TEST_F(ConfigurationCommands, OnAMissingFileOnlyTheRateCommandsCreateOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        int status;
        std::function<void(utils::Configuration&)> change;  // none: no file is made
    };
    const Case cases[] = {
        {{"setup"}, k_reading_failure, 1, {}},
        {{"setup", "--host", "h", "--port", "1"}, k_reading_failure, 1, {}},
        {{"default-permits", "25"}, k_reading_failure, 1, {}},
        {{"tls-paths", "--cert", "c", "--key", "k"}, "false \n Error reading files\n", 1, {}},
        {{"tls-paths", "--cert", "c", "--key", ""}, "false \n Invalid request\n", 1, {}},
        {{"tls-paths", "--cert", "", "--key", "k"}, "false \n Invalid request\n", 1, {}},
        {{"expiration-check", "30"},
         "Status: true\n",
         0,
         [](utils::Configuration& c) { c.expiration = 30; }},
        {{"snapshot-rate", "0"}, "Status: true\n", 0, [](utils::Configuration&) {}},
        {{"snapshot-rate", "18446744073709551615"},
         "Status: true\n",
         0,
         [](utils::Configuration& c) { c.snapshot_rate = UINT64_MAX; }},
    };
    for (const Case& c : cases) {
        // Each row must start without a file, or one made by an earlier row would turn the next
        // command into an edit.
        fs::remove_all(home.path() / ".quillmar");
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.err, c.err) << c.arguments[0];
        EXPECT_EQ(result.out, "") << c.arguments[0];
        EXPECT_EQ(result.exit_status, c.status) << c.arguments[0];
        // An empty std::function tests as false and marks the rows that must fail, where not even
        // the `.quillmar` folder may appear. `snapshot-rate 0` has a lambda that does nothing
        // instead: a file is expected, equal to the fresh record.
        if (!c.change) {
            EXPECT_FALSE(fs::exists(home.path() / ".quillmar")) << c.arguments[0];
            continue;
        }
        utils::Configuration expected = fresh();
        c.change(expected);
        EXPECT_EQ(stored(), expected) << c.arguments[0];
        // The size is the same for each row that creates a file, whatever number was stored.
        EXPECT_EQ(fs::file_size(config()), 4160u);
        EXPECT_EQ(folder_entries(), k_file_and_lock);
    }
}

// The steps build on one another: each runs on the file the step before left, and `expected`
// collects the changes in the same order. Moving or removing a step alters what the later ones
// must find.
TEST_F(ConfigurationCommands, EditsOfAnExistingFile) {
    ASSERT_EQ(run({"expiration-check", "30"}).exit_status, 0);
    struct Step {
        std::vector<std::string> arguments;
        std::string err;
        std::function<void(utils::Configuration&)> change;  // on the record of the step before
    };
    const Step steps[] = {
        {{"setup"}, k_restart_success, [](utils::Configuration&) {}},
        {{"setup", "--host", "db.example", "--port", "8080"},
         k_restart_success,
         [](utils::Configuration& c) {
             c.setup = {"db.example", 8080};
         }},
        {{"tls-paths", "--cert", "C:\\a b\\t.crt", "--key", "k\"\t"},
         "true\n",
         [](utils::Configuration& c) {
             // Backslashes, a space, a quote and a tab must come back from the file exactly as
             // they were given.
             c.tls_certificate_path = "C:\\a b\\t.crt";
             c.tls_key_path = "k\"\t";
         }},
        {{"default-permits", "25"},
         k_restart_success,
         [](utils::Configuration& c) {
             // Parts are rounded to whole permits: a tenth of 25 is 2.5 and is stored as 3. The
             // six numbers therefore add up to 27, not 25.
             c.servers_permits = {9, 3, 6};
             c.default_index_operations_permits = 3;
             c.default_timer_operations_permits = 3;
             c.default_bulk_operations_permits = 3;
             // Set by `default-permits` alone in this table; the later steps must leave it as it
             // is.
             c.manual = true;
         }},
        {{"snapshot-rate", "5"},
         "Status: true\n",
         [](utils::Configuration& c) { c.snapshot_rate = 5; }},
        {{"expiration-check", "0"},
         "Status: true\n",
         [](utils::Configuration& c) { c.expiration = 0; }},
        {{"tls-paths", "--cert", "x", "--key", ""},
         "false \n Invalid request\n",
         [](utils::Configuration&) {}},
    };
    // The record starts as the fresh one plus the 30 from the command that created the file at the
    // top of the test.
    utils::Configuration expected = fresh();
    expected.expiration = 30;
    for (const Step& step : steps) {
        const RunResult result = run(step.arguments);
        EXPECT_EQ(result.err, step.err) << step.arguments[0];
        EXPECT_EQ(result.out, "");
        // The expected status follows from the text: an answer containing "false" goes with 1, the
        // others with 0.
        EXPECT_EQ(result.exit_status, step.err.find("false") == std::string::npos ? 0 : 1);
        step.change(expected);
        EXPECT_EQ(stored(), expected) << step.arguments[0];
    }
}

TEST_F(ConfigurationCommands, AFreshRecordTakesTheEnvironment) {
    // "abc" is not a number, so no change to the snapshot rate is expected below: the fresh value
    // stands and the command still succeeds.
    const RunResult result = run({"expiration-check", "30"}, {{"QUILLMAR_PERMITS", "25"},
                                                              {"QUILLMAR_PORT", "8080"},
                                                              {"QUILLMAR_SNAPSHOT_RATE", "abc"},
                                                              {"QUILLMAR_TLS_CERT", ""},
                                                              {"QUILLMAR_TLS_KEY", "/keys/k"}});
    ASSERT_EQ(result.err, "Status: true\n");
    utils::Configuration expected = fresh();
    expected.setup.port = 8080;
    expected.expiration = 30;
    expected.servers_permits = {18, 0, 0};  // 17.5 rounds up
    expected.default_index_operations_permits = 3;
    expected.default_timer_operations_permits = 3;
    expected.default_bulk_operations_permits = 3;
    expected.tls_certificate_path = "";
    expected.tls_key_path = "/keys/k";
    EXPECT_EQ(stored(), expected);

    // An existing file's values win over the environment.
    ASSERT_EQ(run({"snapshot-rate", "5"}, {{"QUILLMAR_PORT", "9"}}).exit_status, 0);
    expected.snapshot_rate = 5;
    EXPECT_EQ(stored(), expected);
}

TEST_F(ConfigurationCommands, AnUnreadableFileIsKeptBeforeItIsReplaced) {
    ASSERT_EQ(run({"expiration-check", "30"}).exit_status, 0);
    // Puts a known word into the file, so that the next lines can find a byte to damage.
    ASSERT_EQ(run({"setup", "--host", "old"}).exit_status, 0);
    std::string damaged = read_file_bytes(config());
    // Replacing one letter by another keeps the length, so only the content is wrong.
    damaged[damaged.find("old")] = 'O';  // the digest no longer matches
    write_file_bytes(config(), damaged);

    // A command that cannot create a file does not replace a damaged one either: it reports the
    // failure and leaves the bytes alone.
    EXPECT_EQ(run({"setup"}).err, k_reading_failure);
    EXPECT_EQ(read_file_bytes(config()), damaged);

    const std::string backup = (folder() / "config.qlmr.bak").string();
    const std::string warning = "Warning: the unreadable configuration file was kept as " + backup;
    const RunResult result = run({"snapshot-rate", "5"});
    EXPECT_EQ(result.err, warning + "\nStatus: true\n");
    EXPECT_EQ(result.exit_status, 0);
    utils::Configuration expected = fresh();
    expected.snapshot_rate = 5;  // every other old value is gone from the file...
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(read_file_bytes(backup), damaged);  // ...but kept beside it

    // Each later replacement keeps its own copy; the ten newest stay.
    std::vector<std::string> replaced{damaged};
    // Together with the first damaged file this makes one replacement more than the number of
    // copies kept, so exactly one copy has to go.
    for (int round = 1; round <= utils::k_backup_count; ++round) {
        replaced.push_back("damaged, round " + std::to_string(round));
        write_file_bytes(config(), replaced.back());
        EXPECT_EQ(run({"expiration-check", "1"}).err, warning + "\nStatus: true\n");
    }
    // The newest replaced bytes are in the backup, the ones before in .1, .2, ...
    for (std::size_t n = 0; n + 1 < replaced.size(); ++n) {
        // With ten copies kept, `replaced` has 11 entries: n = 0 pairs the plain backup with entry
        // 10, and n = 9 pairs `.9` with entry 1. Entry 0, the first damaged file, is the one
        // dropped, so `.10` must not exist.
        const std::string name = n == 0 ? backup : backup + "." + std::to_string(n);
        EXPECT_EQ(read_file_bytes(name), replaced[replaced.size() - 1 - n]) << name;
    }
    EXPECT_FALSE(fs::exists(backup + "." + std::to_string(utils::k_backup_count)))
        << "the oldest copy is dropped";
}

// A huge (sparse) file is refused without being read and kept by renaming:
// no edit reads or copies 400 MB.
TEST_F(ConfigurationCommands, AnOversizedFileIsRefusedUnreadAndKeptByRenaming) {
    fs::create_directories(folder());
    constexpr std::uint64_t k_size = 400ull << 20;
    {
        // The inner block closes the stream, so the file has its full length before any command
        // runs.
        std::ofstream sparse(config(), std::ios::binary);
        // Writing a single byte at the last position gives the file its full length while the
        // space before it stays unallocated.
        sparse.seekp(static_cast<std::streamoff>(k_size - 1));
        sparse.put(' ');
    }
    ::chmod(config().c_str(), 0644);
    EXPECT_EQ(run({"setup"}).err, k_reading_failure);
    const std::string backup = (folder() / "config.qlmr.bak").string();
    EXPECT_EQ(
        run({"expiration-check", "5"}).err,
        "Warning: the unreadable configuration file was kept as " + backup + "\nStatus: true\n");
    EXPECT_EQ(fs::file_size(backup), k_size);
    struct stat status {};
    ASSERT_EQ(::stat(backup.c_str(), &status), 0);
    // The file was given 0644 above, so keeping it must also have tightened its permissions; a
    // rename alone would leave them.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "a backup is never looser than 0600";
    // st_blocks counts units of 512 bytes. A rename keeps the holes, while a full copy would
    // occupy about 400 MB, far above the 1 MB allowed here.
    EXPECT_LT(status.st_blocks * 512, 1 << 20) << "renamed, not copied";
    EXPECT_EQ(stored().expiration, 5u);
    // The largest any of these processes grew (the test runs alone in its
    // process); reading the file would have taken 400 MB.
    rusage usage{};
    // RUSAGE_CHILDREN covers child processes that have ended and been waited for, and its
    // ru_maxrss is that of the largest one, not a sum. The limit below is 200 MB, half the size of
    // the file.
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "kilobytes";
}

// A file under `.quillmar` that another user could have swapped, or that is
// a link, is refused with its path named and nothing changed.
TEST_F(ConfigurationCommands, ALinkOrAFolderOpenToOthersIsRefusedAndNamed) {
    ASSERT_EQ(run({"expiration-check", "30"}).exit_status, 0);
    const std::string written = read_file_bytes(config());
    const fs::path outside = home.path() / "outside";
    write_file_bytes(outside, "kept as it is");

    fs::permissions(folder(), fs::perms::others_write, fs::perm_options::add);
    const std::string open_text =
        folder().string() + " is writable by group or others; its files are not used";
    EXPECT_EQ(run({"expiration-check", "5"}).err, "Status: false \n " + open_text + "\n");
    // `setup` prints the reason on a line of its own and then its general answer, while
    // `expiration-check` puts the reason into its status. The open folder shows up here as a
    // saving failure, the link further down as a reading failure.
    EXPECT_EQ(run({"setup", "--port", "1"}).err,
              open_text + "\nStatus: false \n Error saving files\n");
    EXPECT_EQ(read_file_bytes(config()), written);
    // The folder is closed to others again so that the link is the only thing left to refuse.
    fs::permissions(folder(), fs::perms::others_write, fs::perm_options::remove);

    // The real file has to move away first, because a link cannot be created under a name already
    // in use.
    fs::rename(config(), home.path() / "moved");
    fs::create_symlink(outside, config());
    const std::string link_text = config().string() + " is a symbolic link, which is not followed";
    EXPECT_EQ(run({"expiration-check", "5"}).err, "Status: false \n " + link_text + "\n");
    EXPECT_EQ(run({"setup", "--port", "1"}).err, link_text + "\n" + k_reading_failure);
    EXPECT_EQ(read_file_bytes(outside), "kept as it is");
    EXPECT_TRUE(fs::is_symlink(config()));
    // A link is not handled like a damaged file: it is neither moved to a backup nor replaced.
    EXPECT_FALSE(fs::exists(folder() / "config.qlmr.bak"));
}

// Three edits of different fields at once, round after round: each must
// find the others' changes in the file, none may be lost.
TEST_F(ConfigurationCommands, ConcurrentEditsLoseNothing) {
    // The file must exist before the rounds start, since `setup` and `default-permits` fail
    // without one.
    ASSERT_EQ(run({"expiration-check", "0"}).exit_status, 0);
    constexpr std::uint64_t k_rounds = 200;
    for (std::uint64_t round = 1; round <= k_rounds; ++round) {
        const std::string number = std::to_string(round);
        // All three values change with the round, so an edit lost in any round leaves an old
        // number behind. The ports run from 20001 to 20200.
        const std::vector<std::vector<std::string>> edits{
            {"setup", "--port", std::to_string(20000 + round)},
            {"expiration-check", number},
            {"default-permits", std::to_string(10 * round)}};
        std::vector<std::future<RunResult>> runs;
        // Each command gets its own thread, so the three processes can overlap. If an assertion
        // below ends the test early, the futures' destructors still wait for the remaining runs
        // before the fixture goes away.
        for (const auto& arguments : edits) {
            runs.push_back(
                std::async(std::launch::async, [this, arguments] { return run(arguments); }));
        }
        for (auto& result : runs)
            ASSERT_EQ(result.get().exit_status, 0) << "round " << round;
        const utils::Configuration now = stored();
        ASSERT_EQ(now.setup.port, 20000 + round) << "round " << round;
        ASSERT_EQ(now.expiration, round) << "round " << round;
        ASSERT_EQ(now.default_bulk_operations_permits, utils::share(10 * round, 0.1f))
            << "round " << round;
    }
}

// The configuration takes 4160 bytes, well over the 512 allowed, so each write stops part-way. The
// old file must then be unchanged byte for byte, with no temporary file beside it.
TEST_F(ConfigurationCommands, AFailedWriteLeavesThePreviousFileReadable) {
    ASSERT_EQ(run({"expiration-check", "30"}).exit_status, 0);
    const std::string before = read_file_bytes(config());
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // `snapshot-rate` passes on the system's own error text; the other three give their general
    // saving failure.
    const Case cases[] = {
        {{"setup", "--port", "1"}, "Status: false \n Error saving files\n"},
        {{"default-permits", "7"}, "Status: false \n Error saving files\n"},
        {{"tls-paths", "--cert", "c", "--key", "k"}, "false \n Error saving files\n"},
        {{"snapshot-rate", "9"}, "Status: false \n File too large\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = run_with_small_file_limit(c.arguments);
        EXPECT_EQ(result.err, c.err) << c.arguments[0];
        EXPECT_EQ(result.exit_status, 1) << c.arguments[0];
        EXPECT_EQ(read_file_bytes(config()), before) << c.arguments[0];
        EXPECT_EQ(folder_entries(), k_file_and_lock) << c.arguments[0];
    }
    EXPECT_EQ(run({"setup"}).err, k_restart_success);
}

TEST_F(ConfigurationCommands, UnwritableLocations) {
    // The settings folder is a regular file.
    fs::create_directories(home.path() / ".quillmar");
    // With a regular file where the folder belongs, no path below it can be opened, which the
    // system reports as "Not a directory".
    write_file_bytes(folder(), "x");
    RunResult result = run({"expiration-check", "30"});
    EXPECT_EQ(result.err, "Status: false \n Not a directory\n");
    EXPECT_EQ(result.exit_status, 1);

    // The configuration file is a folder, refused as anything but a file is.
    fs::remove(folder());
    // Creates the settings folder again and, inside it, a folder with the configuration file's
    // name.
    fs::create_directories(config());
    const std::string refused = config().string() + " is not a regular file; it is not used";
    EXPECT_EQ(run({"default-permits", "1"}).err, refused + "\n" + k_reading_failure);
    result = run({"snapshot-rate", "30"});
    EXPECT_EQ(result.err, "Status: false \n " + refused + "\n");
    EXPECT_EQ(result.exit_status, 1);
    // Unlike a damaged file, the folder is not moved aside to make room for a new configuration.
    EXPECT_TRUE(fs::is_directory(config()));
}

TEST_F(ConfigurationCommands, DiagnosticsOnlyWhenAskedFor) {
    const std::pair<std::string, std::string> cases[] = {
        {"", k_reading_failure},
        {"info", k_reading_failure},
        {"error", "error quillmar_external_utils::configuration: No such file or directory\n" +
                      k_reading_failure},
    };
    for (const auto& [level, err] : cases) {
        // An empty level stands for leaving QUILLMAR_LOG unset, not for setting it to an empty
        // text.
        const RunResult result =
            run({"setup"}, level.empty() ? Variables{} : Variables{{"QUILLMAR_LOG", level}});
        EXPECT_EQ(result.err, err) << level;
    }
    // The file is missing here too, but the request is refused before it is read, so the "No such
    // file" event of the table above does not appear.
    const RunResult port =
        run({"tls-paths", "--cert", "c", "--key", ""}, {{"QUILLMAR_LOG", "error"}});
    EXPECT_EQ(port.err, "false \n Invalid request\n");  // the refusal itself has no event
}

TEST_F(ConfigurationCommands, AHomeThatIsNotTextStopsTheProgram) {
    // The byte 0xFF cannot occur in UTF-8, so this HOME, which replaces the fixture's, is a
    // possible path but not valid text.
    const RunResult result = run({"expiration-check", "30"}, {{"HOME", "/nonexistent/\xFF"}});
    EXPECT_EQ(result.err, "Path contains invalid UTF-8\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_status, 1);

    // Refusing empty TLS texts needs no home folder.
    EXPECT_EQ(run({"tls-paths", "--cert", "c", "--key", ""}, {{"HOME", "/nonexistent/\xFF"}}).err,
              "false \n Invalid request\n");
}

}  // namespace
}  // namespace quillmar::testing
