#include "net/response.hpp"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace quillmar::net {

namespace {

using Json = nlohmann::json;

enum class Member { status, payload, error, ignored };

// The known members, in the order of the array form.
constexpr std::array<std::pair<std::string_view, Member>, 3> k_members = {{
    {"status", Member::status},
    {"payload", Member::payload},
    {"error", Member::error},
}};

Member member_named(std::string_view key) {
    for (const auto& [name, member] : k_members) {
        if (name == key) return member;
    }
    return Member::ignored;
}

// Receives the JSON reader's events and builds the Response directly, so
// duplicate members and the depth budget are checked as the text is read
// and nothing is kept of the members that are ignored. The payload tree is
// built through an explicit path of open containers, never by recursion.
class AnswerReader {
public:
    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string& /*text*/) {
        return value(Json(v));
    }
    bool string(std::string& v) { return value(Json(std::move(v))); }
    bool binary(Json::binary_t& /*v*/) { return false; }

    bool start_object(std::size_t /*elements*/) { return open(Json::value_t::object); }
    bool start_array(std::size_t /*elements*/) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        if (m_depth == 1) return begin_member(member_named(k));
        if (building_payload()) m_key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const Json::exception& /*error*/) {
        return false;
    }

    // The answer, once the reader accepted the whole text.
    std::optional<Response> result() && {
        if (!m_complete) return std::nullopt;
        return std::move(m_response);
    }

private:
    bool building_payload() const { return m_depth >= 2 && m_member == Member::payload; }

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

    bool value(Json v) {
        if (m_depth == 0) return false;  // the answer itself must be an object or array
        if (m_depth >= 2) {
            if (building_payload()) add_to_payload(std::move(v));
            return true;
        }
        if (m_top_is_array && !begin_array_element()) return false;
        return set_member(std::move(v));
    }

    bool set_member(Json v) {
        switch (m_member) {
            case Member::status:
                if (!v.is_boolean()) return false;
                m_response.status = v.get<bool>();
                return true;
            case Member::payload:
                if (v.is_null()) {
                    m_response.payload.reset();
                } else {
                    m_response.payload = std::move(v);
                }
                return true;
            case Member::error:
                if (v.is_null()) return true;
                if (!v.is_string()) return false;
                m_response.error = std::move(v.get_ref<std::string&>());
                return true;
            case Member::ignored: return true;
        }
        return false;
    }

    // Later duplicates replace earlier ones, as an object holds each key once.
    Json& add_to_payload(Json v) {
        Json& parent = *m_path.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return parent.back();
        }
        Json& slot = parent[m_key];
        slot = std::move(v);
        return slot;
    }

    bool open(Json::value_t type) {
        if (m_depth == MAX_ANSWER_DEPTH) return false;
        ++m_depth;
        if (m_depth == 1) {
            m_top_is_array = type == Json::value_t::array;
            return true;
        }
        if (m_depth == 2) {
            if (m_top_is_array && !begin_array_element()) return false;
            if (m_member == Member::status || m_member == Member::error) return false;
            if (m_member == Member::payload) {
                m_response.payload = Json(type);
                m_path.push_back(&*m_response.payload);
            }
            return true;
        }
        if (building_payload()) m_path.push_back(&add_to_payload(Json(type)));
        return true;
    }

    bool close() {
        if (building_payload()) m_path.pop_back();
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
    std::vector<Json*> m_path;
    std::string m_key;
    bool m_complete = false;
};

}  // namespace

Response made_up_response(std::string_view error) {
    return Response{.status = false, .payload = std::nullopt, .error = std::string(error)};
}

std::optional<Response> decode_response(std::string_view line) {
    AnswerReader reader;
    if (!Json::sax_parse(line.begin(), line.end(), &reader)) return std::nullopt;
    return std::move(reader).result();
}

Response interpret_answer(std::string_view line) {
    if (line.empty()) return made_up_response(NO_RESPONSE_TEXT);
    auto response = decode_response(line);
    return response ? std::move(*response) : made_up_response(UNREADABLE_RESPONSE_TEXT);
}

}  // namespace quillmar::net
