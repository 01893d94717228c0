#include "cli/parse_command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <vector>

#include "cli/grammar.hpp"
#include "cli/texts.hpp"
#include "platform/terminal.hpp"
#include "text/integer.hpp"
#include "text/unicode.hpp"

namespace quillmar::cli {

namespace {

std::uint64_t max_of(ValueType type) {
    return type == ValueType::u16 ? 0xFFFF : UINT64_MAX;
}

// Rejects what the grammar rejects; CLI11's own number reading would accept
// signs, blanks and other bases, so values are taken as texts and checked here.
std::string check_value(ValueType type, const std::string& value) {
    if (!text::is_valid_utf8(value)) return "invalid value: not valid UTF-8";
    if (type == ValueType::text) return {};
    const auto number = text::parse_unsigned(value, max_of(type));
    if (number) return {};
    return "invalid value '" + value + "': " + std::string(text::describe(number.error()));
}

// The argument values of one subcommand, in table order, already checked;
// nothing for a value to be asked on the terminal.
class Values {
public:
    explicit Values(std::vector<std::optional<std::string>> texts) : m_texts(std::move(texts)) {}
    std::string text(std::size_t i) const { return m_texts[i].value_or(std::string()); }
    std::optional<std::string> asked_or_text(std::size_t i) const { return m_texts[i]; }
    std::uint64_t u64(std::size_t i) const {
        return *text::parse_unsigned(text(i), UINT64_MAX);
    }
    std::uint16_t u16(std::size_t i) const {
        return static_cast<std::uint16_t>(*text::parse_unsigned(text(i), 0xFFFF));
    }

private:
    std::vector<std::optional<std::string>> m_texts;
};

using Builder = Command (*)(const Values&);

// One builder per subcommand, in declaration order.
constexpr std::array<Builder, std::variant_size_v<Command>> k_builders{
    [](const Values&) -> Command { return Hunt{}; },
    [](const Values&) -> Command { return Home{}; },
    [](const Values&) -> Command { return Help{}; },
    [](const Values&) -> Command { return Version{}; },
    [](const Values&) -> Command { return Console{}; },
    [](const Values&) -> Command { return GenerateNewSecret{}; },
    [](const Values& v) -> Command { return Setup{v.text(0), v.u16(1)}; },
    [](const Values& v) -> Command { return CreateSuperowner{v.text(0), v.asked_or_text(1)}; },
    [](const Values& v) -> Command { return TlsPaths{v.text(0), v.text(1)}; },
    [](const Values& v) -> Command { return ExpirationCheck{v.u64(0)}; },
    [](const Values& v) -> Command { return DefaultPermits{v.u64(0)}; },
    [](const Values& v) -> Command { return SnapshotRate{v.u64(0)}; },
    [](const Values&) -> Command { return DisableReports{}; },
    [](const Values&) -> Command { return EnableReports{}; },
};

std::string version_line() {
    return std::string(APPLICATION_NAME) + " " + std::string(APPLICATION_VERSION);
}

// The fallback's variable, when the argument has one and it is set.
std::optional<std::string> fallback_variable(const ArgumentSpec& spec, const ValueSources& sources) {
    if (spec.fallback.environment_variable.empty() || !sources.environment) return std::nullopt;
    return sources.environment(std::string(spec.fallback.environment_variable));
}

bool asked_on_terminal(const ArgumentSpec& spec, const ValueSources& sources) {
    return spec.fallback.asked_on_terminal && sources.input_is_terminal;
}

CLI::Option* declare(CLI::App& sub, const ArgumentSpec& spec, std::string& target,
                     const ValueSources& sources) {
    const std::string name(spec.name);
    CLI::Option* option = spec.form == Form::option
                              ? sub.add_option("--" + name, target, std::string(spec.help))
                              : sub.add_option(name, target, std::string(spec.help));
    option->type_name("<" + name + ">");
    option->check(CLI::Validator(
        [type = spec.type](std::string& value) { return check_value(type, value); }, "", name));
    // Without a fallback that applies, a missing value is the parser's own error.
    if (spec.required && !asked_on_terminal(spec, sources) && !fallback_variable(spec, sources)) {
        option->required();
    }
    if (spec.default_text) option->default_str(std::string(*spec.default_text));
    return option;
}

// A value the command line left out: the default, nothing to ask on the
// terminal, or the fallback variable's value once checked. The error is the
// check's reason, named after the variable.
std::expected<std::optional<std::string>, CLI::ValidationError> left_out_value(
    const ArgumentSpec& spec, const ValueSources& sources) {
    if (spec.default_text) return std::string(*spec.default_text);
    if (asked_on_terminal(spec, sources)) return std::nullopt;
    auto variable = fallback_variable(spec, sources);
    if (!variable) return std::nullopt;
    if (const std::string reason = check_value(spec.type, *variable); !reason.empty()) {
        return std::unexpected(
            CLI::ValidationError(std::string(spec.fallback.environment_variable), reason));
    }
    return variable;
}

// Whether subcommand `i` is declared to the parser. When the first argument
// names a subcommand, only that one is: any other name later on is an
// unexpected argument either way, and declaring all fourteen is most of the
// work of a short run. The help listing and the errors without a subcommand
// need them all.
bool declared_for(std::span<const std::string> arguments, std::span<const SubcommandSpec> specs,
                  std::size_t i) {
    if (arguments.size() < 2) return true;
    const auto named = std::find_if(specs.begin(), specs.end(), [&](const SubcommandSpec& spec) {
        return spec.name == arguments[1];
    });
    return named == specs.end() || named == specs.begin() + static_cast<std::ptrdiff_t>(i);
}

// Writes the parser's text for `error` and gives the exit status for it.
int report(const CLI::App& app, const CLI::Error& error, std::ostream& out, std::ostream& err) {
    return app.exit(error, out, err) == 0 ? 0 : k_usage_status;
}

}  // namespace

ValueSources current_value_sources() {
    return {platform::stdin_is_terminal(), external_utils::process_environment()};
}

std::expected<Command, int> parse_command_line(std::span<const std::string> arguments,
                                               std::ostream& out, std::ostream& err,
                                               const ValueSources& sources) {
    static_assert(std::variant_size_v<Command> == 14);
    CLI::App app{std::string(APPLICATION_ABOUT), std::string(APPLICATION_NAME)};
    app.set_version_flag("-V,--version", version_line());
    app.require_subcommand(-1);  // at most one; none is answered with the help text

    const auto specs = subcommands();
    std::vector<CLI::App*> apps(specs.size(), nullptr);
    std::vector<std::vector<std::string>> values(specs.size());
    std::vector<std::vector<CLI::Option*>> options(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (!declared_for(arguments, specs, i)) continue;
        const SubcommandSpec& spec = specs[i];
        CLI::App* sub = app.add_subcommand(std::string(spec.name), std::string(spec.description));
        sub->set_version_flag("-V,--version", version_line());
        values[i].resize(spec.arguments.size());
        for (std::size_t a = 0; a < spec.arguments.size(); ++a) {
            options[i].push_back(declare(*sub, spec.arguments[a], values[i][a], sources));
        }
        apps[i] = sub;
    }

    // CLI11 takes the arguments reversed and without the program name.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    if (!reversed.empty()) reversed.pop_back();
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return std::unexpected(report(app, e, out, err));
    }

    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (apps[i] == nullptr || !apps[i]->parsed()) continue;
        const auto& spec_args = specs[i].arguments;
        std::vector<std::optional<std::string>> given(spec_args.size());
        for (std::size_t a = 0; a < spec_args.size(); ++a) {
            if (options[i][a]->count() > 0) {
                given[a] = std::move(values[i][a]);
                continue;
            }
            auto left_out = left_out_value(spec_args[a], sources);
            if (!left_out) return std::unexpected(report(app, left_out.error(), out, err));
            given[a] = std::move(*left_out);
        }
        return k_builders[i](Values(std::move(given)));
    }
    err << app.help();
    return std::unexpected(k_usage_status);
}

}  // namespace quillmar::cli
