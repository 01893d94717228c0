// SPDX-License-Identifier: Apache-2.0
// Completion scripts for bash, zsh and fish: the subcommands with their
// one-line summaries, and for each subcommand its options. Values of text
// options complete as file names (certificate and key paths are files);
// numbers and positional values complete to nothing.

#include <string>

#include "cli/subcommands.hpp"
#include "reference_text.hpp"

namespace quillmar::docs {

namespace {

// Only the bash script is built from this list. The zsh and fish functions spell the same four
// flags in their own syntax, so a change here has to be made there too.
constexpr std::string_view k_help_flags[] = {"-h", "--help", "-V", "--version"};
constexpr std::string_view k_help_summary = "Print help";
constexpr std::string_view k_version_summary = "Print the version";

// A word inside single quotes for a POSIX shell or fish.
std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // A single-quoted string cannot hold its own quote, so this closes the string, adds an
            // escaped quote and opens it again: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

// Escapes the characters that zsh's completion descriptions treat as separators.
std::string zsh_description_text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // The zsh function applies this before single_quoted: the shell removes the quotes first,
        // and the backslashes are then left for _describe and _arguments to read. Unescaped, a "]"
        // in a help text would end the bracketed description early.
        if (c == ':' || c == '[' || c == ']' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// "host", "port, 0 to 65535, default 21210": what an option's value is; for
// a flag, which has none, what it does.
std::string value_help(const cli::ArgumentDeclaration& argument) {
    if (!argument.takes_value()) return std::string(argument.help);
    // From here on the argument's own help text is not used; the description is put together from
    // the value's name, its range and its default, in that order.
    std::string help(argument.shown_value_name());
    if (argument.form == cli::Form::repeated_option) help += ", repeatable";
    if (argument.type == cli::ValueType::u16) help += ", 0 to 65535";
    if (argument.type == cli::ValueType::u64) help += ", 0 to 18446744073709551615";
    if (argument.default_text) help += ", default " + std::string(*argument.default_text);
    return help;
}

// Which options of a row a list of bash's completion names.
enum class Listed {
    once,      // options given at most once (flags included)
    texts,     // options whose value is text
    numbers,   // options whose value is a number
    repeated,  // options that may be given again
};

// A positional argument would pass as once too, so joined_options tests is_option() before it
// calls this.
bool listed(const cli::ArgumentDeclaration& argument, Listed list) {
    const bool text = argument.type == cli::ValueType::text;
    switch (list) {
        case Listed::once: return argument.form != cli::Form::repeated_option;
        case Listed::texts: return argument.takes_value() && text;
        case Listed::numbers: return argument.takes_value() && !text;
        case Listed::repeated: return argument.form == cli::Form::repeated_option;
    }
    return false;
}

// Gives the names in table order with one space between them, such as "--host --port", which the
// bash script splits into words again. The result is empty when nothing matches, and
// bash_completion relies on that to leave things out.
std::string joined_options(const cli::Subcommand& row, Listed list) {
    std::string words;
    for (const auto& argument : row.arguments) {
        if (!argument.is_option() || !listed(argument, list)) continue;
        if (!words.empty()) words += ' ';
        words += "--" + std::string(argument.name);
    }
    return words;
}

}  // namespace

std::string bash_completion() {
    std::string subcommands;
    std::string cases;
    for (const auto& row : cli::subcommands()) {
        // The trailing space also keeps the last name apart from the help flags, which are
        // appended directly to this string for the first word's completion.
        subcommands += std::string(row.name) + " ";
        const std::string repeated = joined_options(row, Listed::repeated);
        // Both lists empty means the row has no options. Without a case branch the script's
        // variables stay empty, and only the help flags are offered after that subcommand.
        if (joined_options(row, Listed::once).empty() && repeated.empty()) continue;
        cases += "        " + std::string(row.name) + ")\n";
        cases += "            options=" + single_quoted(joined_options(row, Listed::once)) + "\n";
        cases += "            texts=" + single_quoted(joined_options(row, Listed::texts)) + "\n";
        cases +=
            "            numbers=" + single_quoted(joined_options(row, Listed::numbers)) + "\n";
        // The line can be left out because the script sets repeated to nothing before its case
        // statement.
        if (!repeated.empty()) cases += "            repeated=" + single_quoted(repeated) + "\n";
        cases += "            ;;\n";
    }
    std::string flags;
    for (const auto flag : k_help_flags)
        flags += (flags.empty() ? "" : " ") + std::string(flag);

    // The script looks at the previous word first, since after an option that takes a value no
    // option names should be offered. An empty COMPREPLY with "compopt -o default" makes bash fall
    // back to file names. The given slice starts at word 2 and stops before the word being typed:
    // with COMP_CWORD 4 it holds words 2 and 3. The spaces around both sides of each match keep an
    // option from matching inside a longer name.
    return "# bash completion for quillmar: made from its command-line grammar at build time.\n"
           "\n"
           "_quillmar() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    if ((COMP_CWORD == 1)); then\n"
           "        COMPREPLY=($(compgen -W " +
           single_quoted(subcommands + flags) +
           " -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local options= texts= numbers=\n"
           "    local repeated=\n"
           "    case ${COMP_WORDS[1]} in\n" +
           cases +
           "    esac\n"
           "    # The value of an option: text completes as file names, a number as nothing.\n"
           "    if [[ -n $texts && \" $texts \" == *\" $prev \"* ]]; then\n"
           "        compopt -o default 2>/dev/null\n"
           "        COMPREPLY=()\n"
           "        return\n"
           "    fi\n"
           "    if [[ -n $numbers && \" $numbers \" == *\" $prev \"* ]]; then\n"
           "        COMPREPLY=()\n"
           "        return\n"
           "    fi\n"
           "    # Each option may be given once.\n"
           "    local given=\" ${COMP_WORDS[*]:2:COMP_CWORD-2} \" unused= option\n"
           "    for option in $options; do\n"
           "        [[ $given == *\" $option \"* ]] || unused+=\" $option\"\n"
           "    done\n"
           "    unused+=\" $repeated\"\n"
           "    COMPREPLY=($(compgen -W \"$unused " +
           flags +
           "\" -- \"$cur\"))\n"
           "}\n"
           "\n"
           "complete -F _quillmar quillmar\n";
}

std::string zsh_completion() {
    std::string described;
    std::string cases;
    for (const auto& row : cli::subcommands()) {
        described +=
            "        " +
            single_quoted(std::string(row.name) + ":" + zsh_description_text(summary(row))) + "\n";
        // A subcommand without arguments is still described above, but falls to the script's (*)
        // branch, which offers the help flags alone.
        if (row.arguments.empty()) continue;
        cases += "                (" + std::string(row.name) + ") _arguments : $flags";
        for (const auto& argument : row.arguments) {
            const std::string name(argument.name);
            // To _arguments, an action of one space means that a value is expected but no matches
            // can be offered, so a number only shows its description.
            const std::string action = argument.type == cli::ValueType::text ? "_files" : " ";
            const std::string help = zsh_description_text(value_help(argument));
            const std::string value(argument.shown_value_name());
            // The line continuation goes before each specification, not after it, so the last one
            // is followed directly by the closing ";;".
            cases += " \\\n                    ";
            switch (argument.form) {
                case cli::Form::option:
                    // A port option gives '--port[port, 0 to 65535, default 21210]:port: ', where
                    // the final space is the action.
                    cases += single_quoted("--" + name + "[" + help + "]:" + value + ":" + action);
                    break;
                case cli::Form::positional:
                    // Nothing numbers the position, so zsh takes these specifications in the order
                    // of the table's rows.
                    cases += single_quoted(":" + help + ":" + action);
                    break;
                case cli::Form::flag: cases += single_quoted("--" + name + "[" + help + "]"); break;
                case cli::Form::repeated_option:
                    // The leading star lets the option be offered again after it has been used;
                    // without it zsh would drop it from the matches.
                    cases += single_quoted("*--" + name + "[" + help + "]:" + value + ":" + action);
                    break;
            }
        }
        cases += " ;;\n";
    }
    // Completion runs in two stages: the outer _arguments sets state, then the inner call handles
    // the chosen subcommand. The double colon in '*::argument' narrows the words to those of the
    // subcommand, so the inner call counts positions from there. '(- *)' stops further matches
    // once help or version is given. The last line is needed because the first autoloaded call
    // runs the file's body, which would otherwise only define the function.
    return "#compdef quillmar\n"
           "# zsh completion for quillmar: made from its command-line grammar at build time.\n"
           "\n"
           "_quillmar() {\n"
           "    local curcontext=$curcontext state line\n"
           "    local -a flags subcommands\n"
           "    flags=('(- *)'{-h,--help}'[" +
           std::string(k_help_summary) + "]' '(- *)'{-V,--version}'[" +
           std::string(k_version_summary) +
           "]')\n"
           "    subcommands=(\n" +
           described +
           "    )\n"
           "    _arguments -C $flags '1:subcommand:->subcommand' '*::argument:->argument'\n"
           "    case $state in\n"
           "        (subcommand) _describe -t subcommands 'quillmar subcommand' subcommands ;;\n"
           "        (argument)\n"
           "            case $line[1] in\n" +
           cases +
           "                (*) _arguments : $flags ;;\n"
           "            esac\n"
           "            ;;\n"
           "    esac\n"
           "}\n"
           "\n"
           "_quillmar \"$@\"\n";
}

// The first "-f" turns file names off for the whole command, so an option with a text value has to
// turn them on again for itself.
std::string fish_completion() {
    const std::string command = "complete -c quillmar ";
    std::string script =
        "# fish completion for quillmar: made from its command-line grammar at build time.\n"
        "\n" +
        command + "-f\n" + command + "-s h -l help -d " + single_quoted(k_help_summary) + "\n" +
        command + "-s V -l version -d " + single_quoted(k_version_summary) + "\n";
    for (const auto& row : cli::subcommands()) {
        script += command + "-n __fish_use_subcommand -a " + std::string(row.name) + " -d " +
                  single_quoted(summary(row)) + "\n";
    }
    for (const auto& row : cli::subcommands()) {
        for (const auto& argument : row.arguments) {
            // Positional arguments get no line, and with file names off they complete to nothing.
            if (!argument.is_option()) continue;
            const bool text = argument.type == cli::ValueType::text;
            // Each option may be given once, but a repeated one.
            std::string seen = "__fish_seen_subcommand_from " + std::string(row.name);
            // For setup and port the condition reads "__fish_seen_subcommand_from setup; and not
            // __fish_contains_opt port". The helper takes the long name without its dashes.
            if (argument.form != cli::Form::repeated_option)
                seen += "; and not __fish_contains_opt " + std::string(argument.name);
            // "-r" demands a value and "-F" allows file names for it; "-x" demands one without
            // offering files. A flag gets neither, so the next word is not taken as its value.
            const std::string value = !argument.takes_value() ? "" : text ? " -r -F" : " -x";
            script += command + "-n " + single_quoted(seen) + " -l " + std::string(argument.name) +
                      value + " -d " + single_quoted(value_help(argument)) + "\n";
        }
    }
    return script;
}

}  // namespace quillmar::docs
