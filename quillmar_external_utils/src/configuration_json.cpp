// SPDX-License-Identifier: Apache-2.0
// The JSON body of the configuration file. Writing is done by hand so the
// escapes are exactly ours; reading goes through nlohmann's event (SAX)
// interface, which, unlike its document reader, lets repeated keys be seen.

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <variant>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_fields.hpp"

namespace quillmar::external_utils {

namespace {

// ---- writing ----

void append_number(std::string& out, std::uint64_t value) {
    // The longest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code needs no look. No terminator is written, hence the append up to `end`.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// Bytes from 0x20 up, other than the quote and the backslash, are copied as they are, UTF-8
// sequences included. The result is valid JSON only if `text` is valid UTF-8.
void append_string(std::string& out, std::string_view text) {
    constexpr std::string_view hex = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                // Where `char` is signed, a UTF-8 byte such as 0xC3 is negative and would pass the
                // test below as a control character.
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0xF]);
                } else {
                    out.push_back(c);
                }
            }
        }
    }
    out.push_back('"');
}

// Opens an object on construction; `key` writes the separator and the key
// and hands back the output for the value.
class ObjectWriter {
public:
    // Only a reference is kept, so `out` must outlive the writer. The closing brace comes from the
    // destructor: the writer has to go out of scope before anything is appended after the object.
    explicit ObjectWriter(std::string& out) : m_out(out) { m_out.push_back('{'); }
    ~ObjectWriter() { m_out.push_back('}'); }
    // A copy would write a second closing brace.
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // The name is written without escapes, so it must contain no quote, backslash or control
    // character. The caller has to append exactly one value before asking for the next key.
    std::string& key(std::string_view name) {
        if (!m_first) m_out.push_back(',');
        m_first = false;
        m_out.push_back('"');
        m_out += name;
        m_out += "\":";
        return m_out;
    }

private:
    std::string& m_out;
    bool m_first = true;
};

void append_value(std::string& out, std::uint64_t value) { append_number(out, value); }
// Without this overload a 16-bit value would be ambiguous between the 64-bit and the `bool` one.
void append_value(std::string& out, std::uint16_t value) { append_number(out, value); }
void append_value(std::string& out, const std::string& text) { append_string(out, text); }
// A string literal passed as a value would land here, since a pointer converts to `bool` before it
// converts to `std::string`.
void append_value(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_value(std::string& out, const std::vector<std::uint64_t>& list) {
    out.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out.push_back(',');
        append_number(out, list[i]);
    }
    out.push_back(']');
}

// Declared ahead because `append_record` needs it for a `Setup` member, while its definition calls
// `append_record` in turn.
void append_value(std::string& out, const Setup& setup);

// A record as an object, its fields in table order.
template <class Record, class Fields>
void append_record(std::string& out, const Record& record, const Fields& fields) {
    ObjectWriter object(out);
    for (const auto& field : fields) {
        // `key` runs as an argument, before `append_value` starts, so the name is in the output
        // ahead of the value. The type of the member pointer picks the overload.
        std::visit([&](auto member) { append_value(object.key(field.name), record.*member); },
                   field.member);
    }
}

void append_value(std::string& out, const Setup& setup) {
    append_record(out, setup, k_setup_fields);
}

// ---- reading ----

struct Skip {};
// A type of its own, so that a list can be told from the single numbers it holds.
struct PermitList {
    std::vector<std::uint64_t>* list;
};

// Where the next value goes, and what it must be.
using Target = std::variant<Configuration*, Setup*, std::string*, std::uint16_t*, std::uint64_t*,
                            PermitList, bool*, Skip>;

struct Slot {
    Target target;
    std::string_view name;  // the field, for messages
};

// Chosen over the template for lists, whose plain pointer is not an alternative of `Target`.
Target target_of(std::vector<std::uint64_t>& list) { return PermitList{&list}; }
template <class Value>
Target target_of(Value& value) {
    return &value;
}

// Where field number `field` of `record` goes.
template <class Record, class Fields>
Slot field_slot(Record& record, const Fields& fields, std::size_t field) {
    // `field` must be below the table's size; it is not checked here. The target points into
    // `record`, which has to stay where it is while the slot is in use.
    return {
        std::visit([&](auto member) { return target_of(record.*member); }, fields[field].member),
        fields[field].name};
}

// The wording follows "expected" in `mismatch`. A new alternative of `Target` needs an overload
// here.
std::string_view expectation_of(const Target& target) {
    struct Visitor {
        std::string_view operator()(Configuration*) const { return "struct Configuration"; }
        std::string_view operator()(Setup*) const { return "struct Setup"; }
        std::string_view operator()(std::string*) const { return "a string"; }
        std::string_view operator()(std::uint16_t*) const { return "an integer from 0 to 65535"; }
        std::string_view operator()(std::uint64_t*) const {
            return "an integer from 0 to 18446744073709551615";
        }
        std::string_view operator()(PermitList) const { return "an array of integers"; }
        std::string_view operator()(bool*) const { return "true or false"; }
        std::string_view operator()(Skip) const { return "any value"; }
    };
    return std::visit(Visitor{}, target);
}

using Json = nlohmann::json;

// A scalar as the reader delivers it. Negative integers come as `std::int64_t`;
// fractions, exponents and integers beyond 64 bits as text (`Fraction`).
struct Fraction {
    std::string text;
};
using Scalar =
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, Fraction, std::string>;

// Numbers and booleans are quoted by value, but of a string only the type is told, so its content
// does not reach the error message.
std::string describe(const Scalar& scalar) {
    struct Visitor {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t n) const { return "the number " + std::to_string(n); }
        std::string operator()(std::uint64_t n) const { return "the number " + std::to_string(n); }
        std::string operator()(const Fraction& f) const { return "the number " + f.text; }
        std::string operator()(const std::string&) const { return "a string"; }
    };
    return std::visit(Visitor{}, scalar);
}

// The open containers, innermost last.
struct Frame {
    // `record_object` finds fields by key and `record_array` by position in the table; `permits`
    // appends to a list, and `skip` swallows the value of an unknown key.
    enum class Type { record_object, record_array, permits, skip };
    Frame(Type frame_type, Target frame_record) : type(frame_type), record(frame_record) {}

    Type type;
    Target record;                       // Configuration* or Setup* for record frames
    std::size_t next_element = 0;        // arrays: index of the next element
    std::optional<std::size_t> pending;  // objects: field of the next value (none: unknown key)
    // Bit i stands for field i of the table: with fields 0 and 2 given, the value is 5.
    std::uint32_t seen = 0;              // objects: fields already given
    static_assert(k_configuration_fields.size() <= 32, "one bit of `seen` per field");
    std::size_t depth = 1;  // skip: containers still open
};

// Fills `m_result` from the reader's events. Each value first asks `take_slot` where it belongs;
// `scalar` then stores it, or `open` pushes a frame that `close` checks and pops. A handler that
// returns false stops the parse and leaves the reason in `m_error`; the result may then be half
// filled and must not be used.
class Decoder final : public nlohmann::json_sax<Json> {
public:
    const Configuration& result() const { return m_result; }
    const std::string& error() const { return m_error; }

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    // No target takes a signed value, so a negative number is a mismatch unless it is being
    // skipped.
    bool number_integer(number_integer_t value) override {
        return scalar(static_cast<std::int64_t>(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar(static_cast<std::uint64_t>(value));
    }
    // The source text is kept in place of the converted number, so a message shows 1e3 as it was
    // written. No target takes it: even 1.0 is refused for an integer field.
    bool number_float(number_float_t, const string_t& text) override {
        return scalar(Fraction{text});
    }
    bool string(string_t& value) override { return scalar(std::move(value)); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        // The reader reports keys only inside an open object, so the stack is not empty here and
        // the innermost frame is a `record_object` or a `skip`.
        Frame& frame = m_stack.back();
        // Keys inside a skipped value are not compared with any field, so repeats among them pass.
        if (frame.type == Frame::Type::skip) return true;
        // Must be cleared before the search: an unknown key would otherwise send its value to the
        // previous field.
        frame.pending.reset();
        for (std::size_t i = 0; i < field_count(frame.record); ++i) {
            if (field_name(frame.record, i) != name) continue;
            // Only known fields reach this test; an unknown key may be repeated.
            if ((frame.seen & (1u << i)) != 0) return fail("duplicate field `" + name + "`");
            frame.seen |= 1u << i;
            frame.pending = i;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        return fail(e.what());
    }

private:
    // Whatever is not a `Setup` counts as a `Configuration`, so this may be asked about record
    // frames only.
    static std::size_t field_count(const Target& record) {
        if (std::holds_alternative<Setup*>(record)) return k_setup_fields.size();
        return k_configuration_fields.size();
    }

    static std::string_view field_name(const Target& record, std::size_t field) {
        if (std::holds_alternative<Setup*>(record)) return k_setup_fields[field].name;
        return k_configuration_fields[field].name;
    }

    static Slot record_slot(const Target& record, std::size_t field) {
        if (auto* setup = std::get_if<Setup*>(&record)) {
            return field_slot(**setup, k_setup_fields, field);
        }
        return field_slot(*std::get<Configuration*>(record), k_configuration_fields, field);
    }

    // Returns false so that a handler can record the reason and stop the parse in one statement.
    bool fail(std::string message) {
        m_error = std::move(message);
        return false;
    }

    // The slot of the value that starts now; array positions advance here.
    std::optional<Slot> take_slot() {
        // An empty stack means the outermost value, which must be the configuration itself; a bare
        // number there is reported against `configuration`.
        if (m_stack.empty()) return Slot{&m_result, "configuration"};
        Frame& frame = m_stack.back();
        switch (frame.type) {
            case Frame::Type::skip: return Slot{Skip{}, {}};
            case Frame::Type::permits: {
                auto& list = std::get<PermitList>(frame.record).list;
                // The element is added before its value is known. `scalar` overwrites the 0 at
                // once, which it must do before the next `push_back` can move the list's storage.
                list->push_back(0);
                ++frame.next_element;
                return Slot{&list->back(), "servers_permits"};
            }
            case Frame::Type::record_object:
                if (!frame.pending) return Slot{Skip{}, {}};
                return record_slot(frame.record, *frame.pending);
            case Frame::Type::record_array: {
                const std::size_t count = field_count(frame.record);
                // With two fields in the table, the third element fails here, before its value is
                // looked at.
                if (frame.next_element >= count) {
                    fail("array of more than " + std::to_string(count) + " elements where " +
                         expectation(frame.record) + " was expected");
                    return std::nullopt;
                }
                // The increment makes `next_element` the number of elements taken so far, which
                // `close` compares with the field count.
                return record_slot(frame.record, frame.next_element++);
            }
        }
        return std::nullopt;
    }

    static std::string expectation(const Target& record) {
        return std::string(expectation_of(record)) + " with " +
               std::to_string(field_count(record)) + " elements";
    }

    bool mismatch(const Slot& slot, const std::string& found) {
        return fail("invalid value for `" + std::string(slot.name) + "`: expected " +
                    std::string(expectation_of(slot.target)) + ", found " + found);
    }

    bool scalar(Scalar value) {
        const auto slot = take_slot();
        if (!slot) return false;
        const Target& target = slot->target;
        // Has to come before the type checks: an unknown field may hold anything, null included.
        if (std::holds_alternative<Skip>(target)) return true;
        if (const auto* text = std::get_if<std::string*>(&target)) {
            if (auto* s = std::get_if<std::string>(&value)) {
                **text = std::move(*s);
                return true;
            }
        } else if (const auto* flag = std::get_if<bool*>(&target)) {
            if (auto* b = std::get_if<bool>(&value)) {
                **flag = *b;
                return true;
            }
        } else if (const auto* port = std::get_if<std::uint16_t*>(&target)) {
            // 65535 is stored; 65536 falls through to the mismatch instead of being cut to 0.
            auto* n = std::get_if<std::uint64_t>(&value);
            if (n != nullptr && *n <= UINT16_MAX) {
                **port = static_cast<std::uint16_t>(*n);
                return true;
            }
        } else if (const auto* number = std::get_if<std::uint64_t*>(&target)) {
            if (auto* n = std::get_if<std::uint64_t>(&value)) {
                **number = *n;
                return true;
            }
        }
        // Reached when the type or the range does not fit, and for records and lists, which no
        // scalar can fill. `value` is still intact, as it is moved from only on success.
        return mismatch(*slot, describe(value));
    }

    bool open(bool is_object) {
        // Inside a skipped value further containers are merely counted, so its nesting adds no
        // frames.
        if (!m_stack.empty() && m_stack.back().type == Frame::Type::skip) {
            ++m_stack.back().depth;
            return true;
        }
        const auto slot = take_slot();
        if (!slot) return false;
        const Target& target = slot->target;
        if (std::holds_alternative<Skip>(target)) {
            m_stack.emplace_back(Frame::Type::skip, Skip{});
        } else if (std::holds_alternative<Configuration*>(target) ||
                   std::holds_alternative<Setup*>(target)) {
            // A record may come as an object with keys or as an array with its values in table
            // order; both fill the same target.
            m_stack.emplace_back(is_object ? Frame::Type::record_object : Frame::Type::record_array,
                                 target);
        } else if (!is_object && std::holds_alternative<PermitList>(target)) {
            // Elements are appended, so whatever the list held before has to go first.
            std::get<PermitList>(target).list->clear();
            m_stack.emplace_back(Frame::Type::permits, target);
        } else {
            return mismatch(*slot, is_object ? "an object" : "an array");
        }
        return true;
    }

    bool close() {
        Frame& frame = m_stack.back();
        // For the unknown value [[1],2] the depth goes 1, 2, 1, 0, and only the last bracket pops
        // the frame.
        if (frame.type == Frame::Type::skip && --frame.depth > 0) return true;
        if (frame.type == Frame::Type::record_object) {
            // Every field is required: one clear bit in `seen` fails the object, and the first in
            // table order is named.
            for (std::size_t i = 0; i < field_count(frame.record); ++i) {
                if ((frame.seen & (1u << i)) == 0) {
                    return fail("missing field `" + std::string(field_name(frame.record, i)) + "`");
                }
            }
        } else if (frame.type == Frame::Type::record_array &&
                   frame.next_element < field_count(frame.record)) {
            // Only too few elements can show here, since `take_slot` has already refused too many.
            return fail("array of " + std::to_string(frame.next_element) + " elements where " +
                        expectation(frame.record) + " was expected");
        }
        // Lists of permits get here without a check of their length. `frame` refers to the popped
        // element and must not be used afterwards.
        m_stack.pop_back();
        return true;
    }

    // The targets in `m_stack` point into this member, so a decoder must not be copied or moved
    // during a parse.
    Configuration m_result;
    std::vector<Frame> m_stack;
    std::string m_error;
};

}  // namespace

std::string to_json(const Configuration& c) {
    std::string out;
    // An estimate that saves reallocations; the string still grows when escapes or a long list
    // need more.
    out.reserve(512 + c.setup.host.size() + c.tls_certificate_path.size() + c.tls_key_path.size());
    append_record(out, c, k_configuration_fields);
    return out;
}

// Failure comes in two ways, both turned into a `DecodeError`: an exception from the reader, or a
// false return with the reason kept in the decoder. The body must be one JSON value with nothing
// but white space after it.
std::expected<Configuration, DecodeError> from_json(std::string_view body) {
    Decoder decoder;
    bool complete = false;
    try {
        complete = Json::sax_parse(body.begin(), body.end(), &decoder);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(DecodeError{e.what()});
    }
    if (!complete) return std::unexpected(DecodeError{decoder.error()});
    return decoder.result();
}

}  // namespace quillmar::external_utils
