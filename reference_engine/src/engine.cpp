// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/engine.hpp"

#include <algorithm>

#include "protocol/answer.hpp"
#include "protocol/request.hpp"
#include "reference_engine/messages.hpp"

namespace quillmar::reference_engine {

namespace {

namespace utils = external_utils;
using utils::EngineErrorKind;

// Code points of text the request parser has already checked to be UTF-8.
std::size_t character_count(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx, so every byte that is not one starts a character.
    // "é" is the bytes C3 A9: C3 masks to C0 and is counted, A9 masks to 80 and is not, which
    // gives 1.
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Replaces the secret argument by its hash, after checking its length.
[[nodiscard]] std::expected<void, Refusal> hash_secret_argument(std::string_view command,
                                                                Arguments& arguments,
                                                                const SecretRule& rule,
                                                                HashCost cost) {
    // An empty keyword means the secret is the first positional value. Neither lookup is checked
    // here, so the grammar must already have made that value or keyword mandatory.
    std::string& secret = rule.keyword.empty() ? arguments.values.front()
                                               : arguments.named.find(rule.keyword)->second;
    // The length has to be checked on the plain text, because after the hashing below the
    // argument's length is that of the hash.
    if (character_count(secret) < rule.min_length) {
        const std::string_view what = rule.keyword.empty() ? "the value" : rule.keyword;
        return std::unexpected(Refusal(messages::too_short(command, what, rule.min_length)));
    }
    auto hash = hash_secret(secret, cost);
    if (!hash) return std::unexpected(hash.error());
    // `secret` is a reference into `arguments`, so the command that runs later receives the hash
    // in the place of the plain text.
    secret = std::move(*hash);
    return {};
}

// Decides whether `prepare` answers by itself or leaves the request to `finish`. A local_peer
// command has no password to verify, but if it takes a secret, `carry_out` still has to hash it.
bool needs_hash(const EngineCommand& command) {
    return command.access != Access::local_peer || command.secret.has_value();
}

std::string answer_line(const CommandResult& result) {
    return result ? protocol::success_answer(*result) : error_answer(result.error());
}

}  // namespace

std::string error_answer(const Refusal& refusal) {
    return protocol::failure_answer(refusal.text());
}

Engine::Engine(EngineState state, EngineFiles files, HashCost cost)
    : m_state(std::move(state)), m_files(std::move(files)), m_cost(cost) {}

// Returns a copy made under the lock, so the caller's snapshot does not follow later commands.
EngineState Engine::state() const {
    const std::lock_guard lock(m_mutex);
    return m_state;
}

// Runs both halves on the calling thread. The credential outcome in the FinishedRequest is
// dropped, so nothing here feeds a throttle.
std::string Engine::answer(std::string_view line, Peer peer) {
    auto prepared = prepare(line, [peer] { return peer; });
    if (auto* now = std::get_if<std::string>(&prepared)) return std::move(*now);
    return finish(std::get<PendingRequest>(prepared)).answer;
}

// Does the part of a request that needs no password hashing. The result is either the final answer
// text or a PendingRequest for `finish`, which may run on another thread.
std::variant<std::string, PendingRequest> Engine::prepare(std::string_view line,
                                                          const std::function<Peer()>& peer) {
    const auto request = protocol::parse_request(line);
    if (!request) return error_answer(Refusal(messages::unreadable_request(request.error())));
    // Both pointers refer to data inside `request`, or to `k_none` below, so they are good only
    // until this function returns.
    const auto* raw = request->find(protocol::k_raw_key);
    const auto* credentials = request->find(protocol::k_credentials_key);
    static const std::vector<std::string> k_none;
    if (credentials == nullptr) credentials = &k_none;
    if (raw == nullptr || raw->empty()) {
        return error_answer(Refusal(messages::invalid_request(messages::k_no_command_word)));
    }
    // No credentials at all is accepted here and judged by `authorize`, since only there is it
    // known whether the command needs them.
    if (credentials->size() != 0 && credentials->size() != 2) {
        return error_answer(Refusal(messages::invalid_request(messages::k_credentials_not_a_pair)));
    }

    const EngineCommand* command = find_command(raw->front());
    if (command == nullptr) return error_answer(EngineErrorKind::InvalidCommand);
    // `peer` is called for local_peer commands only. It may be costly: the server's callback can
    // look up the owner of the connection's socket again.
    if (command->access == Access::local_peer && peer() != Peer::local) {
        return error_answer(Refusal(std::string(messages::k_not_the_engine_user)));
    }
    // The words after the command word and the credentials are copied, as `request` ends with this
    // call. The command is kept as a pointer, so its entry must stay in place until `finish` is
    // done.
    PendingRequest pending{command, {raw->begin() + 1, raw->end()}, *credentials};
    if (needs_hash(*command)) return pending;
    return answer_line(carry_out(*command, pending.words, Caller{}));
}

// Authorizes first and touches the words only afterwards, so a caller with wrong credentials
// learns nothing about its arguments. The CredentialCheck tells the server whether to count a
// failure, clear the peer's failures or do neither.
FinishedRequest Engine::finish(const PendingRequest& request) {
    const EngineCommand& command = *request.command;
    const auto caller = authorize(command.access, request.credentials);
    if (!caller) {
        const auto kind = caller.error().kind();
        // Other errors, such as SuperownerNotFound, say nothing about a guess and must not count
        // against the peer.
        const bool wrong = kind == EngineErrorKind::InvalidCredentials ||
                           kind == EngineErrorKind::InvalidSuperownerCredentials;
        return {error_answer(caller.error()),
                wrong ? CredentialCheck::failed : CredentialCheck::none};
    }
    // Right credentials count as passed even when the command itself is then refused.
    return {answer_line(carry_out(command, request.words, *caller)),
            command.access == Access::local_peer ? CredentialCheck::none : CredentialCheck::passed};
}

// Hashes the new secret before `apply` takes the lock, so the slow step does not block other
// requests.
CommandResult Engine::carry_out(const EngineCommand& command, const std::vector<std::string>& words,
                                const Caller& caller) {
    auto arguments = read_arguments(command.grammar, words);
    if (!arguments) return std::unexpected(arguments.error());
    if (command.secret) {
        if (auto hashed =
                hash_secret_argument(command.grammar.word, *arguments, *command.secret, m_cost);
            !hashed) {
            return std::unexpected(hashed.error());
        }
    }
    return apply(command, *arguments, caller);
}

// Passwords are verified outside the lock: a slow hash holds up no one else.
// Where the commands without credentials come from is checked by `prepare`.
std::expected<Caller, utils::EngineError> Engine::authorize(
    Access access, const std::vector<std::string>& credentials) {
    if (access == Access::local_peer) return Caller{};
    std::optional<Superowner> superowner;
    {
        const std::lock_guard lock(m_mutex);
        // Copied so that the verification below can run unlocked. `apply` locks anew, and the
        // command sees the state as it is then.
        superowner = m_state.superowner;
    }
    const bool given = credentials.size() == 2;
    if (access == Access::superowner) {
        if (!superowner) return std::unexpected(EngineErrorKind::SuperownerNotFound);
        // Both parts are always checked, so a wrong name costs what a wrong password does.
        const bool password_matches =
            given && verify_secret(superowner->password_hash, credentials[1]);
        if (!given || credentials[0] != superowner->username || !password_matches) {
            return std::unexpected(EngineErrorKind::InvalidSuperownerCredentials);
        }
        return Caller{credentials[0], true};
    }
    if (!given) return std::unexpected(EngineErrorKind::InvalidCredentials);
    // The superowner's name is tried before the owners: with a wrong password the request fails
    // here, even if an owner has the same name.
    if (superowner && credentials[0] == superowner->username) {
        if (!verify_secret(superowner->password_hash, credentials[1])) {
            return std::unexpected(EngineErrorKind::InvalidCredentials);
        }
        return Caller{credentials[0], true};
    }
    if (!verify_owner(credentials[0], credentials[1])) {
        return std::unexpected(EngineErrorKind::InvalidCredentials);
    }
    return Caller{credentials[0], false};
}

// Copies the hash under the lock and verifies it outside. An unknown name goes through the decoy
// check and then fails.
bool Engine::verify_owner(const std::string& username, const std::string& password) {
    std::optional<std::string> hash;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto owner = m_state.owners.find(username); owner != m_state.owners.end()) {
            hash = owner->second.password_hash;
        }
    }
    if (hash) return verify_secret(*hash, password);
    // Any non-empty text will do (an empty one has no hash): nothing is ever
    // checked against the decoy but to take the same time as a real check.
    std::call_once(m_decoy_once,
                   [this] { m_decoy_hash = hash_secret("decoy", m_cost).value_or(""); });
    // The result is ignored on purpose; only the time spent matters. The decoy is made once, at
    // `m_cost`, the cost also used for new secrets.
    verify_secret(m_decoy_hash, password);
    return false;
}

// The command works on a copy; the copy replaces the state only once it is
// safely in the state file.
CommandResult Engine::apply(const EngineCommand& command, const Arguments& arguments,
                            const Caller& caller) {
    // Held while the command runs and the file is written, so commands apply one at a time and
    // none can overwrite another's change.
    const std::lock_guard lock(m_mutex);
    EngineState next = m_state;
    CommandContext context{command.grammar.word, next, arguments, caller,
                           m_files.configuration_file};
    CommandResult result = command.run(context);
    // A refused command's changes are dropped with the copy, and a command that changed nothing
    // causes no write.
    if (!result || next == m_state) return result;
    if (!save_state(next, m_files.state_file)) {
        return std::unexpected(EngineErrorKind::SavingFiles);
    }
    m_state = std::move(next);
    return result;
}

}  // namespace quillmar::reference_engine
