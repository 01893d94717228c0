// SPDX-License-Identifier: Apache-2.0
#include "net/response.hpp"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "json_scan.hpp"
#include "protocol/answer.hpp"

namespace quillmar::net {

namespace {

using Json = nlohmann::json;

enum class Member { status, payload, error, ignored };

// The known members, in the order of the array form.
constexpr std::array<std::pair<std::string_view, Member>, 3> k_members = {{
    {protocol::k_status_member, Member::status},
    {protocol::k_payload_member, Member::payload},
    {protocol::k_error_member, Member::error},
}};

Member member_named(std::string_view key) {
    for (const auto& [name, member] : k_members) {
        if (name == key) return member;
    }
    return Member::ignored;
}

// The text of the payload's value in an answer the reader accepted: the
// member named "payload" (its name may be written with escapes), or the
// second element of the array form.
std::string_view payload_text(std::string_view line, bool array_form) {
    using namespace json_scan;
    std::size_t pos = skip_blanks(line, 0) + 1;
    std::string name;
    for (std::size_t element = 0;; ++element) {
        pos = skip_blanks(line, pos);
        bool is_payload = array_form && element == 1;
        if (!array_form) {
            bool escaped = false;
            const std::size_t key_end = string_end(line, pos, escaped);
            const std::string_view raw = line.substr(pos + 1, key_end - pos - 2);
            name.clear();
            if (escaped) append_unescaped(raw, name);
            is_payload = (escaped ? std::string_view(name) : raw) == protocol::k_payload_member;
            pos = skip_blanks(line, skip_blanks(line, key_end) + 1);
        }
        const std::size_t end = value_end(line, pos);
        if (is_payload || end >= line.size()) return line.substr(pos, end - pos);
        pos = skip_blanks(line, end) + 1;  // past the comma
    }
}

// Receives the JSON reader's events and checks the answer's shape as the
// text is read: duplicate members, the depth budget, the members' types.
// Nothing of the payload is kept but whether it is there; its text is found
// afterwards, once the whole answer is known to be readable.
class AnswerReader {
public:
    bool null() { return value(Kind::null); }
    bool boolean(bool v) {
        m_boolean = v;
        return value(Kind::boolean);
    }
    bool number_integer(Json::number_integer_t /*v*/) { return value(Kind::other); }
    bool number_unsigned(Json::number_unsigned_t /*v*/) { return value(Kind::other); }
    bool number_float(Json::number_float_t /*v*/, const std::string& /*text*/) {
        return value(Kind::other);
    }
    bool string(std::string& v) {
        if (m_depth == 1) m_error = std::move(v);  // kept if it turns out to be "error"
        return value(Kind::string);
    }
    bool binary(Json::binary_t& /*v*/) { return false; }

    bool start_object(std::size_t /*elements*/) { return open(); }
    bool start_array(std::size_t /*elements*/) {
        if (m_depth == 0) m_top_is_array = true;
        return open();
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        if (m_depth == 1) return begin_member(member_named(k));
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const Json::exception& /*error*/) {
        return false;
    }

    // The answer, once the reader accepted the whole text; the payload's
    // text is looked up in `line`.
    std::optional<Response> result(std::string_view line) && {
        if (!m_complete) return std::nullopt;
        if (m_payload_present) m_response.payload = payload_text(line, m_top_is_array);
        return std::move(m_response);
    }

private:
    enum class Kind { null, boolean, string, other };

    // A known member may come only once; the array form counts positions.
    bool begin_member(Member member) {
        m_member = member;
        if (member == Member::ignored) return true;
        bool& seen = m_seen[static_cast<std::size_t>(member)];
        if (seen) return false;
        seen = true;
        return true;
    }

    bool begin_array_element() {
        if (m_elements == k_members.size()) return false;
        return begin_member(k_members[m_elements++].second);
    }

    bool value(Kind kind) {
        if (m_depth == 0) return false;  // the answer itself must be an object or array
        if (m_depth >= 2) return true;
        if (m_top_is_array && !begin_array_element()) return false;
        return set_member(kind);
    }

    bool set_member(Kind kind) {
        switch (m_member) {
            case Member::status:
                if (kind != Kind::boolean) return false;
                m_response.status = m_boolean;
                return true;
            case Member::payload: m_payload_present = kind != Kind::null; return true;
            case Member::error:
                if (kind == Kind::null) return true;
                if (kind != Kind::string) return false;
                m_response.error = std::move(m_error);
                return true;
            case Member::ignored: return true;
        }
        return false;
    }

    bool open() {
        if (m_depth == k_max_answer_depth) return false;
        ++m_depth;
        if (m_depth != 2) return true;
        if (m_top_is_array && !begin_array_element()) return false;
        if (m_member == Member::status || m_member == Member::error) return false;
        if (m_member == Member::payload) m_payload_present = true;
        return true;
    }

    bool close() {
        --m_depth;
        if (m_depth > 0) return true;
        const bool status_seen = m_seen[static_cast<std::size_t>(Member::status)];
        const bool size_ok = !m_top_is_array || m_elements == k_members.size();
        m_complete = status_seen && size_ok;
        return m_complete;
    }

    Response m_response;
    std::array<bool, k_members.size()> m_seen{};
    std::size_t m_depth = 0;
    bool m_top_is_array = false;
    std::size_t m_elements = 0;
    Member m_member = Member::ignored;
    bool m_boolean = false;
    std::string m_error;
    bool m_payload_present = false;
    bool m_complete = false;
};

}  // namespace

Response made_up_response(std::string_view error) {
    return Response{.status = false, .payload = std::nullopt, .error = std::string(error)};
}

std::optional<Response> decode_response(std::string_view line) {
    AnswerReader reader;
    if (!Json::sax_parse(line.begin(), line.end(), &reader)) return std::nullopt;
    return std::move(reader).result(line);
}

std::expected<Response, std::string_view> read_answer(std::string_view line) {
    if (line.empty()) return std::unexpected(k_no_response_text);
    auto response = decode_response(line);
    if (!response) return std::unexpected(k_unreadable_response_text);
    return std::move(*response);
}

Response interpret_answer(std::string_view line) {
    auto answer = read_answer(line);
    return answer ? std::move(*answer) : made_up_response(answer.error());
}

}  // namespace quillmar::net
