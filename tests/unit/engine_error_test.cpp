// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "quillmar_external_utils/engine_error.hpp"

namespace quillmar::external_utils {
namespace {

// Compares the plain integers behind the names. Should a new or moved kind shift those after it,
// the change shows here, for instance as Generic no longer being 24.
TEST(EngineError, KindsKeepTheirNumbers) {
    EXPECT_EQ(static_cast<int>(EngineErrorKind::SavingFiles), 8);
    EXPECT_EQ(static_cast<int>(EngineErrorKind::ReadingFiles), 9);
    EXPECT_EQ(static_cast<int>(EngineErrorKind::InvalidRequest), 10);
    EXPECT_EQ(static_cast<int>(EngineErrorKind::Generic), 24);
    EXPECT_EQ(static_cast<int>(EngineErrorKind::MemoryOverflowRisk), 44);
}

TEST(EngineError, DisplayTextsEmbedValuesUnchanged) {
    struct Case {
        EngineError error;
        std::string expected;
    };
    using enum EngineErrorKind;
    const Case cases[] = {
        {SavingFiles, "Error saving files"},
        {ReadingFiles, "Error reading files"},
        {InvalidRequest, "Invalid request"},
        {InvalidCommand, "Invalid Command"},
        {SearchCriteriaParsing, "Search Criteria parsing error"},
        {ResponseParsing, "Recommended to verify operation. Response parsing error"},
        {SuperownerExists, "Superowner credentials already exist"},
        {MemoryOverflowRisk, "Memory overflow risk"},
        {{SchemaNotFound, "users"}, "Schema not found: users"},
        {{StoreNotFound, "my \"big\" store"}, "Store my \"big\" store not found"},
        {{KeyNotFound, ""}, "Key not found: "},
        {{KeyspaceNotFound, "k s"}, "Keyspace k s not found"},
        {{VolumeNotFound, "v1"}, "Internal volume not found v1"},
        {{KeyspacePointerMissing, "ks"}, "Keyspace ks with corresponding pointer does not exist"},
        {{PointerNotFound, "p"}, "Corresponding pointer p not found"},
        {{PointerExpirationFlag, "p"}, "Corresponding pointer p has expiration flag"},
        {{KeyParsing, "at 3"}, "Key parsing error at 3"},
        {{PointingKeyParsing, "{}"}, "Pointing key parsing error {}"},
        {Generic, "Generic error. None"},
        {{Generic, "plain"}, "Generic error. Some(\"plain\")"},
        {{Generic, "a\"b\\c\nd\te\x01\x7f\xC3\xA9"},
         "Generic error. Some(\"a\\\"b\\\\c\\nd\\te\\u{1}\\u{7f}\xC3\xA9\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.display(), c.expected) << c.expected;
}

}  // namespace
}  // namespace quillmar::external_utils
