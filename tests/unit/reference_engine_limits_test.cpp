// SPDX-License-Identifier: Apache-2.0
// What keeps the reference engine bounded and its files private: the limits
// of its lists, the hashing threads and each peer's share of them, the
// delays after wrong credentials, the places for connections and the budget
// for their lines, the peer keys, the state file's mode, the start-up log.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "configuration_sample.hpp"
#include "file_bytes.hpp"
#include "net/request.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "reference_engine/connection_limits.hpp"
#include "reference_engine/engine.hpp"
#include "reference_engine/messages.hpp"
#include "reference_engine/peer_key.hpp"
#include "reference_engine/peer_throttle.hpp"
#include "reference_engine/startup_log.hpp"
#include "reference_engine/worker_pool.hpp"
#include "temp_home.hpp"

namespace quillmar::reference_engine {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Words = std::vector<std::string>;

// Credentials are a name followed by its password, as in {"root", "pw"}; left out, they go into
// the request as an empty list.
std::string line(const Words& raw, const Words& credentials = {}) {
    net::Request request = net::new_request();
    request.list(net::k_raw_key) = raw;
    request.list(net::k_credentials_key) = credentials;
    return net::request_text(request);
}

// The text is put in without JSON escaping, so this fits only messages that hold no quote or
// backslash.
std::string refused(const std::string& text) {
    return R"({"status":false,"error":")" + text + "\"}";
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the test is marked failed and the zeroed struct gives mode 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class EngineLimits : public ::testing::Test {
protected:
    EngineLimits() {
        EXPECT_TRUE(external_utils::write_to_file(external_utils::sample_configuration(),
                                                  files.configuration_file));
        // Later tests give root and pw as credentials, so this account has to exist first. The
        // checks here are EXPECT because ASSERT returns from its function with a value, which a
        // constructor does not allow.
        EXPECT_TRUE(engine
                        .answer(line({"create-superowner", "username", "root", "password", "pw"}),
                                Peer::local)
                        .starts_with(R"({"status":true)"));
    }

    // The order of these members matters: files takes its paths from home, and engine is built
    // from files. All three exist before the constructor's body runs.
    testing::TempHome home;
    EngineFiles files{.configuration_file = (home.path() / "config.qlmr").string(),
                      .state_file = (home.path() / "engine" / "state.qlmr").string()};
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
    // The first command is sent from the local peer without credentials, the second with the
    // superowner's; both lists must keep the same limits.
    for (const List& list : {List{"whitelist-peers", {}, "peers"},
                             List{"whitelist-sharding_nodes", {"root", "pw"}, "sharding nodes"}}) {
        Words full{list.command};
        for (std::size_t i = 0; i < k_max_address_list_entries; ++i)
            full.push_back("node" + std::to_string(i));
        // The list now holds exactly as many entries as allowed, and its last one is exactly as
        // long as allowed, so both limits are shown to be inclusive.
        full.back() = std::string(k_max_address_length, 'n');
        EXPECT_TRUE(engine.answer(line(full, list.credentials), Peer::local)
                        .starts_with(R"({"status":true)"))
            << list.command;
        // This is a copy, so a refused command that changed the engine's state would show up in
        // the comparisons below.
        const EngineState before = engine.state();
        // In the second refusal node1 is already kept, but the long address spoils the whole
        // command. That address would also be one too many for the full list, so the answer shows
        // that length is judged before room.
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
    // The folder and the file both exist with loose modes before the save. A mode given only when
    // a file is created would leave an existing file at 0644, so the save has to do more than
    // that.
    fs::create_directories(home.path() / "engine");
    ::chmod((home.path() / "engine").c_str(), 0755);
    testing::write_file_bytes(files.state_file, "an old, looser file");
    ::chmod(files.state_file.c_str(), 0644);
    ASSERT_TRUE(save_state(engine.state(), files.state_file));
    EXPECT_EQ(mode_of(files.state_file), 0600u);
}

TEST_F(EngineLimits, RequestsThatNeedAHashArePreparedWithoutOne) {
    // The callback reports a failure if it is called at all; the value it returns only serves to
    // satisfy its type.
    const auto peer_never_asked = []() -> Peer {
        ADD_FAILURE() << "only commands without credentials ask where they come from";
        return Peer::remote;
    };
    // A request with credentials comes back from prepare as pending, whether the password is right
    // or wrong. The verdict comes only from finish, so the slow hashing can be done elsewhere than
    // the parsing.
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

    // Without credentials there is nothing to hash, so prepare returns the answer itself as a
    // string. What decides here is the peer: the same command is refused when it comes from a
    // remote one.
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
                                      .keys_remembered = 2};
    PeerThrottle throttle(policy);
    // Each call is handed its time, so the test can move 16 minutes ahead without sleeping.
    const auto now = PeerThrottle::Clock::now();
    // Failures 1 to 3 are free, the fourth waits 250 ms, and each one after that doubles the wait:
    // 500, then 1000. The seventh would reach 2000 but is held at longest_delay.
    const std::vector<milliseconds> delays{milliseconds(0),   milliseconds(0),   milliseconds(0),
                                           milliseconds(250), milliseconds(500), milliseconds(1000),
                                           milliseconds(1000)};
    for (const milliseconds expected : delays) {
        EXPECT_EQ(throttle.record_failure("10.0.0.1", now), expected);
    }
    EXPECT_EQ(throttle.busy_delay("10.0.0.1", now), milliseconds(1000))
        << "a busy answer waits as long as a wrong one";
    EXPECT_EQ(throttle.busy_delay("10.0.0.2", now), milliseconds(250))
        << "and never less than the first";
    EXPECT_EQ(throttle.record_failure("10.0.0.2", now), milliseconds(0)) << "per address";
    EXPECT_EQ(throttle.record_failure("10.0.0.1", now + std::chrono::minutes(16)), milliseconds(0))
        << "forgotten after a quiet while";

    // This is a third address while keys_remembered is 2, so the checks that follow count the
    // failures of this address alone.
    for (int i = 0; i < 4; ++i)
        throttle.record_failure("10.0.0.3", now);
    // Four failures are on record, which makes this the fifth: three free ones, then 250, then
    // 500.
    EXPECT_EQ(throttle.record_failure("10.0.0.3", now), milliseconds(500));
    throttle.record_success("10.0.0.3");
    EXPECT_EQ(throttle.record_failure("10.0.0.3", now), milliseconds(0)) << "a success forgives";

    // An admitted request holds its place for as long as the returned object lives. The results
    // tested directly inside EXPECT_TRUE are temporaries and give their places back at the end of
    // the statement.
    auto first = throttle.admit("10.0.0.1");
    auto second = throttle.admit("10.0.0.1");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(throttle.admit("10.0.0.1")) << "the address's share is taken";
    EXPECT_TRUE(throttle.admit("10.0.0.2")) << "another address has its own";
    first.reset();
    EXPECT_TRUE(throttle.admit("10.0.0.1")) << "a finished request gives its place back";
}

TEST(WorkerPool, WorkBeyondTheQueueIsTurnedAwayAndTheRestRuns) {
    // These are declared outside the pool's block so that they outlive the pool, whose jobs hold
    // references to them.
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
        // The test does not wait for the worker to pick up this job, so the pool must count an
        // idle worker as room beyond its queue of one. Otherwise the second job could be turned
        // away.
        EXPECT_TRUE(pool.try_post("peer", blocked_job)) << "to the idle worker";
        EXPECT_TRUE(pool.try_post("peer", blocked_job)) << "into the queue";
        EXPECT_FALSE(pool.try_post("other", blocked_job)) << "the queue is full";
        EXPECT_TRUE(pool.try_post("owner", blocked_job, true)) << "but not for reserved work";
        {
            std::unique_lock lock(mutex);
            go = true;
            changed.notify_all();
            // Waiting gives up the mutex, which the jobs need to see go and to count themselves.
            // Once all three are done the queue is empty again, so the post below is accepted.
            changed.wait(lock, [&] { return done == 3; });
        }
        EXPECT_TRUE(pool.try_post("peer", [] {}));
    }
    EXPECT_EQ(done, 3);
}

TEST(WorkerPool, WaitingWorkIsTakenFromEachPeerInTurn) {
    std::mutex mutex;
    std::condition_variable changed;
    bool go = false;
    std::string order;
    {
        WorkerPool pool(1, 16);
        // This job holds the only worker until go is set, so all the later jobs are queued before
        // the first of them runs.
        ASSERT_TRUE(pool.try_post("first", [&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return go; });
        }));
        const auto job = [&](char name) {
            // The name is captured by value because the parameter is gone by the time the job
            // runs; the rest are locals of the test and can be captured by reference.
            return [&, name] {
                const std::lock_guard lock(mutex);
                order += name;
                changed.notify_all();
            };
        };
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(pool.try_post("flood", job('f')));
        ASSERT_TRUE(pool.try_post("owner", job('o')));
        ASSERT_TRUE(pool.try_post("other", job('x')));
        ASSERT_TRUE(pool.try_post("owner", job('o')));
        // Declared after the pool, this lock is released before the pool is destroyed, so a job
        // still running at that point can get the mutex.
        std::unique_lock lock(mutex);
        go = true;
        changed.notify_all();
        // The time limit turns a lost job into a wrong order below instead of a test that hangs.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return order.size() == 7; });
    }
    // Waiting are four f, two o and one x. The first round takes f, o, x, the second f, o, and
    // then only the flood has work left: f, f.
    EXPECT_EQ(order, "foxfoff") << "one peer's flood waits its turn behind the others";
}

TEST(ConnectionCounts, OthersLeaveTheReserveAndEachKeyHasItsShare) {
    // Peers other than the owner may fill 6 - 2 = 4 places, which the two each for a and b use up.
    ConnectionCounts counts({.total = 6, .reserve = 2, .per_peer = 2});
    std::vector<ConnectionCounts::Place> held;
    for (const char* key : {"a", "a", "b", "b"}) {
        auto place = counts.admit(key, false);
        ASSERT_TRUE(place) << key;
        // The place has to be kept somewhere, since it is given back when its object goes away.
        held.push_back(std::move(*place));
    }
    EXPECT_FALSE(counts.admit("c", false)) << "the rest is the owner's reserve";
    auto owner_first = counts.admit("user 0", true);
    auto owner_second = counts.admit("user 0", true);
    EXPECT_TRUE(owner_first && owner_second);
    EXPECT_FALSE(counts.admit("user 0", true)) << "the total is full";

    owner_first.reset();
    owner_second.reset();
    // One of b's places goes back, so three are held, under the four open to others. Room is
    // therefore not why a is refused next.
    held.pop_back();
    EXPECT_FALSE(counts.admit("a", false)) << "a's share is taken";
    EXPECT_TRUE(counts.admit("c", false)) << "a place given back serves another key";
}

TEST(ConnectionCounts, PlacesFollowTheDescriptorLimit) {
    // The expected numbers fit 64 descriptors kept aside: 1024 - 64 = 960 and 96 - 64 = 32. A
    // peer's share is a quarter of what the reserve leaves: (960 - 16) / 4 = 236. With a limit of
    // 10 that subtraction would go below zero, so 8 is a minimum.
    const auto policy = connection_policy(1024);
    EXPECT_EQ(policy.total, 960u) << "room is left for the engine's own files";
    EXPECT_EQ(policy.reserve, 16u);
    EXPECT_EQ(policy.per_peer, 236u);
    EXPECT_EQ(connection_policy(96).total, 32u);
    EXPECT_EQ(connection_policy(96).reserve, 8u);
    EXPECT_EQ(connection_policy(10).total, 8u) << "a few even when the limit is tiny";
    EXPECT_EQ(connection_policy(std::nullopt).total, connection_policy(1u << 30).total)
        << "no limit: the same fixed bound as a very high one";
}

TEST(LineBudget, OthersLeaveTheReserveAndSharesGiveBackWhatTheyHeld) {
    // Of the 100, shares that are not the owner's may bring the total to 80. 50 + 30 just fits,
    // and 31 would make it 81.
    LineBudget budget(100, 20);
    {
        LineBudget::Share first(budget, false);
        LineBudget::Share second(budget, false);
        EXPECT_TRUE(first.resize(50));
        EXPECT_TRUE(second.resize(30));
        EXPECT_FALSE(second.resize(31)) << "the reserve is not for others";
        EXPECT_EQ(budget.held(), 80u) << "a refused share keeps what it held";
        LineBudget::Share owner(budget, true);
        // The owner's share may use the reserve as well: 80 + 20 = 100, while 21 would pass the
        // whole budget.
        EXPECT_TRUE(owner.resize(20));
        EXPECT_FALSE(owner.resize(21));
        first.release();
        // resize sets a new size and does not add to the old one: with the first share's 50 back,
        // 60 + 20 gives 80 again.
        EXPECT_TRUE(second.resize(60));
    }
    EXPECT_EQ(budget.held(), 0u);
}

TEST(PeerKey, LoopbackPeersAreTheirUserAndOthersTheirAddressOrSite) {
    const auto v4 = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        platform::SocketAddress address;
        address.bytes = {a, b, c, d};
        return address;
    };
    const auto v6 = [](std::array<std::uint8_t, 16> bytes) {
        platform::SocketAddress address;
        address.bytes = bytes;
        address.v6 = true;
        return address;
    };
    // Builds an IPv4 address in its IPv6-mapped form, ::ffff:a.0.0.d, which must get the same kind
    // of key as plain IPv4.
    const auto mapped = [](std::uint8_t a, std::uint8_t d) {
        platform::SocketAddress address;
        address.bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, 0, 0, d};
        address.v6 = true;
        return address;
    };
    struct Case {
        platform::SocketAddress remote;
        std::string user;
        std::string key;
    };
    // A user counts only for loopback, which covers all of 127.x.x.x, and an empty one gives the
    // shared key "loopback". Other IPv6 peers are keyed by their first 64 bits: the last two cases
    // differ only in the second half and so share a key.
    const Case cases[] = {
        {v4(127, 0, 0, 1), "1000", "user 1000"},
        {v4(127, 0, 0, 61), "1000", "user 1000"},
        {v4(127, 9, 8, 7), "", "loopback"},
        {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "0", "user 0"},
        {mapped(127, 2), "65534", "user 65534"},
        {v4(192, 0, 2, 7), "ignored", "192.0.2.7"},
        {mapped(192, 7), "", "192.0.0.7"},
        {v6({0x20, 0x01, 0x0d, 0xb8, 0, 1, 0xab, 0xcd, 1, 2, 3, 4, 5, 6, 7, 8}), "",
         "2001:db8:1:abcd::/64"},
        {v6({0x20, 0x01, 0x0d, 0xb8, 0, 1, 0xab, 0xcd, 9, 9, 9, 9, 9, 9, 9, 9}), "",
         "2001:db8:1:abcd::/64"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(peer_key(c.remote, c.user), c.key) << c.key;
    }
}

TEST(StartupLog, LinesCarryTheTimeAndTheOldestAreDroppedBeyondTheLimit) {
    using namespace std::chrono;
    const sys_seconds when = sys_days(year(2025) / March / 9) + hours(7) + minutes(5) + seconds(3);
    EXPECT_EQ(utc_timestamp(when), "2025-03-09T07:05:03Z");

    const testing::TempHome home;
    const std::string log = (home.path() / "engine" / "engine.log").string();
    // The newline and the escape character each become one space, so an entry cannot spread over
    // several lines or send control sequences to a terminal.
    ASSERT_TRUE(append_to_log(log, "first\nsecond line\x1b[2J", when, 100));
    EXPECT_EQ(testing::read_file_bytes(log), "2025-03-09T07:05:03Z first second line [2J\n");
    EXPECT_EQ(mode_of(log), 0600u);
    EXPECT_EQ(mode_of(home.path() / "engine"), 0700u);

    // The first line is 43 bytes long with its newline and this one 62. Together they make 105,
    // over the limit of 100, so the older one goes.
    ASSERT_TRUE(append_to_log(log, std::string(40, 'b'), when, 100));
    EXPECT_EQ(testing::read_file_bytes(log), "2025-03-09T07:05:03Z " + std::string(40, 'b') + "\n")
        << "two lines would pass the limit";
    // Stamp, space, text and newline would make 222 bytes. The last 99 characters and the newline
    // are kept, so the timestamp is lost.
    ASSERT_TRUE(append_to_log(log, std::string(200, 'c'), when, 100));
    EXPECT_EQ(testing::read_file_bytes(log), std::string(99, 'c') + "\n")
        << "a line longer than the limit keeps its end";
}

}  // namespace
}  // namespace quillmar::reference_engine
