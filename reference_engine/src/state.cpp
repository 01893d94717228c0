// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/state.hpp"

#include "platform/files.hpp"
#include "quillmar_external_utils/integrity_file.hpp"

namespace quillmar::reference_engine {

namespace {

using nlohmann::json;

// Raised whenever the layout of the body changes.
constexpr int k_state_version = 1;

// An empty optional is stored as an explicit null, so its key is present in every body.
// decode_state relies on that, because it looks up each key with at(), which throws when the key
// is missing.
template <class T>
json optional_to_json(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

template <class T>
std::optional<T> optional_from_json(const json& value) {
    if (value.is_null()) return std::nullopt;
    // Throws a json exception when the value has the wrong type; decode_state catches it and turns
    // it into its error text.
    return value.get<T>();
}

}  // namespace

std::string encode_state(const EngineState& state) {
    const json body{
        {"version", k_state_version},
        {"superowner", optional_to_json(state.superowner)},
        {"owners", state.owners},
        {"stores", state.stores},
        {"network", state.network},
        {"production_secret_hash", optional_to_json(state.production_secret_hash)},
    };
    // Writes compact JSON on one line. The replace handler puts U+FFFD in place of invalid UTF-8,
    // where the default handler would throw out of this function.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<EngineState, std::string> decode_state(std::string_view body) {
    try {
        const json value = json::parse(body);
        // The version is checked before any other field is read, so a body with another layout is
        // reported by its version and not by whichever field happens to differ first. A version of
        // 2 gives "unknown layout version 2".
        if (value.at("version").get<int>() != k_state_version) {
            return std::unexpected("unknown layout version " + value.at("version").dump());
        }
        EngineState state;
        state.superowner = optional_from_json<Superowner>(value.at("superowner"));
        state.owners = value.at("owners").get<decltype(state.owners)>();
        state.stores = value.at("stores").get<decltype(state.stores)>();
        state.network = value.at("network").get<NetworkSettings>();
        state.production_secret_hash =
            optional_from_json<std::string>(value.at("production_secret_hash"));
        return state;
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// Has three outcomes: a state, an empty optional when there is no file, and an error. The caller
// may start afresh on the second, but must not do so on the third, where a state exists that could
// not be read or decoded.
std::expected<std::optional<EngineState>, std::string> load_state(const std::string& path) {
    const auto body = external_utils::read_integrity_file(path);
    if (!body) {
        const auto& error = body.error();
        if (error.kind == external_utils::IoErrorKind::system &&
            platform::is_not_found(error.code)) {
            return std::optional<EngineState>();
        }
        return std::unexpected(error.text);
    }
    auto state = decode_state(*body);
    if (!state) return std::unexpected(state.error());
    return std::optional<EngineState>(std::move(*state));
}

// Stores the body through the integrity file functions, the counterpart of the read in load_state.
// A key added to encode_state must also be read in decode_state, or its value is lost on the next
// load.
std::expected<void, std::string> save_state(const EngineState& state, const std::string& path) {
    const auto written = external_utils::write_integrity_file(encode_state(state), path,
                                                              platform::Readers::owner_only);
    if (!written) return std::unexpected(written.error().text);
    return {};
}

}  // namespace quillmar::reference_engine
