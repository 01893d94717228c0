// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "quillmar_external_utils/integrity_file.hpp"

namespace quillmar::external_utils {
namespace {
// Pins integrity_digest to known SHA3-256 results and pad_to_block to blocks of 4096 bytes.
TEST(IntegrityDigest, MatchesPublishedSha3Vectors) {
    EXPECT_EQ(integrity_digest(""),
              "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
    EXPECT_EQ(integrity_digest("abc"),
              "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
    EXPECT_EQ(integrity_digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "41c0dba2a9d6240849100376a8235e2c82e1b9998a999e21db32dd97496d3376");
    EXPECT_EQ(integrity_digest(std::string(1'000'000, 'a')),
              "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1");
}

TEST(PadToBlock, FillsTheLastBlockOnly) {
    // Pairs of text length and bytes added: 4097 is one past a full block, so 4095 more bring it
    // to 8192, while 0 and 4096 are whole blocks and get nothing.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 0}, {1, 4095}, {4095, 1}, {4096, 0}, {4097, 4095}};
    for (const auto& [length, spaces] : cases) {
        const std::string padded = pad_to_block(std::string(length, 'x'));
        EXPECT_EQ(padded.size(), length + spaces) << length;
        // The first byte other than `x` must sit right behind the text, so the text is kept and
        // the padding follows it. Without padding there is no such byte.
        EXPECT_EQ(padded.find_first_not_of('x', 0),
                  length == padded.size() ? std::string::npos : length);
    }
}

}  // namespace
}  // namespace quillmar::external_utils
