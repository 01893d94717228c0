// SPDX-License-Identifier: Apache-2.0
#include "tables_text.hpp"

#include <string_view>
#include <vector>

#include "cli/documented_facts.hpp"
#include "quillmar_external_utils/kept_files.hpp"
#include "reference_text.hpp"

namespace quillmar::docs {

namespace {

using platform::UsedBy;

// A row marked `both` matches either program. Passing `both` as `program` selects only the rows
// marked `both`, not all rows.
bool used_by(UsedBy row, UsedBy program) { return row == UsedBy::both || row == program; }

std::string_view program_name(UsedBy used) {
    switch (used) {
        case UsedBy::front_end: return "quillmar";
        case UsedBy::engine: return "quillmar_bin";
        case UsedBy::both: break;
    }
    return "both";
}

// A table's text for the man macros: its facts filled in, each backquoted
// word in bold.
std::string roff_marked(std::string_view text) {
    // The facts are filled in before the split, so a backquote inside a filled-in fact toggles
    // bold as well.
    const std::string filled = cli::with_facts(text);
    std::string out;
    bool code = false;
    std::size_t start = 0;
    // Pieces alternate between plain and code: "a `b`" gives "a ", "b" in bold, then an empty
    // piece, because `start` may equal the size. After the last piece `start` is size + 1, which
    // ends the loop. A backquote without a partner puts the rest in bold, still closed with \fR.
    for (std::size_t end = filled.find('`'); start <= filled.size();
         end = filled.find('`', start)) {
        if (end == std::string::npos) end = filled.size();
        // Each piece passes through roff before the font escapes are added, so roff never sees
        // their backslashes.
        const std::string part = roff(std::string_view(filled).substr(start, end - start));
        out += code ? "\\fB" + part + "\\fR" : part;
        code = !code;
        start = end + 1;
    }
    return out;
}

// A manual page's entry: the name or path in `font`, then the sentences.
std::string man_entry(std::string_view font, std::string_view title, std::string_view summary,
                      std::string_view details, std::string_view unset = {}) {
    // The full stop after the summary and the `unset` text is added here, so the tables leave it
    // out. The details are printed with their own punctuation.
    std::string entry =
        ".TP\n" + std::string(font) + " " + roff(title) + "\n" + roff_marked(summary) + ".\n";
    if (!details.empty()) entry += roff_marked(details) + "\n";
    if (!unset.empty()) entry += "When unset: " + roff_marked(unset) + ".\n";
    return entry;
}

}  // namespace

// Rows next to each other that share their details (the variables of a
// fresh configuration file) show them once, after the last of them.
std::string man_environment(UsedBy program) {
    // Filtering comes first, so neighbours are compared as the page shows them: a row the program
    // does not use cannot separate two that share details.
    std::vector<const platform::VariableRow*> rows;
    for (const platform::VariableRow& row : platform::k_variables) {
        if (used_by(row.used_by, program)) rows.push_back(&row);
    }
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const platform::VariableRow& row = *rows[i];
        const bool shared_with_next =
            i + 1 < rows.size() && !row.details.empty() && rows[i + 1]->details == row.details;
        const bool shared_with_previous =
            i > 0 && !row.details.empty() && rows[i - 1]->details == row.details;
        text += man_entry(".B", row.name, row.summary,
                          shared_with_next || shared_with_previous ? "" : row.details, row.unset);
        // With three rows sharing details, the first two print none, and the third prints its
        // entry and its "When unset" line, then the details in an indented .IP paragraph.
        if (shared_with_previous && !shared_with_next)
            text += ".IP\n" + roff_marked(row.details) + "\n";
    }
    return text;
}

std::string man_files(UsedBy program) {
    std::string text;
    for (const external_utils::KeptFileRow& row : external_utils::k_kept_files) {
        if (!used_by(row.used_by, program)) continue;
        text += man_entry(".I", cli::shown_path(row.file), row.summary, row.details);
    }
    return text;
}

// The cells skip roff_marked, so backquotes stay as Markdown code marks. Nothing is escaped here,
// so a `|` or line feed in a row's text would break the table.
std::string readme_variables() {
    std::string text =
        "| Variable | Read by | What it does | When unset |\n"
        "|---|---|---|---|\n";
    for (const platform::VariableRow& row : platform::k_variables) {
        text += "| `" + std::string(row.name) + "` | " + std::string(program_name(row.used_by)) +
                " | " + cli::with_facts(row.summary) + " | " + cli::with_facts(row.unset) + " |\n";
    }
    return text;
}

std::string readme_files() {
    std::string text =
        "| File | Used by | What it is |\n"
        "|---|---|---|\n";
    for (const external_utils::KeptFileRow& row : external_utils::k_kept_files) {
        text += "| `" + cli::shown_path(row.file) + "` | " +
                std::string(program_name(row.used_by)) + " | " + cli::with_facts(row.summary) +
                " |\n";
    }
    return text;
}

}  // namespace quillmar::docs
