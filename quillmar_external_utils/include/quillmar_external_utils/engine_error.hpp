// SPDX-License-Identifier: Apache-2.0
#pragma once

// The error kinds of the engine's vocabulary, with their display texts. The
// configuration edits produce three of them; the rest exist for the engine.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quillmar::external_utils {

// In declaration order; the numbering (0 to 44) is part of the interface.
enum class EngineErrorKind : std::uint8_t {
    SuperownerExists,
    SuperownerNotFound,
    InvalidSuperownerCredentials,
    OwnerNotFound,
    OwnerExists,
    InvalidCredentials,
    InvalidCommand,
    InternalError,
    SavingFiles,
    ReadingFiles,
    InvalidRequest,
    RollbackFailed,
    SchemaNotFound,
    SchemaMismatch,
    SchemaKeysDetected,
    SchemaAlreadyEnforced,
    ShardingNotAllowed,
    StoreNotFound,
    StoreExists,
    KeyNotFound,
    KeyspaceNotFound,
    VolumeNotFound,
    KeyspaceExists,
    KeyExists,
    Generic,
    JoinFailed,
    KeyspacePointerMissing,
    PointerNotFound,
    PointerExpirationFlag,
    ValueParsing,
    SearchCriteriaParsing,
    ResponseParsing,
    KeyParsing,
    PointingKeyParsing,
    RetrieveValueFailed,
    RemoveKeyFailed,
    InsertKeyFailed,
    InsertPointerFailed,
    RemovePointerFailed,
    UpdateValueFailed,
    KeyGenerationFailed,
    TimestampParsing,
    NoKeyProvided,
    InvalidKeyRange,
    MemoryOverflowRisk,
};

inline constexpr std::size_t k_engine_error_kind_count = 45;

// One error: its kind and, for the kinds that carry one, its value (for
// `Generic` the value is optional; for the other ten a missing value shows as
// the empty text).
class EngineError {
public:
    EngineError(EngineErrorKind kind) : m_kind(kind) {}  // implicit: a bare kind is an error
    EngineError(EngineErrorKind kind, std::string value)
        : m_kind(kind), m_value(std::move(value)) {}

    EngineErrorKind kind() const { return m_kind; }
    const std::optional<std::string>& value() const { return m_value; }

    // The display text; never fails.
    std::string display() const;

    bool operator==(const EngineError&) const = default;

private:
    EngineErrorKind m_kind;
    std::optional<std::string> m_value;
};

}  // namespace quillmar::external_utils
