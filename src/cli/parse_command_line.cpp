// SPDX-License-Identifier: Apache-2.0
#include "cli/parse_command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <vector>

#include "cli/documented_facts.hpp"
#include "cli/subcommands.hpp"
#include "cli/texts.hpp"
#include "platform/terminal.hpp"
#include "text/integer.hpp"
#include "text/nearest.hpp"
#include "text/unicode.hpp"

namespace quillmar::cli {

namespace {

std::uint64_t max_of(ValueType type) { return type == ValueType::u16 ? 0xFFFF : UINT64_MAX; }

// Rejects what the grammar rejects; CLI11's own number reading would accept
// signs, blanks and other bases, so values are taken as texts and checked here.
std::string check_value(ValueType type, const std::string& value) {
    if (!text::is_valid_utf8(value)) return "invalid value: not valid UTF-8";
    if (type == ValueType::text) return {};
    const auto number = text::parse_unsigned(value, max_of(type));
    if (number) return {};
    std::string reason =
        "invalid value '" + value + "': " + std::string(text::describe(number.error()));
    if (number.error() == text::IntegerError::too_large) {
        reason += std::string(k_allowed_range_text) + std::to_string(max_of(type));
    }
    return reason;
}

// The typed value of an argument whose text has passed check_value; nothing
// stays nothing (a value to be asked on the terminal).
ArgumentValue typed_value(ValueType type, const std::optional<std::string>& text) {
    if (!text) return std::monostate{};
    switch (type) {
        case ValueType::u16:
            return static_cast<std::uint16_t>(*text::parse_unsigned(*text, max_of(type)));
        case ValueType::u64: return *text::parse_unsigned(*text, max_of(type));
        case ValueType::text: break;
    }
    return *text;
}

std::string version_line() {
    return std::string(k_application_name) + " " + std::string(k_application_version);
}

// The fallback's variable, when the argument has one and it is set.
std::optional<std::string> fallback_variable(const ArgumentDeclaration& declaration,
                                             const ValueSources& sources) {
    if (!declaration.fallback.variable || !sources.environment) return std::nullopt;
    return sources.environment(*declaration.fallback.variable);
}

bool asked_on_terminal(const ArgumentDeclaration& declaration, const ValueSources& sources) {
    return declaration.fallback.asked_on_terminal && sources.input_is_terminal;
}

CLI::Option* declare(CLI::App& sub, const ArgumentDeclaration& declaration, std::string& target) {
    const std::string name(declaration.name);
    const std::string help(declaration.help);
    CLI::Option* option = nullptr;
    switch (declaration.form) {
        case Form::flag:
            return sub.add_flag("--" + name, help)
                ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                ->disable_flag_override();
        case Form::option: option = sub.add_option("--" + name, target, help); break;
        case Form::positional: option = sub.add_option(name, target, help); break;
        case Form::repeated_option:
            // One value per occurrence, every occurrence kept.
            option = sub.add_option("--" + name, help)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            break;
    }
    option->type_name("<" + std::string(declaration.shown_value_name()) + ">");
    option->check(CLI::Validator(
        [type = declaration.type](std::string& value) { return check_value(type, value); }, "",
        name));
    // An argument with a fallback is not the parser's to require (its help
    // would call it required): a value left out is checked after parsing.
    if (declaration.must_be_given()) option->required();
    if (declaration.default_text) option->default_str(std::string(*declaration.default_text));
    return option;
}

// A value the command line left out: the default, nothing to ask on the
// terminal, or the fallback variable's value once checked. The error is the
// check's reason, named after the variable, or, for a required argument that
// no fallback supplies, the parser's own "is required".
[[nodiscard]] std::expected<std::optional<std::string>, CLI::ParseError> left_out_value(
    const ArgumentDeclaration& declaration, const CLI::Option& option,
    const ValueSources& sources) {
    if (declaration.default_text) return std::string(*declaration.default_text);
    if (asked_on_terminal(declaration, sources)) return std::nullopt;
    auto variable = fallback_variable(declaration, sources);
    if (!variable) {
        if (declaration.required) return std::unexpected(CLI::RequiredError(option.get_name()));
        return std::nullopt;
    }
    if (const std::string reason = check_value(declaration.type, *variable); !reason.empty()) {
        return std::unexpected(CLI::ValidationError(
            std::string(platform::variable_name(*declaration.fallback.variable)), reason));
    }
    return variable;
}

// "--a", "--a or --b", "--a, --b or --c".
std::string options_text(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += "--" + std::string(names[i]);
    }
    return text;
}

// The first flag of `row` given without any of the options it needs, as the
// parser's error; nothing when there is none.
std::optional<CLI::RequiresError> flag_without_its_options(
    const Subcommand& row, const std::vector<CLI::Option*>& options) {
    const auto given = [&](std::string_view name) {
        for (std::size_t a = 0; a < row.arguments.size(); ++a) {
            if (row.arguments[a].name == name) return options[a]->count() > 0;
        }
        return false;
    };
    for (std::size_t a = 0; a < row.arguments.size(); ++a) {
        const auto needed = row.arguments[a].needs_one_of;
        if (needed.empty() || options[a]->count() == 0) continue;
        if (std::ranges::none_of(needed, given)) {
            return CLI::RequiresError(options[a]->get_name(), options_text(needed));
        }
    }
    return std::nullopt;
}

// What --help says after the options: the row's footer, then its variables.
std::string footer_text(const Subcommand& row) {
    std::string text(row.footer);
    for (const platform::Variable variable : row.footer_variables) {
        if (!text.empty()) text += '\n';
        text += footer_line(variable);
    }
    return text;
}

// Whether subcommand `i` is declared to the parser. When the first argument
// names a subcommand, only that one is: any other name later on is an
// unexpected argument either way, and declaring them all is most of the
// work of a short run. The help listing and the errors without a subcommand
// need them all.
bool declared_for(std::span<const std::string> arguments, const Subcommand& row) {
    if (arguments.size() < 2) return true;
    const Subcommand* named = find_subcommand(arguments[1]);
    return named == nullptr || named == &row;
}

// Writes the parser's text for `error` and says which end it is.
ParseEnd report(const CLI::App& app, const CLI::Error& error, std::ostream& out,
                std::ostream& err) {
    return app.exit(error, out, err) == 0 ? ParseEnd::printed_help : ParseEnd::malformed;
}

// The name a mistyped word most likely meant, when one is near.
std::optional<std::string> nearest(std::string_view typed,
                                   const std::vector<std::string_view>& known) {
    const auto found = text::nearest_word(typed, known);
    if (!found) return std::nullopt;
    return std::string(*found);
}

// After the parser's error, the subcommand or option the line most likely
// meant: the first word that is neither, when one is near it.
std::optional<std::string> nearest_name(std::span<const std::string> arguments) {
    if (arguments.size() < 2) return std::nullopt;
    const Subcommand* row = find_subcommand(arguments[1]);
    if (row == nullptr) {
        std::vector<std::string_view> names;
        for (const Subcommand& known : subcommands())
            names.push_back(known.name);
        const auto found = nearest(arguments[1], names);
        if (found) return "`quillmar " + *found + "`";
        return std::nullopt;
    }
    std::vector<std::string> options{"--help", "--version"};
    for (const ArgumentDeclaration& declaration : row->arguments) {
        if (declaration.is_option()) options.push_back("--" + std::string(declaration.name));
    }
    const std::vector<std::string_view> known(options.begin(), options.end());
    for (const std::string& word : arguments.subspan(2)) {
        if (!word.starts_with("--")) continue;
        const std::string_view name = std::string_view(word).substr(0, word.find('='));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        if (const auto found = nearest(name, known)) return "`" + *found + "`";
    }
    return std::nullopt;
}

// The line that follows the parser's own error text, in every mode.
void print_suggestion(std::span<const std::string> arguments, std::ostream& err) {
    if (const auto name = nearest_name(arguments)) {
        err << k_did_you_mean_text << *name << "?\n";
    }
}

}  // namespace

int exit_status(ParseEnd end) { return end == ParseEnd::printed_help ? 0 : k_usage_status; }

ValueSources current_value_sources() {
    return {platform::stdin_is_terminal(), external_utils::process_environment()};
}

std::expected<Command, ParseEnd> parse_command_line(std::span<const std::string> arguments,
                                                    std::ostream& out, std::ostream& err,
                                                    const ValueSources& sources) {
    CLI::App app{std::string(k_application_about), std::string(k_application_name)};
    app.set_version_flag("-V,--version", version_line());
    app.require_subcommand(-1);  // at most one; none is answered with the help text

    const auto rows = subcommands();
    std::vector<CLI::App*> apps(rows.size(), nullptr);
    std::vector<std::vector<std::string>> values(rows.size());
    std::vector<std::vector<CLI::Option*>> options(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Subcommand& row = rows[i];
        if (!declared_for(arguments, row)) continue;
        CLI::App* sub = app.add_subcommand(std::string(row.name), std::string(row.description));
        sub->set_version_flag("-V,--version", version_line());
        if (const std::string footer = footer_text(row); !footer.empty()) sub->footer(footer);
        values[i].resize(row.arguments.size());
        for (std::size_t a = 0; a < row.arguments.size(); ++a) {
            options[i].push_back(declare(*sub, row.arguments[a], values[i][a]));
        }
        apps[i] = sub;
    }

    // CLI11 takes the arguments reversed and without the program name.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    if (!reversed.empty()) reversed.pop_back();
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        const ParseEnd end = report(app, e, out, err);
        if (end == ParseEnd::malformed) print_suggestion(arguments, err);
        return std::unexpected(end);
    }

    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (apps[i] == nullptr || !apps[i]->parsed()) continue;
        if (const auto alone = flag_without_its_options(rows[i], options[i])) {
            return std::unexpected(report(app, *alone, out, err));
        }
        Command command{rows[i].name, {}};
        for (std::size_t a = 0; a < rows[i].arguments.size(); ++a) {
            const ArgumentDeclaration& declaration = rows[i].arguments[a];
            const CLI::Option& option = *options[i][a];
            if (declaration.form == Form::flag) {
                command.arguments.emplace_back(declaration.name, option.count() > 0);
                continue;
            }
            if (declaration.form == Form::repeated_option) {
                command.arguments.emplace_back(declaration.name, option.results());
                continue;
            }
            std::optional<std::string> given;
            if (option.count() > 0) {
                given = std::move(values[i][a]);
            } else {
                auto left_out = left_out_value(declaration, option, sources);
                if (!left_out) {
                    const ParseEnd end = report(app, left_out.error(), out, err);
                    // Left out with its variable unset (not set to a bad value).
                    if (left_out.error().get_name() == "RequiredError" &&
                        declaration.fallback.variable) {
                        err << option.get_name() << k_also_from_variable
                            << platform::variable_name(*declaration.fallback.variable) << '\n';
                    }
                    return std::unexpected(end);
                }
                given = std::move(*left_out);
            }
            command.arguments.emplace_back(declaration.name, typed_value(declaration.type, given));
        }
        return command;
    }
    err << app.help();
    return std::unexpected(ParseEnd::malformed);
}

}  // namespace quillmar::cli
