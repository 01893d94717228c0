// SPDX-License-Identifier: Apache-2.0
#include "tape_recorder.hpp"

#include <string>
#include <utility>

namespace quillmar::net {

namespace {

// What may stand between two tokens.
bool is_separator(char c) { return is_json_blank(c) || c == ',' || c == ':'; }

bool is_number_character(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Records every event and accepts every text the JSON reader accepts.
class RecordingReader {
public:
    explicit RecordingReader(TapeRecorder& recorder) : m_recorder(recorder) {}

    bool null() { return token(TokenKind::literal); }
    bool boolean(bool /*v*/) { return token(TokenKind::literal); }
    bool number_integer(nlohmann::json::number_integer_t /*v*/) {
        return token(TokenKind::integer);
    }
    bool number_unsigned(nlohmann::json::number_unsigned_t /*v*/) {
        return token(TokenKind::integer);
    }
    bool number_float(nlohmann::json::number_float_t /*v*/, const std::string& /*text*/) {
        return token(TokenKind::floating);
    }
    bool string(std::string& v) {
        m_recorder.string(TokenKind::string, v);
        return true;
    }
    bool binary(nlohmann::json::binary_t& /*v*/) { return false; }
    bool start_object(std::size_t /*elements*/) { return token(TokenKind::object_begin); }
    bool end_object() { return token(TokenKind::object_end); }
    bool start_array(std::size_t /*elements*/) { return token(TokenKind::array_begin); }
    bool end_array() { return token(TokenKind::array_end); }
    bool key(std::string& k) {
        m_recorder.string(TokenKind::key, k);
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::json::exception& /*error*/) {
        return false;
    }

private:
    bool token(TokenKind kind) {
        m_recorder.token(kind);
        return true;
    }

    TapeRecorder& m_recorder;
};

}  // namespace

void TapeRecorder::token(TokenKind kind) {
    std::size_t end = reached();
    if (is_bracket(kind)) {
        // A bracket is the last character read (the text may begin with a
        // byte order mark, which is no separator).
        m_tape.append(Token{.kind = kind, .escaped = false, .start = end - 1, .end = end});
        return;
    }
    // The reader has looked one character past a number, unless the text
    // ended with it.
    const bool number = kind == TokenKind::integer || kind == TokenKind::floating;
    if (number && end > 0 && !is_number_character(m_text[end - 1])) --end;
    m_tape.append(Token{.kind = kind, .escaped = false, .start = start_before(end), .end = end});
}

void TapeRecorder::string(TokenKind kind, std::string_view value) {
    const std::size_t end = reached();
    const std::size_t start = start_before(end);
    // An escape always takes more bytes than what it stands for, so the text
    // between the quotes is longer than its value exactly when it has one.
    m_tape.append(Token{
        .kind = kind, .escaped = end - start != value.size() + 2, .start = start, .end = end});
}

std::size_t TapeRecorder::start_before(std::size_t end) const {
    std::size_t start = m_tape.end().text;
    while (start < end && is_separator(m_text[start]))
        ++start;
    return start;
}

std::optional<JsonTape> record_tape(std::string_view json) {
    TapeRecorder recorder(json);
    RecordingReader reader(recorder);
    if (!recorder.read(reader)) return std::nullopt;
    return std::move(recorder).take();
}

}  // namespace quillmar::net
