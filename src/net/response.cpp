// SPDX-License-Identifier: Apache-2.0
#include "net/response.hpp"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "protocol/answer.hpp"
#include "tape_recorder.hpp"

namespace quillmar::net {

namespace {

using Json = nlohmann::json;

// The values double as indexes into m_seen, which has one slot per entry of k_members. The known
// members must therefore come first and ignored last.
enum class Member { status, payload, error, ignored };

// The known members, in the order of the array form.
constexpr std::array<std::pair<std::string_view, Member>, 3> k_members = {{
    {protocol::k_status_member, Member::status},
    {protocol::k_payload_member, Member::payload},
    {protocol::k_error_member, Member::error},
}};

// An unknown key gives ignored rather than an error, so answers may carry extra members.
Member member_named(std::string_view key) {
    for (const auto& [name, member] : k_members) {
        if (name == key) return member;
    }
    return Member::ignored;
}

// Receives the JSON reader's events and checks the answer's shape as the
// text is read: duplicate members, the depth budget, the members' types.
// Every token goes on the tape, which is all the printers need of the text;
// of the payload nothing else is kept but where it lies.
class AnswerReader {
public:
    explicit AnswerReader(std::string_view line) : m_line(line), m_recorder(line) {}

    // The recorder drives the callbacks below; one that returns false rejects the text.
    bool read() { return m_recorder.read(*this); }

    bool null() { return value(Kind::null, TokenKind::literal); }
    bool boolean(bool v) {
        // Must be stored before value() runs, because set_member() reads it from there when the
        // member is the status.
        m_boolean = v;
        return value(Kind::boolean, TokenKind::literal);
    }
    bool number_integer(Json::number_integer_t /*v*/) {
        return value(Kind::other, TokenKind::integer);
    }
    bool number_unsigned(Json::number_unsigned_t /*v*/) {
        return value(Kind::other, TokenKind::integer);
    }
    bool number_float(Json::number_float_t /*v*/, const std::string& /*text*/) {
        return value(Kind::other, TokenKind::floating);
    }
    bool string(std::string& v) {
        // Taken before the token is recorded, so that it points at this string and not past it.
        const Place before = m_recorder.tape().end();
        m_recorder.string(TokenKind::string, v);
        // Moving is fine only because the recorder has already used the string. Strings nested
        // deeper are not kept.
        if (m_depth == 1) m_error = std::move(v);  // kept if it turns out to be "error"
        return set_value(Kind::string, before);
    }
    bool binary(Json::binary_t& /*v*/) { return false; }

    bool start_object(std::size_t /*elements*/) { return open(TokenKind::object_begin); }
    bool start_array(std::size_t /*elements*/) {
        // The depth is still 0 here for the outermost array, since open() raises it afterwards;
        // inner arrays leave the flag alone.
        if (m_depth == 0) m_top_is_array = true;
        return open(TokenKind::array_begin);
    }
    bool end_object() { return close(TokenKind::object_end); }
    bool end_array() { return close(TokenKind::array_end); }

    bool key(std::string& k) {
        m_recorder.string(TokenKind::key, k);
        // Keys deeper down are recorded but leave m_member as it is, so the payload's own keys
        // cannot be mistaken for the answer's.
        if (m_depth == 1) return begin_member(member_named(k));
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const Json::exception& /*error*/) {
        return false;
    }

    // The answer, once the reader accepted the whole text.
    std::optional<Response> result() && {
        if (!m_complete) return std::nullopt;
        if (m_payload_present) {
            // The start comes from the token itself, as blanks may precede it: in
            // {"status":true,"payload": 12} the payload starts at offset 26, not right after the
            // colon at 24. This has to happen before take() moves the tape away.
            const std::size_t start =
                JsonTape::Reader(m_recorder.tape(), m_response.payload_place).next().start;
            m_response.payload = m_line.substr(start, m_payload_end - start);
        } else {
            m_response.payload_place = {};
        }
        m_response.line = m_line;
        m_response.tape = std::move(m_recorder).take();
        return std::move(m_response);
    }

private:
    using Place = JsonTape::Place;
    enum class Kind { null, boolean, string, other };

    // A known member may come only once; the array form counts positions.
    bool begin_member(Member member) {
        // Set for ignored members too. Otherwise, in {"status":true,"extra":5}, the 5 would be
        // checked as a second status value and refused.
        m_member = member;
        if (member == Member::ignored) return true;
        bool& seen = m_seen[static_cast<std::size_t>(member)];
        if (seen) return false;
        seen = true;
        return true;
    }

    bool begin_array_element() {
        // Position picks the member: status, payload, then error. A fourth element is refused
        // before it could index past the table.
        if (m_elements == k_members.size()) return false;
        return begin_member(k_members[m_elements++].second);
    }

    bool value(Kind kind, TokenKind token) {
        const Place before = m_recorder.tape().end();
        m_recorder.token(token);
        return set_value(kind, before);
    }

    // A value other than an array or object has been read; its token starts
    // at `before` on the tape.
    bool set_value(Kind kind, Place before) {
        if (m_depth == 0) return false;  // the answer itself must be an object or array
        // Values inside a nested array or object need only their token on the tape; the shape
        // rules apply to direct members.
        if (m_depth >= 2) return true;
        // In the array form no key has set m_member, so this must come before the checks that
        // depend on it.
        if (m_top_is_array && !begin_array_element()) return false;
        // A null payload counts as no payload at all, though it still uses up the member's one
        // appearance.
        if (m_member == Member::payload && kind != Kind::null) payload_begins(before);
        return set_member(kind);
    }

    void payload_begins(Place before) {
        m_payload_present = true;
        m_response.payload_place = before;
        // For a plain value this is already the final end, as its token has been recorded. For an
        // array or object it is provisional, and close() moves it to the closing bracket.
        m_payload_end = m_recorder.tape().end().text;
    }

    bool set_member(Kind kind) {
        switch (m_member) {
            case Member::status:
                if (kind != Kind::boolean) return false;
                m_response.status = m_boolean;
                return true;
            case Member::payload: return true;
            case Member::error:
                // A null error is accepted and leaves the response without one.
                if (kind == Kind::null) return true;
                if (kind != Kind::string) return false;
                // string() filled m_error just before this call, so it holds this member's text
                // and not an earlier string's.
                m_response.error = std::move(m_error);
                return true;
            case Member::ignored: return true;
        }
        return false;
    }

    bool open(TokenKind token) {
        const Place before = m_recorder.tape().end();
        m_recorder.token(token);
        // Exactly k_max_answer_depth levels may be open at once; the next opening bracket rejects
        // the answer.
        if (m_depth == k_max_answer_depth) return false;
        ++m_depth;
        // Depth 2 means a member's value has just opened. The outermost bracket and deeper ones
        // have no member to check.
        if (m_depth != 2) return true;
        if (m_top_is_array && !begin_array_element()) return false;
        if (m_member == Member::status || m_member == Member::error) return false;
        if (m_member == Member::payload) payload_begins(before);
        return true;
    }

    bool close(TokenKind token) {
        m_recorder.token(token);
        --m_depth;
        // Back at depth 1, the bracket just closed was the member's own, so brackets inside the
        // payload do not end it.
        if (m_depth == 1 && m_member == Member::payload)
            m_payload_end = m_recorder.tape().end().text;
        if (m_depth > 0) return true;
        const bool status_seen = m_seen[static_cast<std::size_t>(Member::status)];
        // The object form may omit payload and error, but the array form needs all three places:
        // [true,null,null] passes and [true,null] does not.
        const bool size_ok = !m_top_is_array || m_elements == k_members.size();
        m_complete = status_seen && size_ok;
        return m_complete;
    }

    std::string_view m_line;
    TapeRecorder m_recorder;
    std::size_t m_payload_end = 0;
    Response m_response;
    // Indexed by Member, for the known members only; begin_member() returns before indexing with
    // ignored.
    std::array<bool, k_members.size()> m_seen{};
    std::size_t m_depth = 0;
    bool m_top_is_array = false;
    std::size_t m_elements = 0;
    // Stays in force from the key, or array position, until the next one at depth 1, which is how
    // close() still knows whose value ended.
    Member m_member = Member::ignored;
    bool m_boolean = false;
    std::string m_error;
    bool m_payload_present = false;
    bool m_complete = false;
};

}  // namespace

Response made_up_response(std::string_view error) {
    Response response;
    response.error = std::string(error);
    return response;
}

std::optional<Response> decode_response(std::string_view line) {
    AnswerReader reader(line);
    if (!reader.read()) return std::nullopt;
    return std::move(reader).result();
}

// An empty line gets its own error text, apart from text that was received but could not be read
// as an answer.
std::expected<Response, std::string_view> read_answer(std::string_view line) {
    if (line.empty()) return std::unexpected(k_no_response_text);
    auto response = decode_response(line);
    if (!response) return std::unexpected(k_unreadable_response_text);
    return std::move(*response);
}

// For callers that want a Response in every case: a failed read becomes one carrying the error
// text.
Response interpret_answer(std::string_view line) {
    auto answer = read_answer(line);
    return answer ? std::move(*answer) : made_up_response(answer.error());
}

}  // namespace quillmar::net
