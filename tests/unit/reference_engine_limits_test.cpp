// What keeps the reference engine bounded and its files private: the limits
// of its lists, the hashing threads and each peer's share of them, the
// delays after wrong credentials, the state file's mode, the start-up log.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "configuration_sample.hpp"
#include "file_bytes.hpp"
#include "net/request.hpp"
#include "quillmar_external_utils/fs_operations.hpp"
#include "reference_engine/engine.hpp"
#include "reference_engine/messages.hpp"
#include "reference_engine/peer_throttle.hpp"
#include "reference_engine/startup_log.hpp"
#include "reference_engine/worker_pool.hpp"
#include "temp_home.hpp"

namespace quillmar::reference_engine {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Words = std::vector<std::string>;

std::string line(const Words& raw, const Words& credentials = {}) {
    net::Request request = net::new_request();
    request.list(net::k_raw_key) = raw;
    request.list(net::k_credentials_key) = credentials;
    return net::request_text(request);
}

std::string refused(const std::string& text) {
    return R"({"status":false,"error":")" + text + "\"}";
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class EngineLimits : public ::testing::Test {
protected:
    EngineLimits() {
        EXPECT_TRUE(external_utils::write_to_file(external_utils::sample_configuration(),
                                                  files.configuration_file,
                                                  external_utils::BLOCK_SIZE));
        EXPECT_TRUE(engine
                        .answer(line({"create-superowner", "username", "root", "password", "pw"}),
                                Peer::local)
                        .starts_with(R"({"status":true)"));
    }

    testing::TempHome home;
    EngineFiles files{(home.path() / "engine" / "state.qlmr").string(),
                      (home.path() / "config.qlmr").string()};
    Engine engine{{}, files, HashCost::cheapest()};
};

TEST_F(EngineLimits, AddressListsAreBoundedAndARefusalChangesNothing) {
    const std::string long_address(k_max_address_length + 1, 'a');
    const std::string too_long = refused(messages::address_too_long(k_max_address_length));
    struct List {
        std::string command;
        Words credentials;
        std::string name;
    };
    for (const List& list : {List{"whitelist-peers", {}, "peers"},
                             List{"whitelist-sharding_nodes", {"root", "pw"}, "sharding nodes"}}) {
        Words full{list.command};
        for (std::size_t i = 0; i < k_max_address_list_entries; ++i)
            full.push_back("node" + std::to_string(i));
        full.back() = std::string(k_max_address_length, 'n');
        EXPECT_TRUE(engine.answer(line(full, list.credentials), Peer::local)
                        .starts_with(R"({"status":true)"))
            << list.command;
        const EngineState before = engine.state();
        const std::pair<Words, std::string> refusals[] = {
            {{list.command, "one-more"},
             refused(messages::list_full(list.name, k_max_address_list_entries))},
            {{list.command, "node1", long_address}, too_long},
        };
        for (const auto& [words, answer] : refusals) {
            EXPECT_EQ(engine.answer(line(words, list.credentials), Peer::local), answer);
            EXPECT_EQ(engine.state(), before) << list.command;
        }
        EXPECT_TRUE(engine.answer(line({list.command, "node7"}, list.credentials), Peer::local)
                        .starts_with(R"({"status":true)"))
            << "an address already kept takes no room";
    }
    EXPECT_EQ(engine.answer(line({"allow-sharding", long_address}, {"root", "pw"}), Peer::local),
              too_long);
}

TEST_F(EngineLimits, TheStateFileIsPrivateEvenInAnExistingFolder) {
    fs::create_directories(home.path() / "engine");
    ::chmod((home.path() / "engine").c_str(), 0755);
    testing::write_file_bytes(files.state_file, "an old, looser file");
    ::chmod(files.state_file.c_str(), 0644);
    ASSERT_TRUE(save_state(engine.state(), files.state_file));
    EXPECT_EQ(mode_of(files.state_file), 0600u);
}

TEST_F(EngineLimits, RequestsThatNeedAHashArePreparedWithoutOne) {
    const auto peer_never_asked = []() -> Peer {
        ADD_FAILURE() << "only commands without credentials ask where they come from";
        return Peer::remote;
    };
    auto pending = engine.prepare(line({"list-owners"}, {"root", "wrong"}), peer_never_asked);
    ASSERT_TRUE(std::holds_alternative<PendingRequest>(pending));
    const FinishedRequest wrong = engine.finish(std::get<PendingRequest>(pending));
    EXPECT_EQ(wrong.answer, refused("Invalid superowner credentials"));
    EXPECT_EQ(wrong.credentials, CredentialCheck::failed);
    EXPECT_EQ(engine
                  .finish(std::get<PendingRequest>(
                      engine.prepare(line({"list-owners"}, {"root", "pw"}), peer_never_asked)))
                  .credentials,
              CredentialCheck::passed);

    const auto at_once = engine.prepare(line({"enable-reports"}), [] { return Peer::local; });
    ASSERT_TRUE(std::holds_alternative<std::string>(at_once));
    EXPECT_EQ(std::get<std::string>(
                  engine.prepare(line({"enable-reports"}), [] { return Peer::remote; })),
              refused(std::string(messages::k_not_the_engine_user)));
}

TEST(PeerThrottle, WrongCredentialsAreAnsweredEverMoreSlowly) {
    const PeerThrottle::Policy policy{.in_progress_limit = 2,
                                      .free_failures = 3,
                                      .first_delay = milliseconds(250),
                                      .longest_delay = milliseconds(1000),
                                      .memory = std::chrono::minutes(15),
                                      .addresses_remembered = 2};
    PeerThrottle throttle(policy);
    const auto now = PeerThrottle::Clock::now();
    const std::vector<milliseconds> delays{milliseconds(0),   milliseconds(0),   milliseconds(0),
                                           milliseconds(250), milliseconds(500), milliseconds(1000),
                                           milliseconds(1000)};
    for (const milliseconds expected : delays) {
        EXPECT_EQ(throttle.record_failure("10.0.0.1", now), expected);
    }
    EXPECT_EQ(throttle.record_failure("10.0.0.2", now), milliseconds(0)) << "per address";
    EXPECT_EQ(throttle.record_failure("10.0.0.1", now + std::chrono::minutes(16)), milliseconds(0))
        << "forgotten after a quiet while";

    for (int i = 0; i < 4; ++i)
        throttle.record_failure("10.0.0.3", now);
    EXPECT_EQ(throttle.record_failure("10.0.0.3", now), milliseconds(500));
    throttle.record_success("10.0.0.3");
    EXPECT_EQ(throttle.record_failure("10.0.0.3", now), milliseconds(0)) << "a success forgives";

    auto first = throttle.admit("10.0.0.1");
    auto second = throttle.admit("10.0.0.1");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(throttle.admit("10.0.0.1")) << "the address's share is taken";
    EXPECT_TRUE(throttle.admit("10.0.0.2")) << "another address has its own";
    first.reset();
    EXPECT_TRUE(throttle.admit("10.0.0.1")) << "a finished request gives its place back";
}

TEST(WorkerPool, WorkBeyondTheQueueIsTurnedAwayAndTheRestRuns) {
    std::mutex mutex;
    std::condition_variable changed;
    bool go = false;
    int done = 0;
    const auto blocked_job = [&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return go; });
        ++done;
        changed.notify_all();
    };
    {
        WorkerPool pool(1, 1);
        EXPECT_TRUE(pool.try_post(blocked_job)) << "to the idle worker";
        EXPECT_TRUE(pool.try_post(blocked_job)) << "into the queue";
        EXPECT_FALSE(pool.try_post(blocked_job)) << "the queue is full";
        {
            std::unique_lock lock(mutex);
            go = true;
            changed.notify_all();
            changed.wait(lock, [&] { return done == 2; });
        }
        EXPECT_TRUE(pool.try_post([] {}));
    }
    EXPECT_EQ(done, 2);
}

TEST(StartupLog, LinesCarryTheTimeAndTheOldestAreDroppedBeyondTheLimit) {
    using namespace std::chrono;
    const sys_seconds when = sys_days(year(2025) / March / 9) + hours(7) + minutes(5) + seconds(3);
    EXPECT_EQ(utc_timestamp(when), "2025-03-09T07:05:03Z");

    const testing::TempHome home;
    const std::string log = (home.path() / "engine" / "engine.log").string();
    ASSERT_TRUE(append_to_log(log, "first\nsecond line\x1b[2J", when, 100));
    EXPECT_EQ(testing::read_file_bytes(log), "2025-03-09T07:05:03Z first second line [2J\n");
    EXPECT_EQ(mode_of(log), 0600u);
    EXPECT_EQ(mode_of(home.path() / "engine"), 0700u);

    ASSERT_TRUE(append_to_log(log, std::string(40, 'b'), when, 100));
    EXPECT_EQ(testing::read_file_bytes(log), "2025-03-09T07:05:03Z " + std::string(40, 'b') + "\n")
        << "two lines would pass the limit";
    ASSERT_TRUE(append_to_log(log, std::string(200, 'c'), when, 100));
    EXPECT_EQ(testing::read_file_bytes(log), std::string(99, 'c') + "\n")
        << "a line longer than the limit keeps its end";
}

}  // namespace
}  // namespace quillmar::reference_engine
