// SPDX-License-Identifier: Apache-2.0
#include "engine_control/windows_tools.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "text/integer.hpp"
#include "text/unicode.hpp"

namespace quillmar::engine_control {

namespace {

// Builds the command lines for the three tools and turns their finished runs into results, running
// nothing itself. A run that could not take place becomes an error text. Otherwise wmic's output
// is decoded leniently and only searched for a non-blank line, while tasklist's must be valid
// UTF-8 because a process id is read from it, and taskkill is judged by its exit status.
std::string failed_to_execute(std::string_view tool, const std::error_code& error) {
    return "failed to execute " + std::string(tool) + ": " + error.message();
}

// The offset of the first byte that does not begin a valid UTF-8 sequence.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
    // No step in the loop header: the position moves on by the decoded sequence's length, so it
    // stays on sequence starts.
    for (std::size_t pos = 0; pos < bytes.size();) {
        const text::Decoded step = text::decode_at(bytes, pos);
        if (!step.valid) return pos;
        pos += step.length;
    }
    return std::nullopt;
}

std::string invalid_utf8(std::size_t offset) {
    return "invalid UTF-8: invalid byte sequence at offset " + std::to_string(offset);
}

constexpr std::string_view k_utf16le_byte_order_mark = "\xFF\xFE";

// UTF-16LE after its byte-order mark, as UTF-8; an unpaired surrogate and a
// last odd byte become U+FFFD.
std::string decode_utf16le_lossy(std::string_view bytes) {
    std::u16string units;
    std::size_t i = k_utf16le_byte_order_mark.size();
    // Takes whole pairs only. For the bytes FF FE 41 00 42, i runs from 2 to 4, yielding U+0041;
    // the leftover 42 is then replaced below.
    for (; i + 1 < bytes.size(); i += 2) {
        // Low byte first. The casts to unsigned char keep bytes from 0x80 up from being
        // sign-extended into the other half of the unit.
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    std::string out = text::utf16_to_utf8(units, text::UnpairedSurrogate::replace);
    if (i < bytes.size()) text::append_utf8(out, 0xFFFD);
    return out;
}

// wmic writes UTF-16LE with a byte-order mark into a pipe (on a console it
// writes the console's code page); anything else is taken as UTF-8.
std::string decode_wmic_output(std::string_view bytes) {
    if (bytes.starts_with(k_utf16le_byte_order_mark)) return decode_utf16le_lossy(bytes);
    return text::decode_lossy(bytes);
}

EngineLookup read_engine_row(std::string_view row) {
    const auto fields = text::split_white_space(row);
    // The image name holds no white space, so it is field 0 and the id field 1: "quillmar_bin.exe
    // 4242 Console" gives 4242.
    if (fields.size() < 2) return {EngineLookup::Result::unreadable_pid};
    const auto pid = text::parse_unsigned(fields[1], UINT32_MAX);
    if (!pid) return {EngineLookup::Result::unreadable_pid};
    return {EngineLookup::Result::found, static_cast<ProcessId>(*pid)};
}

}  // namespace

ToolCommand wmic_command() {
    return {"wmic",
            {"process", "where", "name='" + std::string(k_engine_image_name) + "'", "get",
             "ProcessId"}};
}

std::expected<bool, std::string> engine_listed_by_wmic(const ToolRun& run) {
    if (!run) return std::unexpected(failed_to_execute("wmic", run.error()));
    const std::string output = decode_wmic_output(run->output);
    std::string_view rest = output;
    // Set until the first line has been passed over. "ProcessId\r\n4242\r\n" gives true at the
    // second line; "ProcessId\r\n\r\n" gives false.
    bool header = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A carriage return before the line feed is white space to the trim.
        if (!std::exchange(header, false) && !text::trim(line).empty()) return true;
    }
    return false;
}

ToolCommand tasklist_command() {
    // The filter is a single argument, spaces included.
    return {"tasklist", {"/FI", "IMAGENAME eq " + std::string(k_engine_image_name)}};
}

std::expected<EngineLookup, std::string> first_engine_in_tasklist(const ToolRun& run) {
    if (!run) return std::unexpected(failed_to_execute("tasklist", run.error()));
    const std::string_view output = run->output;
    if (const auto offset = first_invalid_utf8(output)) {
        return std::unexpected(invalid_utf8(*offset));
    }
    std::size_t start = output.find('\n');
    if (start == std::string_view::npos)
        return EngineLookup{EngineLookup::Result::listing_too_short};
    // Segments after the first; carriage returns stay in them.
    while (start != std::string_view::npos) {
        const std::size_t end = output.find('\n', start + 1);
        // In the last segment end is npos and the count wraps to a huge value, which substr cuts
        // to what remains. After a final line feed, start + 1 equals the size, which substr
        // accepts as an empty segment.
        const std::string_view segment = output.substr(start + 1, end - start - 1);
        if (segment.find(k_engine_image_name) != std::string_view::npos) {
            // The first segment naming the image settles the result, even when its id cannot be
            // read; later rows are not tried.
            return read_engine_row(segment);
        }
        start = end;
    }
    return EngineLookup{EngineLookup::Result::not_listed};
}

ToolCommand taskkill_command(ProcessId pid) {
    return {"taskkill", {"/PID", std::to_string(pid), "/F"}};
}

std::expected<void, std::string> taskkill_outcome(const ToolRun& run) {
    if (!run) return std::unexpected(run.error().message());
    // The tool having run is not enough: a non-zero status means the kill is reported as failed.
    if (run->exit_status != 0) {
        return std::unexpected("taskkill ended with exit status " +
                               std::to_string(run->exit_status));
    }
    return {};
}

}  // namespace quillmar::engine_control
