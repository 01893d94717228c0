// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "console/history.hpp"
#include "file_bytes.hpp"
#include "temp_home.hpp"
#include "waiting_fifo.hpp"

namespace quillmar::console {
namespace {

// Checks which console lines are remembered and how they reach the history file. A line is trimmed
// and judged by may_remember(); if kept, it goes to the end, any earlier copy goes, and the oldest
// lines fall out at the limit. Text read from a file passes the same rules, so a secret written
// there by other means is dropped as well. Adding to the file means reading, changing and
// replacing it as one step, so that consoles running side by side keep each other's lines.
TEST(History, LinesThatMayCarryASecretAreNeverKept) {
    // The command word decides first: one that takes a secret is dropped even without any
    // argument, and an unknown one, such as a wrongly capitalised name, is dropped too. Mentioning
    // such a command after help is harmless.
    const struct {
        std::string line;
        bool kept;
    } cases[] = {
        {"list-owners", true},
        {"  grant-to\tusername alice store orders ", true},
        {"help set-prod-secret", true},
        {"quit", true},
        {"create-superowner username root password pw", false},
        {"create-owner username alice PassWord pw", false},
        // The command takes a secret, whatever its words: a forgotten or
        // misspelt keyword leaves the secret bare.
        {"create-owner username bob S3cretValue", false},
        {"create-owner username bob passwrd S3cretValue", false},
        {"create-superowner root S3cretValue", false},
        {"setup --password x", false},
        {"remove-store store my_passwords", false},
        {"set-prod-secret " + std::string(44, 's'), false},
        {"set-prod-secret", false},
        {"hunter2", false},  // no command: perhaps a password typed at the wrong prompt
        {"List-owners", false},
        {"", false},
        {" \t ", false},
        {"list-owners \xff", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(may_remember(c.line), c.kept) << c.line;
        // A fresh history for each line, so its size is 1 or 0 by this line alone.
        ConsoleHistory history;
        EXPECT_EQ(history.add(c.line), c.kept) << c.line;
        EXPECT_EQ(history.lines().size(), c.kept ? 1u : 0u) << c.line;
    }
}

TEST(History, NoLineOverTheLengthLimitIsKept) {
    // "help " has 5 characters, so the line has exactly the permitted length.
    const std::string longest = "help " + std::string(k_history_line_limit - 5, 'x');
    // The blanks around the last line do not count, because the length is measured after trimming.
    const std::pair<std::string, bool> cases[] = {
        {longest, true}, {longest + "x", false}, {" " + longest + " \t", true}};
    for (const auto& [line, kept] : cases) {
        ConsoleHistory history;
        EXPECT_EQ(history.add(line), kept) << line.size();
    }
    // The overlong line is left out whole, not cut short, and the line after it is still read.
    EXPECT_EQ(ConsoleHistory::from_text(longest + "x\nhelp\n").to_text(), "help\n");
}

TEST(History, EachLineOnceTrimmedLatestLastAtMostTheLimit) {
    ConsoleHistory history;
    history.add("list-owners");
    history.add("help");
    // Repeating a line moves it to the end, which is why help now comes first.
    history.add("  list-owners ");
    EXPECT_EQ(std::vector<std::string>(history.lines().begin(), history.lines().end()),
              (std::vector<std::string>{"help", "list-owners"}));

    for (std::size_t i = 0; i < k_history_limit + 5; ++i) {
        history.add("create-store store s" + std::to_string(i));
    }
    ASSERT_EQ(history.lines().size(), k_history_limit);
    // Lines s0 to s(limit + 4) were added, 5 more than fit, so s0 to s4 are gone along with the
    // two earlier lines.
    EXPECT_EQ(history.lines().front(), "create-store store s5");
    EXPECT_EQ(history.lines().back(), "create-store store s" + std::to_string(k_history_limit + 4));

    // A file's text goes through the same rules.
    const ConsoleHistory read = ConsoleHistory::from_text(
        "help\r\ncreate-owner username a password b\nhelp\n\nlist-owners\n\xff\nexit");
    EXPECT_EQ(read.to_text(), "help\nlist-owners\nexit\n");
}

class HistoryFile : public ::testing::Test {
protected:
    std::string path() const { return (home.path() / ".quillmar/console_history").string(); }
    unsigned mode() const {
        struct stat status {};
        ::stat(path().c_str(), &status);
        return status.st_mode & 0777;
    }
    testing::TempHome home;
};

TEST_F(HistoryFile, IsCreatedForItsOwnerAloneAndKeepsWhatOthersAdded) {
    // A missing file is a success with no lines, so a first start needs no special handling.
    EXPECT_EQ(read_history_file(path())->lines().size(), 0u) << "no file is an empty history";
    ASSERT_TRUE(add_to_history_file(path(), "list-owners"));
    EXPECT_EQ(testing::read_file_bytes(path()), "list-owners\n");
    EXPECT_EQ(mode(), 0600u);

    // Another console added a line meanwhile, and someone opened the file up.
    testing::write_file_bytes(path(), "list-owners\nhelp\n");
    // Makes the file readable by others, to show that the next write closes it again.
    std::filesystem::permissions(path(), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    ASSERT_TRUE(add_to_history_file(path(), "list-owners"));
    // A line that may not be kept is still a success: the call reports failures of the file, not
    // that the line was dropped.
    ASSERT_TRUE(add_to_history_file(path(), "set-prod-secret s3cr3t"));
    // list-owners moved behind the line that the other console had added, and the secret is
    // absent.
    EXPECT_EQ(testing::read_file_bytes(path()), "help\nlist-owners\n");
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(HistoryFile, ConsolesAddingAtTheSameTimeLoseNoLine) {
    constexpr int k_lines = 40;
    const auto add_lines = [this](const std::string& console) {
        for (int i = 0; i < k_lines; ++i) {
            // The prefix makes all 80 lines distinct, so none can vanish as a repeat.
            EXPECT_TRUE(add_to_history_file(path(), "help " + console + std::to_string(i)));
        }
    };
    std::thread first(add_lines, "first-");
    std::thread second(add_lines, "second-");
    first.join();
    second.join();
    const auto history = read_history_file(path());
    ASSERT_TRUE(history.has_value());
    // If two writers could read the same old text, the later replacement would wipe out the
    // other's line and the count would fall below 80.
    EXPECT_EQ(history->lines().size(), 2u * k_lines);
}

TEST_F(HistoryFile, ThatCannotBeReadIsLeftAsItIs) {
    std::filesystem::create_directories(path());  // a folder where the file belongs
    EXPECT_FALSE(read_history_file(path()).has_value());
    // Adding has to fail when reading does; going on with an empty history would replace what is
    // there.
    EXPECT_FALSE(add_to_history_file(path(), "list-owners").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(path()));

    // A FIFO is not waited on: the console would never show its prompt.
    std::filesystem::remove(path());
    // The folder was empty, so remove() could delete it and free the name for the FIFO.
    const testing::WaitingFifo fifo(path());
    const std::string refused = path() + " is not a regular file; it is not used";
    const auto read = read_history_file(path());
    // The error is touched just when there is one; a wrong success shows as the word "read".
    EXPECT_EQ(read ? "read" : read.error().text, refused);
    const auto added = add_to_history_file(path(), "list-owners");
    EXPECT_EQ(added ? "added" : added.error().text, refused);
    EXPECT_EQ(std::filesystem::status(path()).type(), std::filesystem::file_type::fifo);
    EXPECT_FALSE(fifo.waited_on());
}

TEST_F(HistoryFile, ALinkIsNotFollowed) {
    const auto elsewhere = home.path() / "elsewhere";
    testing::write_file_bytes(elsewhere, "not a history\n");
    // The folder is made by hand because the link has to exist before the first add.
    std::filesystem::create_directories(home.path() / ".quillmar");
    std::filesystem::create_symlink(elsewhere, path());
    const auto added = add_to_history_file(path(), "list-owners");
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().text, path() + " is a symbolic link, which is not followed");
    // Unchanged content shows that the refusal came before any write through the link.
    EXPECT_EQ(testing::read_file_bytes(elsewhere), "not a history\n");
}

}  // namespace
}  // namespace quillmar::console
