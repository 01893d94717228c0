// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/engine_error.hpp"

#include <array>
#include <string_view>

#include "text/unicode.hpp"

namespace quillmar::external_utils {

namespace {

// Display texts by kind; "{}" stands for the kind's value.
constexpr std::array<std::string_view, k_engine_error_kind_count> k_texts{
    "Superowner credentials already exist",
    "Superowner does not exist",
    "Invalid superowner credentials",
    "Owner does not exist",
    "Owner credentials already exist",
    "Invalid credentials",
    "Invalid Command",
    "Internal system error",
    "Error saving files",
    "Error reading files",
    "Invalid request",
    "Failed to rollback to the previous state",
    "Schema not found: {}",
    "Schema mismatch or definition error",
    "Some keys belonging to the schema detected",
    "Schema already enforced",
    "Sharding is not allowed",
    "Store {} not found",
    "Store already exists",
    "Key not found: {}",
    "Keyspace {} not found",
    "Internal volume not found {}",
    "Keyspace already exists",
    "Key already exists",
    "Generic error. {}",
    "Internal async join runtime error",
    "Keyspace {} with corresponding pointer does not exist",
    "Corresponding pointer {} not found",
    "Corresponding pointer {} has expiration flag",
    "Value parsing error",
    "Search Criteria parsing error",
    "Recommended to verify operation. Response parsing error",
    "Key parsing error {}",
    "Pointing key parsing error {}",
    "Unable to retrieve value",
    "Unable to remove the key",
    "Unable to insert the key",
    "Unable to insert pointer",
    "Unable to remove pointer",
    "Unable to update the value",
    "Failed to produce a new key",
    "Timestamp parsing error",
    "No key provided",
    "Invalid key range provided",
    "Memory overflow risk",
};
// The texts are looked up by the kind's number, so a kind added to the enum needs its text at the
// same position in the array, and the count raised with it. This check holds only while the named
// kind is the last one.
static_assert(static_cast<std::size_t>(EngineErrorKind::MemoryOverflowRisk) + 1 ==
              k_engine_error_kind_count);

// The optional text as None or Some("...") with quotation marks, backslashes
// and control characters escaped.
std::string debug_form(const std::optional<std::string>& value) {
    if (!value) return "None";
    // The loop walks the decoded copy, so `pos` and `d.length` count bytes of `text`, not of
    // `*value`.
    const std::string text = text::decode_lossy(*value);
    std::string out = "Some(\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const text::Decoded d = text::decode_at(text, pos);
        switch (d.code_point) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            default:
                // Tested after the short escapes, because newline, return, tab and zero are
                // control characters too and would otherwise get the braced form.
                if (text::is_control(d.code_point)) {
                    text::append_braced_escape(out, d.code_point);
                } else {
                    // Copies the character's own bytes, so one of several bytes stays whole and
                    // readable.
                    out.append(text, pos, d.length);
                }
        }
        pos += d.length;
    }
    return out + "\")";
}

}  // namespace

std::string EngineError::display() const {
    const std::string_view text = k_texts[static_cast<std::size_t>(m_kind)];
    const std::size_t slot = text.find("{}");
    if (slot == std::string_view::npos) return std::string(text);
    // A generic error shows whether it has a value: "Generic error. None" without one, `Generic
    // error. Some("disk")` with one. Other kinds take the bare value, and a missing one leaves the
    // place empty.
    const std::string value =
        m_kind == EngineErrorKind::Generic ? debug_form(m_value) : m_value.value_or("");
    std::string out(text.substr(0, slot));
    out += value;
    // Skips the two characters of "{}". In "Store {} not found" the slot is 6, so the tail starts
    // at 8. The value is joined in and not searched again, so a "{}" inside it stays as it is.
    out += text.substr(slot + 2);
    return out;
}

}  // namespace quillmar::external_utils
