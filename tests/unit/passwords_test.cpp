// SPDX-License-Identifier: Apache-2.0
// The reference engine's Argon2id hash texts: libgcrypt computes them in
// the form libsodium wrote before the move, so both kinds verify.

#include <gtest/gtest.h>

#include <regex>

#include "reference_engine/passwords.hpp"

namespace quillmar::reference_engine {
namespace {

// Written by libsodium 1.0.18's crypto_pwhash_str_alg (Argon2id 1.3) with
// its least cost, and one with its interactive cost, which is the engine's.
struct Stored {
    std::string secret;
    std::string hash;
};
const Stored k_libsodium_hashes[] = {
    {"correct horse",
     "$argon2id$v=19$m=8,t=1,p=1$RvRuCUfpQDrvMEJ/"
     "MxG8SQ$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc"},
    {"p\xC3\xA4ssw\xC3\xB6rd",
     "$argon2id$v=19$m=8,t=1,p=1$Mvdl2Y74fqdsx9zg8TnRtg$j9Rvxwj08zeFR7v5KcTVXzVJ8v6j/"
     "VXiQngaipQKpNY"},
    {"interactive secret",
     "$argon2id$v=19$m=65536,t=2,p=1$i3niw9/OUgjiHKCcMUPygw$d8Cd1uV/"
     "izqUM3HocOUJfc52a0Hy6GznOJUkXx36UyE"},
};

TEST(Passwords, HashesWrittenByLibsodiumStillVerify) {
    for (const auto& [secret, hash] : k_libsodium_hashes) {
        EXPECT_TRUE(verify_secret(hash, secret)) << hash;
        EXPECT_FALSE(verify_secret(hash, secret + "x")) << hash;
    }
}

TEST(Passwords, NewHashesHaveLibsodiumsFormAndCost) {
    const std::regex form(
        R"(\$argon2id\$v=19\$m=(\d+),t=(\d+),p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
    const std::pair<HashCost, std::string> costs[] = {{HashCost::cheapest(), "m=8,t=1,"},
                                                      {HashCost::interactive(), "m=65536,t=2,"}};
    for (const auto& [cost, text] : costs) {
        const auto hash = hash_secret("secret", cost);
        EXPECT_TRUE(hash.has_value());
        if (!hash) continue;
        EXPECT_TRUE(std::regex_match(*hash, form)) << *hash;
        EXPECT_NE(hash->find(text), std::string::npos) << *hash;
        EXPECT_TRUE(verify_secret(*hash, "secret"));
        EXPECT_FALSE(verify_secret(*hash, "Secret"));
    }
}

TEST(Passwords, EverySaltIsFresh) {
    const auto first = hash_secret("same", HashCost::cheapest());
    const auto second = hash_secret("same", HashCost::cheapest());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

TEST(Passwords, LongSecretsHash) {
    const std::string secret(10'000, 'x');
    const auto hash = hash_secret(secret, HashCost::cheapest());
    ASSERT_TRUE(hash.has_value());
    EXPECT_TRUE(verify_secret(*hash, secret));
}

// libgcrypt's Argon2 takes no empty input. The engine never hashes an empty
// password (every rule asks for at least one character), and libsodium's
// hash of one no longer verifies: such a user sets a password again.
TEST(Passwords, EmptySecretsNeitherHashNorVerify) {
    EXPECT_FALSE(hash_secret("", HashCost::cheapest()).has_value());
    const std::string libsodium_hash_of_nothing =
        "$argon2id$v=19$m=8,t=1,p=1$ji/"
        "TCzp62234WzGpxcwsOA$bfvM8wXOFhzVHLMPuN3ASmXJf66PXXyColmaqHAGNfg";
    EXPECT_FALSE(verify_secret(libsodium_hash_of_nothing, ""));
    EXPECT_FALSE(verify_secret(libsodium_hash_of_nothing, std::string(1, '\0')));
}

TEST(Passwords, MalformedHashesNeverMatch) {
    const std::string good = k_libsodium_hashes[0].hash;
    const std::string secret = k_libsodium_hashes[0].secret;
    const std::string malformed[] = {
        "",
        "$argon2i$v=19$m=8,t=1,p=1$RvRuCUfpQDrvMEJ/"
        "MxG8SQ$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc",
        "$argon2id$v=16$m=8,t=1,p=1$RvRuCUfpQDrvMEJ/"
        "MxG8SQ$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc",
        "$argon2id$v=19$m=4,t=1,p=1$RvRuCUfpQDrvMEJ/"
        "MxG8SQ$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc",
        "$argon2id$v=19$m=8,t=0,p=1$RvRuCUfpQDrvMEJ/"
        "MxG8SQ$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc",
        "$argon2id$v=19$m=8,t=1,p=1$RvRuCUfpQDrvMEJ/"
        "MxG8SQ==$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc",
        "$argon2id$v=19$m=8,t=1,p=1$RvRuCUfpQDrvMEJ/"
        "MxG8SQ$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Yg",
        "$argon2id$v=19$m=8,t=1,p=1$RvRuCUfpQDrvMEJ/"
        "MxG8SQ$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc$",
        "$argon2id$v=19$m=99999999999,t=1,p=1$RvRuCUfpQDrvMEJ/"
        "MxG8SQ$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc",
        "$argon2id$v=19$m=8,t=1,p=1$RvRu$bF7wu5Kvfw5PN02zNNvZY+KEu32dsDtHxSJmemI2Ygc",
        good.substr(0, good.size() - 1) + "d",
    };
    ASSERT_TRUE(verify_secret(good, secret));
    for (const std::string& hash : malformed)
        EXPECT_FALSE(verify_secret(hash, secret)) << hash;
}

}  // namespace
}  // namespace quillmar::reference_engine
