// SPDX-License-Identifier: Apache-2.0
#include "term/visible_controls.hpp"

#include <algorithm>

#include "text/unicode.hpp"

namespace quillmar::term {

namespace {

// A byte that stands for itself on every terminal: printable ASCII or the
// line feed. Most outside text is nothing else, and is copied in runs.
bool is_plain(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return (b >= 0x20 && b < 0x7F) || b == '\n';
}

// Where the last character of `text` starts when the text ends before that
// character does; the size of the text otherwise. A lead byte is never part
// of the sequence before it, so the last three bytes decide.
std::size_t incomplete_tail(std::string_view text) {
    for (std::size_t at = text.size() - std::min<std::size_t>(text.size(), 3); at < text.size();
         ++at) {
        if (text::decode_at(text, at).truncated) return at;
    }
    return text.size();
}

// Whether `text` is plain throughout. Without an early exit the compiler
// checks many bytes at once, which is what a long payload needs.
bool all_plain(std::string_view text) {
    bool plain = true;
    for (const char byte : text)
        plain &= is_plain(byte);
    return plain;
}

}  // namespace

std::string visible_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;  // where the bytes kept as they are begin
    for (std::size_t pos = 0; pos < text.size();) {
        if (is_plain(text[pos])) {
            ++pos;
            continue;
        }
        const text::Decoded d = text::decode_at(text, pos);
        if (d.valid && !text::is_control(d.code_point)) {
            pos += d.length;
            continue;
        }
        out.append(text.substr(run, pos - run));
        if (d.valid) {
            text::append_braced_escape(out, d.code_point);
        } else {
            text::append_utf8(out, U'\uFFFD');
        }
        pos += d.length;
        run = pos;
    }
    out.append(text.substr(run));
    return out;
}

VisibleControlsBuffer::~VisibleControlsBuffer() {
    if (!m_held.empty()) pass_on(visible_controls(m_held));
}

std::streamsize VisibleControlsBuffer::xsputn(const char* bytes, std::streamsize count) {
    std::string_view text(bytes, static_cast<std::size_t>(count));
    if (!m_held.empty()) {
        // The held character takes the bytes it still needs, one at a time;
        // a byte that cannot continue it ends it, and starts what follows.
        while (!text.empty() && text::decode_at(m_held, 0).truncated) {
            m_held.push_back(text.front());
            if (text::decode_at(m_held, 0).length < m_held.size()) {
                m_held.pop_back();
                break;
            }
            text.remove_prefix(1);
        }
        if (text.empty() && text::decode_at(m_held, 0).truncated) return count;
        pass_on(visible_controls(m_held));
        m_held.clear();
    }
    if (all_plain(text)) {
        pass_on(text);
        return count;
    }
    const std::size_t complete = incomplete_tail(text);
    pass_on(visible_controls(text.substr(0, complete)));
    m_held = text.substr(complete);
    return count;
}

VisibleControlsBuffer::int_type VisibleControlsBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
}

void VisibleControlsBuffer::pass_on(std::string_view text) {
    m_target.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace quillmar::term
