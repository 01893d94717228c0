// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/parse_command_line.hpp"
#include "cli/texts.hpp"

namespace quillmar::cli {

// How a command reads in a failed expectation: setup(host="h", port=1).
void PrintTo(const Command& command, std::ostream* out) {
    *out << command.name << '(';
    // Empty before the first argument and a comma afterwards, so the list has no comma at either
    // end.
    const char* separator = "";
    for (const auto& [name, value] : command.arguments) {
        *out << separator << name << '=';
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The branches are chosen at compile time for each type the value can hold. Text
                // and lists must be taken out before the last branch, because unary plus does not
                // apply to them, and bool because +true would print as 1. In the last branch the
                // plus promotes small integers, so that even a character-sized one would print as
                // a number.
                if constexpr (std::is_same_v<T, std::monostate>) {
                    *out << "(none)";
                } else if constexpr (std::is_same_v<T, std::string>) {
                    *out << '"' << v << '"';
                } else if constexpr (std::is_same_v<T, bool>) {
                    *out << (v ? "true" : "false");
                } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                    *out << '[';
                    for (const std::string& text : v)
                        *out << '"' << text << "\" ";
                    *out << ']';
                } else {
                    *out << +v;
                }
            },
            value);
        separator = ", ";
    }
    *out << ')';
}

namespace {

// Gives a literal the 64-bit type in which seconds, permits and rate are held. Variants are equal
// only if they hold the same alternative, so a 7 held as 16 bits, the width of a port, would not
// match a 7 held as 64.
constexpr std::uint64_t count(std::uint64_t value) { return value; }

Command setup(std::string host, std::uint16_t port) {
    return {"setup", {{"host", std::move(host)}, {"port", port}}};
}

// Keeps a text left out apart from an empty one: `--password ""` gives an empty string, no
// `--password` gives std::monostate, which PrintTo shows as (none).
ArgumentValue given_or_none(const std::optional<std::string>& text) {
    if (text) return *text;
    return std::monostate{};
}

// --host and --port, or nothing for each left out.
struct Chosen {
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
};

// Tests whether a port is present, not its value, so `status --port 0` keeps its 0 and does not
// turn into a port left out.
ArgumentValue port_or_none(const std::optional<std::uint16_t>& port) {
    if (port) return *port;
    return std::monostate{};
}

// All five arguments are listed even when the line names only some of them: an option left out is
// expected as std::monostate and the flag as false, not as a missing entry.
Command create_superowner(std::string username, const std::optional<std::string>& password,
                          bool json = false, const Chosen& chosen = {}) {
    return {"create-superowner",
            {{"username", std::move(username)},
             {"password", given_or_none(password)},
             {"json", json},
             {"host", given_or_none(chosen.host)},
             {"port", port_or_none(chosen.port)}}};
}

// The commands stay in the order given, repeated options gathered into one list. An empty command
// keeps its place: `--command list-owners --command "" --command="a b"` gives three entries.
Command console(std::vector<std::string> commands, const std::optional<std::string>& file,
                bool keep_going, bool json, const Chosen& chosen = {}) {
    return {"console",
            {{"command", std::move(commands)},
             {"file", given_or_none(file)},
             {"keep-going", keep_going},
             {"json", json},
             {"host", given_or_none(chosen.host)},
             {"port", port_or_none(chosen.port)}}};
}

// A subcommand whose only argument is the --json flag.
Command json_only(std::string_view name, bool json) { return {name, {{"json", json}}}; }

// A subcommand that sends a request (or looks at a listener): --json, --host, --port.
Command requesting(std::string_view name, bool json, const Chosen& chosen = {}) {
    return {name,
            {{"json", json},
             {"host", given_or_none(chosen.host)},
             {"port", port_or_none(chosen.port)}}};
}

// What one run of the parser leaves behind: the command or the way parsing ended, and the text
// written to each stream, so that a test can also demand silence.
struct Parsed {
    std::expected<Command, ParseEnd> result;
    std::string out;
    std::string err;
};

Parsed parse(std::vector<std::string> words) {
    // The parser expects the program's name as the first word, as in argv; the tables leave it
    // out, and parse({}) becomes a line with the name alone.
    words.insert(words.begin(), "quillmar");
    std::ostringstream out, err;
    // No value sources are passed, so in the tables a missing password is an error:
    // `create-superowner --username u` is rejected. The test for asking and for the environment
    // calls the parser directly with its own sources.
    auto result = parse_command_line(words, out, err);
    return {std::move(result), out.str(), err.str()};
}

// Compares whole commands, so a wrong default or an option put under another name fails as surely
// as a wrong value. Numbers may carry a plus or leading zeros: `+8080` gives 8080 and `007` gives
// 7. Texts are kept to the letter, as with the blanks in ` h `.
TEST(CommandLine, AcceptedLinesBuildTheirCommand) {
    struct Case {
        std::vector<std::string> words;
        Command expected;
    };
    const Case cases[] = {
        {{"hunt"}, {"hunt", {}}},
        {{"home"}, {"home", {}}},
        {{"restart"}, {"restart", {}}},
        {{"help"}, {"help", {}}},
        {{"version"}, {"version", {}}},
        {{"console"}, console({}, std::nullopt, false, false)},
        {{"console", "--command", "list-owners", "--json", "--command", "", "--command=a b"},
         console({"list-owners", "", "a b"}, std::nullopt, false, true)},
        {{"console", "--keep-going", "--file", "-"}, console({}, "-", true, false)},
        {{"console", "--json", "--file", "-"}, console({}, "-", false, true)},
        {{"console", "--file", "", "--command", "exit"}, console({"exit"}, "", false, false)},
        {{"console", "--host", "db.example"},
         console({}, std::nullopt, false, false, {"db.example", std::nullopt})},
        {{"generate-new-secret"}, json_only("generate-new-secret", false)},
        {{"generate-new-secret", "--json"}, json_only("generate-new-secret", true)},
        {{"setup"}, setup("0.0.0.0", 21210)},
        {{"setup", "--port", "+8080"}, setup("0.0.0.0", 8080)},
        {{"setup", "--host", "", "--port=0"}, setup("", 0)},
        {{"setup", "--port", "65535", "--host", " h "}, setup(" h ", 65535)},
        {{"create-superowner", "--username", "", "--password", ""}, create_superowner("", "")},
        {{"create-superowner", "--password", "p w", "--username", "u"},
         create_superowner("u", "p w")},
        {{"create-superowner", "--json", "--username", "u", "--password", "p"},
         create_superowner("u", "p", true)},
        {{"create-superowner", "--username", "u", "--password", "p", "--port", "1"},
         create_superowner("u", "p", false, {std::nullopt, 1})},
        {{"tls-paths", "--cert", "c", "--key", "k"}, {"tls-paths", {{"cert", "c"}, {"key", "k"}}}},
        {{"expiration-check", "18446744073709551615"},
         {"expiration-check", {{"seconds", count(UINT64_MAX)}}}},
        {{"expiration-check", "+0"}, {"expiration-check", {{"seconds", count(0)}}}},
        {{"default-permits", "007"}, {"default-permits", {{"permits", count(7)}}}},
        {{"snapshot-rate", "5"}, {"snapshot-rate", {{"rate", count(5)}}}},
        {{"disable-reports"}, requesting("disable-reports", false)},
        {{"enable-reports", "--json"}, requesting("enable-reports", true)},
        {{"enable-reports", "--port", "+21211", "--host", "::1"},
         requesting("enable-reports", false, {"::1", 21211})},
        {{"status"}, requesting("status", false)},
        {{"status", "--json", "--port", "0"}, requesting("status", true, {std::nullopt, 0})},
        {{"settings"}, {"settings", {{"json", false}, {"init", false}}}},
        {{"settings", "--init", "--json"}, {"settings", {{"json", true}, {"init", true}}}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.result, c.expected) << c.words[0] << ": " << p.err;
        // An accepted line must be silent, since anything written here would mix with the output
        // of the command itself.
        EXPECT_EQ(p.out + p.err, "");
    }
}

TEST(CommandLine, RejectedLinesEndWithTheParsersMessage) {
    struct Case {
        std::vector<std::string> words;
        // Searched for within the error text, so a row can hold just the telling words. The rows
        // for `--json requires` end in a line feed to show that the sentence stops there.
        std::string message;  // part of the parser's error
    };
    const Case cases[] = {
        {{"setup", "--port", "65536"}, "number too large to fit in target type"},
        {{"setup", "--port", "-1"}, "invalid digit found in string"},
        {{"setup", "--port", ""}, "cannot parse integer from empty string"},
        {{"setup", "--port", " 80"}, "invalid digit found in string"},
        {{"setup", "--port", "0x50"}, "invalid digit found in string"},
        {{"setup", "--port", "1e3"}, "invalid digit found in string"},
        {{"expiration-check", "18446744073709551616"}, "number too large to fit in target type"},
        {{"default-permits", "+"}, "invalid digit found in string"},
        {{"snapshot-rate", "1.5"}, "invalid digit found in string"},
        {{"expiration-check"}, "seconds is required"},
        {{"expiration-check", "1", "2"}, "not expected: 2"},
        {{"tls-paths", "--cert", "c"}, "--key is required"},
        {{"create-superowner", "--username", "u"}, "--password is required"},
        {{"setup", "--host", "a", "--host", "b"}, "--host"},
        {{"help", "setup"}, "not expected: setup"},
        {{"version", "extra"}, "not expected: extra"},
        {{"bogus"}, "not expected: bogus"},
        {{"setup", "--colour"}, "--colour"},
        {{"hunt", "-x"}, "-x"},
        {{"setup", "--host", "\xFF"}, "not valid UTF-8"},
        {{"console", "--command", "\xFF"}, "not valid UTF-8"},
        {{"console", "--command"}, "--command"},
        {{"console", "--command", "a", "b"}, "not expected: b"},
        {{"console", "--file", "a", "--file", "b"}, "--file"},
        {{"console", "--json", "--json"}, "--json"},
        {{"console", "--json"}, "--json requires --command or --file\n"},
        {{"console", "--keep-going", "--json", "--port", "1"},
         "--json requires --command or --file\n"},
        {{"console", "--keep-going=yes"}, "keep-going was given a disallowed flag override"},
        {{"enable-reports", "--json", "extra"}, "not expected: extra"},
        {{"setup", "--json"}, "--json"},
        {{"settings", "--init", "--init"}, "--init"},
        {{"settings", "init"}, "not expected: init"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.words);
        // All these lines end in the same way, whatever is wrong with them, so only the text
        // checked next tells one fault from another.
        EXPECT_EQ(p.result, std::unexpected(ParseEnd::malformed)) << c.words[0];
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_EQ(p.out, "");
    }
}

// The parser's error comes first; what the line most likely meant, or the
// range a number must be in, follows it in every mode.
TEST(CommandLine, RejectedLinesSayWhatWasMeant) {
    // Stands between the parser's own message and the suggestion; where a number was too large,
    // the range is part of the message and comes before it.
    const std::string more = "Run with --help for more information.\n";
    struct Case {
        std::vector<std::string> words;
        // The whole error text, compared exactly: a suggestion that should not be there fails the
        // row as well.
        std::string err;
    };
    // The suggestion comes from the words typed, not from the message: for `--usernmae=u` the
    // parser only complains that --username is missing, yet the slip is still found. The range is
    // given for a number too large, as with 99999, but not for `-1`, which fails on its first
    // character. A second `hunt` is a known word, so there is nothing to suggest.
    const Case cases[] = {
        {{"hnut"},
         "The following argument was not expected: hnut\n" + more +
             "Did you mean `quillmar hunt`?\n"},
        {{"snapshot-rat", "5"},
         "The following arguments were not expected: 5 snapshot-rat\n" + more +
             "Did you mean `quillmar snapshot-rate`?\n"},
        {{"setup", "--prot", "21302"},
         "The following arguments were not expected: 21302 --prot\n" + more +
             "Did you mean `--port`?\n"},
        {{"create-superowner", "--usernmae=u"},
         "--username is required\n" + more + "Did you mean `--username`?\n"},
        {{"setup", "--hepl"},
         "The following argument was not expected: --hepl\n" + more + "Did you mean `--help`?\n"},
        {{"setup", "--port", "99999"},
         "--port: invalid value '99999': number too large to fit in target type; the value is a "
         "number from 0 to 65535\n" +
             more},
        {{"default-permits", "18446744073709551616"},
         "permits: invalid value '18446744073709551616': number too large to fit in target "
         "type; the value is a number from 0 to 18446744073709551615\n" +
             more},
        // Nothing is near enough, or the word is no option: the parser's text alone.
        {{"bogus"}, "The following argument was not expected: bogus\n" + more},
        {{"setup", "--json"}, "The following argument was not expected: --json\n" + more},
        {{"setup", "--port", "-1"},
         "--port: invalid value '-1': invalid digit found in string\n" + more},
        {{"hunt", "hunt"}, "The following argument was not expected: hunt\n" + more},
        {{"tls-paths", "--cert", "c"}, "--key is required\n" + more},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.result, std::unexpected(ParseEnd::malformed)) << c.words[0];
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(p.out, "");
    }
}

// With the program's name alone the help goes to the error stream and the line counts as
// malformed, whereas `--help` writes to the output stream and ends with printed_help.
TEST(CommandLine, NoSubcommandShowsTheHelpAndFails) {
    const Parsed p = parse({});
    EXPECT_EQ(p.result, std::unexpected(ParseEnd::malformed));
    EXPECT_NE(p.err.find("Engine commands"), std::string::npos);
    // Every subcommand with its description, in declaration order.
    std::size_t at = 0;
    for (const char* line : {"hunt",
                             "Start the engine",
                             "home",
                             "Stop the engine",
                             "help",
                             "version",
                             "Show version",
                             "console",
                             "Call console",
                             "generate-new-secret",
                             "setup",
                             "create-superowner",
                             "tls-paths",
                             "expiration-check",
                             "default-permits",
                             "snapshot-rate",
                             "disable-reports",
                             "enable-reports",
                             "status",
                             "settings"}) {
        // Each search starts where the last one hit, so a text that appears only earlier in the
        // help is not found, and the order is checked along with the presence.
        at = p.err.find(line, at);
        // Has to stop the test: searching on from npos would find nothing, and all the later lines
        // would fail as well.
        ASSERT_NE(at, std::string::npos) << line;
    }
}

// Follows a password from its three possible sources. One given on the command line is used as it
// is; otherwise a terminal leaves it empty in the command, to be asked for, and without a terminal
// the environment supplies it. If that has none either, the line is malformed.
TEST(CommandLine, APasswordLeftOutIsAskedOnATerminalElseTakenFromTheEnvironment) {
    const std::vector<std::string> words{"quillmar", "create-superowner", "--username", "u"};
    const auto environment = [](const std::optional<std::string>& password) {
        return [password](platform::Variable variable) {
            return variable == platform::Variable::quillmar_password ? password : std::nullopt;
        };
    };
    struct Case {
        ValueSources sources;
        std::optional<std::string> password;  // what the command holds; nothing: to be asked
    };
    // On a terminal the variable is not used even when it is set, and an empty lookup will do.
    // Without a terminal, a variable set to nothing is still a password, the empty one, and not an
    // error.
    const Case cases[] = {
        {{true, environment("from-env")}, std::nullopt},
        {{true, {}}, std::nullopt},
        {{false, environment("from-env")}, "from-env"},
        {{false, environment("")}, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        const auto result = parse_command_line(words, out, err, c.sources);
        // Parsing succeeds with the password still missing; the expected command then holds
        // std::monostate for it.
        EXPECT_EQ(result, create_superowner("u", c.password)) << err.str();
        EXPECT_EQ(out.str() + err.str(), "");
    }

    std::ostringstream out, err;
    auto given = words;
    given.insert(given.end(), {"--password", "typed"});
    // Both other sources are on offer here, a terminal and a set variable, and neither may replace
    // the word typed.
    EXPECT_EQ(parse_command_line(given, out, err, {true, environment("from-env")}),
              create_superowner("u", "typed"))
        << "a password on the command line wins";

    const auto neither = parse_command_line(words, out, err, {false, environment(std::nullopt)});
    EXPECT_EQ(neither, std::unexpected(ParseEnd::malformed));
    // The stream is shared with the call before, so the exact comparison also shows that the
    // accepted line wrote no error. The hint about the variable comes last, after the parser's own
    // two lines.
    EXPECT_EQ(err.str(),
              "--password is required\nRun with --help for more information.\n"
              "--password may also be given in QUILLMAR_PASSWORD\n");

    // A fresh stream, because `err` already holds the hint whose absence is checked below.
    std::ostringstream not_text;
    // The byte FF occurs nowhere in valid UTF-8, so the variable is set but cannot be taken as
    // text.
    const auto invalid = parse_command_line(words, out, not_text, {false, environment("\xff")});
    EXPECT_EQ(invalid, std::unexpected(ParseEnd::malformed));
    EXPECT_NE(not_text.str().find("QUILLMAR_PASSWORD: invalid value: not valid UTF-8"),
              std::string::npos)
        << not_text.str();
    EXPECT_EQ(not_text.str().find("may also be given"), std::string::npos)
        << "the variable is set, to something else than a text";

    // The help calls required only what nothing else can supply.
    const std::string help = parse({"create-superowner", "--help"}).out;
    EXPECT_NE(help.find("QUILLMAR_PASSWORD"), std::string::npos) << help;
    EXPECT_NE(help.find("--username <username> REQUIRED"), std::string::npos) << help;
    // Unlike --username, the password is not marked as required, although a line without it is
    // refused when no other source has one.
    EXPECT_EQ(help.find("--password <password> REQUIRED"), std::string::npos) << help;
}

TEST(CommandLine, RequestSubcommandsNameTheirLimitsInTheirHelp) {
    for (const std::string name : {"create-superowner", "enable-reports", "disable-reports"}) {
        const std::string help = parse({name, "--help"}).out;
        for (const char* variable : {"QUILLMAR_TIMEOUT", "QUILLMAR_MAX_ANSWER"}) {
            EXPECT_NE(help.find(variable), std::string::npos) << name << ": " << help;
        }
    }
    // The counterpart to the loop: setup does not mention the time limit, so the text is not
    // simply added to the help of all subcommands.
    EXPECT_EQ(parse({"setup", "--help"}).out.find("QUILLMAR_TIMEOUT"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionFlagsWorkEverywhere) {
    // The flag takes effect before required options are asked for: `create-superowner --version`
    // lacks its --username and still prints the version.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"-V"}, {"--version"}, {"setup", "-V"}, {"create-superowner", "--version"}}) {
        const Parsed p = parse(words);
        // A printed version ends parsing in the same way as a printed help; there is no separate
        // value for it.
        EXPECT_EQ(p.result, std::unexpected(ParseEnd::printed_help));
        EXPECT_EQ(p.out, "quillmar " + std::string(k_application_version) + "\n");
    }
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"-h"}, {"--help"}, {"tls-paths", "-h"}, {"expiration-check", "--help"}}) {
        // Here too the rest of the line may be incomplete: `tls-paths -h` has no --cert and
        // `expiration-check --help` no seconds, yet the error stream stays empty.
        const Parsed p = parse(words);
        EXPECT_EQ(p.result, std::unexpected(ParseEnd::printed_help));
        EXPECT_NE(p.out.find("Usage"), std::string::npos);
        EXPECT_EQ(p.err, "");
    }
    EXPECT_NE(parse({"setup", "--help"}).out.find("--port <port>"), std::string::npos);
}

}  // namespace
}  // namespace quillmar::cli
