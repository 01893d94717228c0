#include "net/print_response.hpp"

#include <string>

namespace quillmar::net {

namespace {

constexpr std::string_view k_status_label = "Status: ";
constexpr int k_indent = 2;

void print_status(bool status, term::Output& output) {
    const std::string_view word = status ? "true" : "false";
    const term::Style style = status ? term::bold_green : term::bold_red;
    output.err_line(std::string(k_status_label) + term::paint(word, style, output.colour_on()));
}

// In place, since a payload may be many megabytes.
void turn_escaped_line_feeds_into_line_feeds(std::string& text) {
    std::size_t write = 0;
    for (std::size_t read = 0; read < text.size(); ++read) {
        if (text[read] == '\\' && read + 1 < text.size() && text[read + 1] == 'n') {
            text[write++] = '\n';
            ++read;
        } else {
            text[write++] = text[read];
        }
    }
    text.resize(write);
}

// Pretty JSON with two-blank indentation and keys in order; throws the JSON
// library's error when the payload cannot be rendered.
std::string render_payload(const nlohmann::json& payload) {
    std::string text = payload.dump(k_indent);
    turn_escaped_line_feeds_into_line_feeds(text);
    return text;
}

}  // namespace

void print_response(const Response& response, term::Output& output) {
    print_status(response.status, output);
    if (!response.status) {
        if (response.error) output.err_line(*response.error, term::bold_red);
        return;
    }
    if (!response.payload) return;
    try {
        output.err_line(render_payload(*response.payload), term::bold);
    } catch (const nlohmann::json::exception& e) {
        output.err_line(e.what(), term::bold_red);
    }
}

}  // namespace quillmar::net
