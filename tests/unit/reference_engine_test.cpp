// SPDX-License-Identifier: Apache-2.0
// The reference engine's request handling, state file and start-up checks,
// without a network.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "configuration_sample.hpp"
#include "file_bytes.hpp"
#include "loopback_client.hpp"
#include "net/request.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "quillmar_external_utils/integrity_file.hpp"
#include "reference_engine/engine.hpp"
#include "reference_engine/messages.hpp"
#include "reference_engine/server.hpp"
#include "reference_engine/startup.hpp"
#include "temp_home.hpp"

namespace quillmar::reference_engine {
namespace {

namespace utils = external_utils;
using Words = std::vector<std::string>;

// The tests here feed request lines to an engine inside the process and compare each answer as
// exact text, so key order and spacing in the JSON count. The helpers below build both sides: the
// request line from words and credentials, and the expected status object. One long table of steps
// is run in order against a single engine, and two tests then look at what the run left in the
// configuration and state files. The others cover unreadable lines, a save that fails, start-up
// with fresh, damaged or secret-protected files, and a real listening server.
const Words k_root{"root", "root-pw"};
const Words k_alice{"alice", "alice-pw"};
// At 44 characters this is the shortest value set-prod-secret takes; the session also sends 43
// characters and expects a refusal.
const std::string k_secret(44, 's');

// One request with the answer it must get. Its meaning depends on the steps before it, because the
// engine keeps its state from step to step.
struct Step {
    // The command comes first, followed by keyword and value pairs or, for commands such as
    // allow-sharding, by bare values.
    Words raw;
    // Either a user name and a password, or nothing. A single word is refused as malformed before
    // any password is compared, while an empty list is an ordinary failed login for commands that
    // need the superowner.
    Words credentials;
    std::string answer;
    // Steps are local unless they say otherwise. The remote ones send commands that otherwise
    // succeed without credentials, so the refusal comes from where the peer is and not from a
    // login.
    Peer peer = Peer::local;
};

// Goes through the front end's own net::Request and request_text, so the engine is tested on the
// same quoting and layout that the front end writes rather than on hand-made text.
std::string line(const Words& raw, const Words& credentials) {
    net::Request request = net::new_request();
    request.list(net::k_raw_key) = raw;
    request.list(net::k_credentials_key) = credentials;
    return net::request_text(request);
}

// The payload is pasted in as it stands. A text payload must therefore bring its own quotes, as in
// ok("\"Store created\""), while an object such as ok("{}") goes in bare.
std::string ok(const std::string& payload) {
    return R"({"status":true,"payload":)" + payload + "}";
}
// Puts the quotes around the error itself but escapes nothing, so an expected error that contains
// a quote or a backslash would have to be passed in already escaped.
std::string failed(const std::string& error) {
    return R"({"status":false,"error":")" + error + "\"}";
}

// Shared by the commands that change the configuration file. It does not show the values that were
// stored, which is why the session test reads the file back afterwards.
const std::string k_restart = ok("\"Please restart the engine for changes to take effect\"");
// The bare form, without a detail after it. The setup step with port 70000, which is above the
// highest TCP port 65535, expects exactly this.
const std::string k_invalid = failed("Invalid request");
// A malformed request, with what is wrong with it.
std::string invalid(const std::string& detail) { return failed("Invalid request: " + detail); }
// A wrong password, an unknown name and missing credentials all expect this same text, so the
// answer does not tell a caller which part was wrong.
const std::string k_bad_superowner = failed("Invalid superowner credentials");
const std::string k_not_local = failed(std::string(messages::k_not_the_engine_user));

// Only compression varies, because the session changes nothing else about a keyspace. The cache of
// 10 and the true for persistent match how the session creates k1; a keyspace made with other
// options would need other text.
std::string keyspace_json(bool compression) {
    return R"({"cache":10,"compression":)" + std::string(compression ? "true" : "false") +
           R"(,"distributed":false,"persistent":true,"snapshots":false})";
}

// A command that changes one network setting answers with the whole set of them. This text fits
// only while sharding is off and no discovery name or nodes are set, so the later sharding steps
// spell out their answers in full.
std::string network_json(bool reports, const std::string& rest = {}) {
    return R"({"discovery":"","peers":[],"peers_network":false,"reports":)" +
           std::string(reports ? "true" : "false") +
           R"(,"sharding":false,"sharding_nodes":[],"subscriptions":false})" + rest;
}

// One engine's life, step by step: each command's success and each of its errors.
const Step k_session[] = {
    {{"list-owners"}, k_root, failed("Superowner does not exist")},
    {{"create-superowner", "username", "root", "password", ""},
     {},
     invalid("create-superowner: password is empty")},
    {{"create-superowner", "username", "root", "password", "root-pw"},
     {},
     k_not_local,
     Peer::remote},
    {{"create-superowner", "username", "root", "password", "root-pw"},
     {},
     ok("\"Superowner created\"")},
    {{"create-superowner", "username", "x", "password", "y"},
     {},
     failed("Superowner credentials already exist")},
    {{"list-owners"}, {"root", "wrong"}, k_bad_superowner},
    {{"list-owners"}, {"other", "root-pw"}, k_bad_superowner},
    {{"list-owners"}, {}, k_bad_superowner},
    {{"list-owners"},
     {"root"},
     invalid("the credentials must be a user name and a password, or nothing")},
    {{"list-owners"}, k_root, ok("{}")},
    {{"drop-everything"}, k_root, failed("Invalid Command")},
    {{}, k_root, invalid("the request names no command")},
    {{"create-owner", "username", "alice"}, k_root, invalid("create-owner needs password")},
    {{"create-owner", "username", "alice", "pass", "x"},
     k_root,
     invalid("create-owner has no keyword pass")},
    {{"create-owner", "username", "alice", "password", "a", "username", "b"},
     k_root,
     invalid("create-owner: username is given twice")},
    {{"create-store", "stor", "orders"},
     k_root,
     invalid("create-store has no keyword stor (did you mean store?)")},
    {{"create-store", "store"}, k_root, invalid("create-store: store has no value")},
    {{"create-keyspace", "store", "orders"},
     k_root,
     invalid("create-keyspace needs keyspace, persistent, distributed, cache, compression")},
    {{"create-owner", "username", "alice", "password", "alice-pw"},
     k_root,
     ok("\"Owner created\"")},
    {{"create-owner", "username", "alice", "password", "other"},
     k_root,
     failed("Owner credentials already exist")},
    {{"create-owner", "username", "root", "password", "other"},
     k_root,
     failed("Owner credentials already exist")},
    {{"remove-owner", "username", "bob"}, k_root, failed("Owner does not exist")},
    {{"create-store", "store", "orders"}, k_root, ok("\"Store created\"")},
    {{"create-store", "store", "orders"}, k_root, failed("Store already exists")},
    {{"grant-to", "username", "bob", "store", "orders"}, k_root, failed("Owner does not exist")},
    {{"grant-to", "username", "alice", "store", "nope"}, k_root, failed("Store nope not found")},
    {{"grant-to", "username", "alice", "store", "orders"}, k_root, ok("\"Access granted\"")},
    {{"create-keyspace", "store", "orders", "keyspace", "k1", "persistent", "y", "distributed", "n",
      "cache", "10", "compression", "n"},
     k_root,
     ok("\"Keyspace created\"")},
    {{"create-keyspace", "store", "orders", "keyspace", "k1", "persistent", "n", "distributed", "n",
      "cache", "0", "compression", "n"},
     k_root,
     failed("Keyspace already exists")},
    {{"create-keyspace", "store", "nope", "keyspace", "k1", "persistent", "n", "distributed", "n",
      "cache", "0", "compression", "n"},
     k_root,
     failed("Store nope not found")},
    {{"create-keyspace", "store", "orders", "keyspace", "k2", "persistent", "maybe", "distributed",
      "n", "cache", "0", "compression", "n"},
     k_root,
     invalid("create-keyspace: persistent must be y or n")},
    {{"create-keyspace", "store", "orders", "keyspace", "k2", "persistent", "n", "distributed", "n",
      "cache", "-1", "compression", "n"},
     k_root,
     invalid("create-keyspace: cache must be a whole number")},
    // Options typed out of order are completed out of place by the console.
    {{"create-keyspace", "store", "orders", "keyspace", "k2", "compression", "y", "persistent",
      "distributed", "n", "cache", "0", "y"},
     k_root,
     invalid("create-keyspace has no keyword n")},
    {{"list-owners"}, k_root, ok(R"({"alice":["orders"]})")},
    {{"get-structure-available"}, k_alice, ok(R"({"orders":{"k1":)" + keyspace_json(false) + "}}")},
    {{"get-structure-available"}, {"alice", "wrong"}, failed("Invalid credentials")},
    {{"get-structure-available"}, {"bob", "alice-pw"}, failed("Invalid credentials")},
    {{"get-structure-available"}, {}, failed("Invalid credentials")},
    {{"create-store", "store", "private"}, k_root, ok("\"Store created\"")},
    {{"get-structure-available"},
     k_root,
     ok(R"({"orders":{"k1":)" + keyspace_json(false) + R"(},"private":{}})")},
    {{"get-structure-available"}, k_alice, ok(R"({"orders":{"k1":)" + keyspace_json(false) + "}}")},
    {{"update-cache-compression", "store", "orders", "keyspace", "k1", "compression", "y"},
     k_root,
     ok(keyspace_json(true))},
    {{"update-cache-compression", "store", "orders", "keyspace", "k1", "compression", "on"},
     k_root,
     invalid("update-cache-compression: compression must be y or n")},
    {{"do-snapshots-for-keyspace", "store", "orders", "keyspace", "k9"},
     k_root,
     failed("Keyspace k9 not found")},
    {{"clean-snapshots-for-keyspace", "store", "orders", "keyspace", "k1"},
     k_root,
     ok("\"No snapshots are kept by this engine\"")},
    {{"remove-keyspace", "store", "orders", "keyspace", "k1", "persistent", "n", "cache", "0",
      "compression", "n"},
     k_root,
     ok("\"Keyspace removed\"")},
    {{"remove-keyspace", "store", "orders", "keyspace", "k1"},
     k_root,
     failed("Keyspace k1 not found")},
    {{"revoke-from", "username", "alice", "store", "orders"}, k_root, ok("\"Access revoked\"")},
    {{"grant-to", "username", "alice", "store", "private"}, k_root, ok("\"Access granted\"")},
    {{"remove-store", "store", "private"}, k_root, ok("\"Store removed\"")},
    {{"remove-store", "store", "private"}, k_root, failed("Store private not found")},
    {{"list-owners"}, k_root, ok(R"({"alice":[]})")},
    {{"enable-reports"}, {}, k_not_local, Peer::remote},
    {{"enable-reports", "now"}, {}, invalid("enable-reports takes no words after it")},
    {{"enable-reports"}, {}, ok(network_json(true))},
    {{"disable-reports"}, {}, ok(network_json(false))},
    {{"allow-sharding", "dns.local"},
     k_root,
     ok(R"({"discovery":"dns.local","peers":[],"peers_network":false,"reports":false,"sharding":true,"sharding_nodes":[],"subscriptions":false})")},
    {{"whitelist-sharding_nodes", "n2", "n1", "n2"},
     k_root,
     ok(R"({"discovery":"dns.local","peers":[],"peers_network":false,"reports":false,"sharding":true,"sharding_nodes":["n1","n2"],"subscriptions":false})")},
    {{"restrict-sharding"},
     k_root,
     ok(R"({"discovery":"dns.local","peers":[],"peers_network":false,"reports":false,"sharding":false,"sharding_nodes":["n1","n2"],"subscriptions":false})")},
    {{"set-prod-secret", std::string(43, 's')},
     k_root,
     invalid("set-prod-secret: the value must be at least 44 characters long")},
    {{"set-prod-secret", k_secret}, {"root", "wrong"}, k_bad_superowner},
    {{"set-prod-secret", k_secret},
     k_root,
     ok("\"Production secret set. From the next start on the engine starts only when "
        "QUILLMAR_PROD_SECRET holds it\"")},
    {{"setup", "port", "70000"}, {}, k_invalid},
    {{"setup", "host", "127.0.0.1", "port", "23000"}, {}, k_restart},
    {{"tls-paths", "cert", "a.crt"}, {}, invalid("tls-paths needs key")},
    {{"tls-paths", "cert", "a.crt", "key", "a.key"}, {}, k_restart},
    {{"default-permits", "x"},
     k_root,
     invalid("default-permits: the value must be a whole number")},
    {{"default-permits", "25"}, k_root, k_restart},
    {{"expiration-check", "30"}, k_root, k_restart},
    {{"snapshot-rate", "5"}, k_root, k_restart},
    {{"snapshot-rate", "5"}, {}, k_bad_superowner},
};

// Gives each test its own paths and a readable configuration file, but no state file. GoogleTest
// builds a new fixture object for every test, so what one test writes to its members does not
// reach the next.
class ReferenceEngine : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the paths are ready to use. The check
    // is an EXPECT because the ASSERT macros return from the function, which a constructor does
    // not allow.
    ReferenceEngine() {
        EXPECT_TRUE(utils::write_to_file(utils::sample_configuration(), files.configuration_file));
    }

    // Plays the whole table in order on the engine it is given, which must start with an empty
    // state: the first step expects that no superowner exists. Afterwards root is the superowner,
    // alice owns no stores, orders is left without keyspaces, reports are off and the production
    // secret is set. Tests that call this rely on that end state, so a step added to the table can
    // change what they must expect.
    void run_session(Engine& engine) {
        for (const Step& step : k_session) {
            // A mismatch does not stop the loop, so one early failure can make later steps fail
            // too. Read the first reported line first.
            EXPECT_EQ(engine.answer(line(step.raw, step.credentials), step.peer), step.answer)
                << line(step.raw, step.credentials);
        }
    }

    // Must stay declared before files, whose initialisers call home.path(); members are
    // initialised in the order of their declaration.
    testing::TempHome home;
    // The state file lies one folder deeper than the configuration file. The test of a failed save
    // uses this by putting an ordinary file where that folder belongs.
    EngineFiles files{.configuration_file = (home.path() / "config.qlmr").string(),
                      .state_file = (home.path() / "engine" / "state.qlmr").string()};
};

TEST_F(ReferenceEngine, CarriesOutEveryCommandAndReportsEachError) {
    Engine engine({}, files, HashCost::cheapest());
    run_session(engine);

    // Read from disk and not asked of the engine, since the restart answers only say that
    // something changed.
    const auto configuration = utils::read_from_file(files.configuration_file);
    ASSERT_TRUE(configuration.has_value());
    // The refused port 70000 must have left nothing behind; the valid setup step after it supplies
    // both values.
    EXPECT_EQ(configuration->setup, (utils::Setup{"127.0.0.1", 23000}));
    EXPECT_EQ(configuration->tls_key_path, "a.key");
    EXPECT_EQ(configuration->servers_permits, (std::vector<std::uint64_t>{9, 3, 6}));
    EXPECT_TRUE(configuration->manual);
    EXPECT_EQ(configuration->expiration, 30u);
    EXPECT_EQ(configuration->snapshot_rate, 5u);

    // Kept out of the table because the values it must store are computed below rather than
    // written as constants. It also has to run after the session, which leaves manual true, so
    // that the change back to false can be seen.
    EXPECT_EQ(engine.answer(line({"reset-permits"}, k_root), Peer::local), k_restart);
    const auto reset = utils::read_from_file(files.configuration_file);
    const std::uint64_t total = utils::total_permits();
    // The expected values come from the same helpers the configuration code offers, with the total
    // asked for at run time, so the test does not depend on one fixed number of permits.
    const auto slots = utils::distribute_server_permits(utils::k_first_server_only, total);
    // The slots are copied into a vector of the stored element type, so that the two sides can be
    // compared element by element.
    EXPECT_EQ(reset->servers_permits, std::vector<std::uint64_t>(slots.begin(), slots.end()));
    EXPECT_EQ(reset->default_bulk_operations_permits, utils::share(total, 0.1f));
    EXPECT_FALSE(reset->manual);
}

TEST_F(ReferenceEngine, RequestsThatDoNotReadAsRequestsAreInvalid) {
    Engine engine({}, files, HashCost::cheapest());
    // Pairs a raw line with the detail that must follow "Invalid request: ". Byte positions count
    // from 0: in the third line the closing brace is byte 23 and the space after it is skipped, so
    // the first unexpected character is byte 25. The last line is well formed, so it passes the
    // parser and is refused only because no command is named.
    const std::pair<std::string, std::string> cases[] = {
        {"", "the line is not a request (expected { at byte 0)"},
        {"garbage", "the line is not a request (expected { at byte 0)"},
        {R"({"raw": ["list-owners"]} trailing)",
         "the line is not a request (unexpected text after } at byte 25)"},
        {R"({"raw": ["a"], "raw": []})", "the line is not a request (key given twice: raw)"},
        {R"({"credentials": []})", "the request names no command"},
    };
    for (const auto& [text, detail] : cases) {
        EXPECT_EQ(engine.answer(text, Peer::local), invalid(detail)) << text;
    }
}

TEST_F(ReferenceEngine, StateSurvivesARestartAndHoldsNoSecretInTheClear) {
    {
        // The inner scope destroys this engine before the file is read, so everything the second
        // engine knows must have come through the state file.
        Engine engine({}, files, HashCost::cheapest());
        run_session(engine);
    }
    const std::string bytes = testing::read_file_bytes(files.state_file);
    // Looks for each secret word for word in the raw bytes of the file: the superowner's password,
    // an owner's password and the production secret, all of which the session has sent to the
    // engine.
    for (const std::string& secret : {k_root[1], k_alice[1], k_secret}) {
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    // The session set a production secret, so this start has to present the same one; without it
    // prepare_start would refuse and there would be no state to restore.
    const auto restored = prepare_start({files.configuration_file, files.state_file}, k_secret);
    ASSERT_TRUE(restored.has_value()) << restored.error();
    Engine engine(restored->state, files, HashCost::cheapest());
    // Shows that root's password still verifies after the reload. Alice is still listed, with an
    // empty list, because the session revoked her access to orders and removed the store private.
    EXPECT_EQ(engine.answer(line({"list-owners"}, k_root), Peer::local), ok(R"({"alice":[]})"));
    EXPECT_EQ(engine.answer(line({"create-superowner", "username", "x", "password", "y"}, {}),
                            Peer::local),
              failed("Superowner credentials already exist"));
    // An empty object means that alice's login was accepted and she simply has no stores. A lost
    // password would give "Invalid credentials" instead.
    EXPECT_EQ(engine.answer(line({"get-structure-available"}, k_alice), Peer::local), ok(R"({})"));
}

TEST_F(ReferenceEngine, AFailedSaveLeavesTheStateAsItWas) {
    // An ordinary file now has the name of the state file's parent folder, so the folder cannot be
    // created and the save has to fail.
    testing::write_file_bytes(home.path() / "engine", "a file where the folder should be");
    Engine engine({}, files, HashCost::cheapest());
    EXPECT_EQ(engine.answer(line({"enable-reports"}, {}), Peer::local),
              failed("Error saving files"));
    // The engine began with an empty state, so equality here means that the reports setting was
    // not kept in memory once writing it to disk had failed.
    EXPECT_EQ(engine.state(), EngineState{});
}

TEST_F(ReferenceEngine, StartCreatesAMissingConfigurationAndRefusesDamagedFiles) {
    // Neither the folder "fresh" nor a state file exists yet. A missing file is a normal first
    // start, unlike a damaged one, which must be refused.
    const EngineFiles start{.configuration_file = (home.path() / "fresh" / "config.qlmr").string(),
                            .state_file = files.state_file};
    const auto fresh = prepare_start(start, std::nullopt);
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    // read_from_file returns an optional, and an empty optional never equals a value. This one
    // comparison therefore proves both that the file was written readably and that it holds the
    // configuration the start returned.
    EXPECT_EQ(utils::read_from_file(start.configuration_file), fresh->configuration);
    EXPECT_EQ(fresh->state, EngineState{});

    // Damaged files are named and left exactly as they were.
    EngineState saved;
    // The hash is never compared with a password in this test; the state only has to be something
    // that can be saved and then damaged.
    saved.superowner = Superowner{"root", "h"};
    ASSERT_TRUE(save_state(saved, files.state_file));
    // Ties a file to the exact refusal its damage must cause, including the path, so that the
    // message points at the right file.
    struct Damage {
        std::string path;
        std::string message;
    };
    const Damage damages[] = {
        {files.configuration_file, messages::configuration_unreadable(
                                       files.configuration_file, "Data integrity check failed")},
        {files.state_file,
         messages::state_unreadable(files.state_file, "Data integrity check failed")},
    };
    for (const Damage& damage : damages) {
        std::string bytes = testing::read_file_bytes(damage.path);
        const std::string intact = bytes;
        // Flips the lowest bit of the byte at index 70 and keeps the length the same. Both files
        // must be longer than 70 bytes for this index to exist.
        bytes[70] ^= 1;
        testing::write_file_bytes(damage.path, bytes);
        const auto refused = prepare_start(files, std::nullopt);
        EXPECT_FALSE(refused.has_value());
        // error() may be read only when there is no value. The guard also lets the loop continue
        // after a failed expectation, so the intact bytes are still put back.
        if (!refused) {
            EXPECT_EQ(refused.error(), damage.message);
        }
        // A refused start must not repair or replace the file, which would destroy what could
        // still be recovered from it.
        EXPECT_EQ(testing::read_file_bytes(damage.path), bytes);
        // Restores the file before the next round. Otherwise the round for the state file would
        // run with a damaged configuration as well, and it could not be told which file caused the
        // refusal.
        testing::write_file_bytes(damage.path, intact);
    }
    // Written with a matching integrity record, so this file gets past the check that stopped the
    // damaged ones. The refusal has to come from the missing fields instead, and its message must
    // mention superowner.
    ASSERT_TRUE(utils::write_integrity_file(R"({"version":1})", files.state_file));
    const auto incomplete = prepare_start(files, std::nullopt);
    ASSERT_FALSE(incomplete.has_value());
    EXPECT_NE(incomplete.error().find("superowner"), std::string::npos) << incomplete.error();
}

TEST_F(ReferenceEngine, StartNeedsTheProductionSecretOnceOneIsSet) {
    // No state file exists at this point, so no secret hash is stored and a start without a secret
    // is accepted.
    EXPECT_TRUE(prepare_start(files, std::nullopt).has_value()) << "no secret set yet";
    EngineState state;
    // The state holds a hash and not the secret itself, so prepare_start has to verify the secret
    // it is given against that hash.
    state.production_secret_hash = hash_secret(k_secret, HashCost::cheapest()).value();
    ASSERT_TRUE(save_state(state, files.state_file));
    // No secret at all and a wrong secret have different messages. The right secret with one
    // character added counts as wrong, so a matching beginning is not enough.
    const std::pair<std::optional<std::string>, std::string> refusals[] = {
        {std::nullopt, std::string(messages::k_secret_missing)},
        {k_secret + "x", std::string(messages::k_secret_mismatch)},
        {"", std::string(messages::k_secret_mismatch)},
    };
    for (const auto& [secret, message] : refusals) {
        const auto refused = prepare_start(files, secret);
        EXPECT_FALSE(refused.has_value());
        if (!refused) {
            EXPECT_EQ(refused.error(), message);
        }
    }
    EXPECT_TRUE(prepare_start(files, k_secret).has_value());
}

TEST_F(ReferenceEngine, ServerLetsASilentClientGo) {
    Engine engine({}, files, HashCost::cheapest());
    // The short read deadline keeps the wait for the silent client brief, while the much longer
    // answer deadline leaves a slow machine time to reply. The small line limit lets a short
    // request exceed it.
    const ServerLimits limits{.max_line = 64,
                              .read_deadline = std::chrono::milliseconds(50),
                              .answer_deadline = std::chrono::milliseconds(5000)};
    // Port 0 asks the system for any free port, so test runs do not collide; the clients learn the
    // real number from port().
    auto server = Server::listen("127.0.0.1", 0, engine, limits);
    ASSERT_TRUE(server.has_value()) << server.error();
    // run() occupies its thread, so the clients need another one. The lambda captures by
    // reference, so the server and the engine must outlive this thread.
    std::thread serving([&] { (*server)->run(2); });

    // Connects and sends nothing. From here until the join use only EXPECT: an ASSERT that fails
    // would return while the thread is still joinable, and destroying such a std::thread ends the
    // whole program.
    testing::LoopbackClient silent((*server)->port());
    EXPECT_EQ(silent.read_to_end(), "") << "closed once its deadline passed";
    const std::string request = line({"enable-reports"}, {});
    // Sent after the silent client was dropped, which shows that the server goes on serving
    // others. Over the network each answer ends with a newline.
    EXPECT_EQ(testing::exchange_line((*server)->port(), request), ok(network_json(true)) + "\n");
    // The 64 added spaces push the line over the limit however long the request itself is. Spaces
    // after a request are otherwise accepted, so only the length can be the cause of this refusal.
    EXPECT_EQ(testing::exchange_line((*server)->port(), request + std::string(64, ' ')),
              invalid("the request line is longer than its limit of 64 bytes") + "\n");

    (*server)->stop();
    // Comes after stop(), which tells the serving loop to end, and before the server and the
    // engine go out of scope.
    serving.join();
}

}  // namespace
}  // namespace quillmar::reference_engine
