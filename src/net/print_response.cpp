#include "net/print_response.hpp"

#include <iomanip>
#include <optional>
#include <streambuf>
#include <string>

#include "term/visible_controls.hpp"

namespace quillmar::net {

namespace {

constexpr std::string_view k_status_label = "Status: ";
constexpr int k_indent = 2;

void print_status(bool status, term::Output& output) {
    const std::string_view word = status ? "true" : "false";
    const term::Style style = status ? term::bold_green : term::bold_red;
    output.err_line(std::string(k_status_label) + term::paint(word, style, output.colour_on()));
}

// Passes text on to `target`, turning every backslash followed by "n" into a
// line feed on the way, so a payload of many megabytes is rendered without
// ever being held whole.
class LineFeedUnescaper final : public std::streambuf {
public:
    explicit LineFeedUnescaper(std::streambuf& target) : m_target(target) {}

    // Passes on a backslash still held; call once, after the last character.
    void finish() {
        if (m_backslash_held) m_target.sputc('\\');
        m_backslash_held = false;
    }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) put(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i)
            put(text[i]);
        return count;
    }

private:
    void put(char c) {
        if (m_backslash_held) {
            m_backslash_held = false;
            if (c == 'n') {
                m_target.sputc('\n');
                return;
            }
            m_target.sputc('\\');
        }
        if (c == '\\') {
            m_backslash_held = true;
        } else {
            m_target.sputc(c);
        }
    }

    std::streambuf& m_target;
    bool m_backslash_held = false;
};

// Pretty JSON with two-blank indentation and keys in order, written as it is
// rendered. Returns the JSON library's error when the payload cannot be
// rendered; what was rendered before it stays written.
std::optional<std::string> write_payload(const nlohmann::json& payload, std::ostream& target) {
    LineFeedUnescaper unescaper(*target.rdbuf());
    std::ostream pretty(&unescaper);
    std::optional<std::string> failure;
    try {
        pretty << std::setw(k_indent) << payload;
    } catch (const nlohmann::json::exception& e) {
        failure = e.what();
    }
    unescaper.finish();
    return failure;
}

}  // namespace

void print_response(const Response& response, term::Output& output) {
    print_status(response.status, output);
    if (!response.status) {
        if (response.error) {
            // On a terminal the engine's text must not act as escape sequences.
            output.err_line(output.err_is_terminal() ? term::visible_controls(*response.error)
                                                     : *response.error,
                            term::bold_red);
        }
        return;
    }
    if (!response.payload) return;
    std::optional<std::string> failure;
    output.err_line_streamed(
        term::bold, [&](std::ostream& err) { failure = write_payload(*response.payload, err); });
    if (failure) output.err_line(*failure, term::bold_red);
}

}  // namespace quillmar::net
