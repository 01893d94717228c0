// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "endless_server.hpp"
#include "environment_lookup.hpp"
#include "loopback_client.hpp"
#include "net/exchange.hpp"
#include "net/request.hpp"
#include "runtime/runtime.hpp"
#include "scripted_server.hpp"
#include "term/output.hpp"
#include "text/unicode.hpp"

namespace quillmar::net {
namespace {

using testing::ScriptedServer;

// Replaces only the list under k_raw_key; whatever else new_request() sets up stays, such as the
// empty credentials list seen in the lines the server receives.
Request request_of(std::vector<std::string> raw) {
    Request request = new_request();
    request.list(k_raw_key) = std::move(raw);
    return request;
}

// One exchange with whatever listens on `port`; what it printed on each stream.
struct Exchanged {
    // Two levels of failure: an error here means the exchange itself broke down, while the value
    // false means that an answer was shown with status false. An unparsable or missing answer
    // belongs to the second kind.
    std::expected<bool, ExchangeError> result;  // the shown answer's status
    std::string error_shown;                    // its error, when the status is false
    std::string out;
    std::string err;
};

Exchanged exchange(std::string_view host, std::uint16_t port, const Request& request,
                   const ExchangeLimits& limits = {}, AnswerForm form = AnswerForm::human) {
    // A runtime of its own for each call, so no exchange leaves state behind for the next. The
    // empty argument before `limits` is the check for giving up, which these exchanges do without.
    auto runtime = Runtime::build();
    std::ostringstream out, err;
    term::Output output(out, err, false);
    auto shown = send_request_to(host, port, request, output, runtime->io(), {}, limits, form);
    // The streams are returned on failure as well, so a test can require that a failed exchange
    // printed nothing.
    if (!shown) return {std::unexpected(shown.error()), "", out.str(), err.str()};
    return {shown->status, shown->error, out.str(), err.str()};
}

// The fixed text around the payload takes 28 bytes, 26 before it and 2 after, so the result is
// length + 28 bytes long. Tests that aim at an exact size depend on this: 72 gives 100 bytes.
std::string status_with_payload_text(std::size_t length) {
    return R"({"status":true,"payload":")" + std::string(length, 'x') + "\"}";
}

TEST(Exchange, WritesTheRequestAsOneLine) {
    ScriptedServer server({R"({"status":true})"
                           "\n"});
    // The last two rows hold what is easily lost on the way: an empty argument, which must arrive
    // as "", and one with a quote, a backslash and the byte 0x1b.
    const std::vector<std::string> raws[] = {
        {"enable-reports"},
        {"create-superowner", "username", "alice", "password", ""},
        {"create-superowner", "username", "alice", "password", "q\"b\\e\x1b"},
    };
    for (const auto& raw : raws) {
        const Exchanged done = exchange("127.0.0.1", server.port(), request_of(raw));
        EXPECT_EQ(done.result, true);
    }
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{
                  R"({"raw": ["enable-reports"], "credentials": []})",
                  R"({"raw": ["create-superowner", "username", "alice", "password", ""], )"
                  R"("credentials": []})",
                  R"({"raw": ["create-superowner", "username", "alice", "password", )"
                  R"("q\"b\\e\u{1b}"], "credentials": []})",
              }));
}

TEST(Exchange, ReadsOneAnswerLine) {
    struct Case {
        std::string answer;
        std::string printed;
        bool status;
    };
    // The human form prints an object's keys sorted, so b before a in the answer comes out as a
    // before b. Reading stops at the first line feed: the invalid byte after it does no harm, but
    // an answer spread over several lines leaves just "{" to parse. A connection closed without a
    // line feed also ends the line. The last row has 19,971 payload bytes, 28 around them and the
    // line feed, 20,000 in all.
    const Case cases[] = {
        {R"({"status":true,"payload":{"b":1,"a":2}})"
         "\n",
         "Status: true\n{\n  \"a\": 2,\n  \"b\": 1\n}\n", true},
        {R"({"status":true})"
         "\nignored \xFF after the line",
         "Status: true\n", true},
        {R"({"status":false,"error":"closed without line feed"})",
         "Status: false\nclosed without line feed\n", false},
        {"{\n  \"status\": true\n}\n", "Status: false\nFailed to parse JSON\n", false},
        {R"({"status":true} and more)"
         "\n",
         "Status: false\nFailed to parse JSON\n", false},
        {"", "Status: false\nNo response received\n", false},
        {status_with_payload_text(20'000 - 29) + "\n",
         "Status: true\n\"" + std::string(20'000 - 29, 'x') + "\"\n", true},
    };
    // A line of 20,000 bytes, the line feed included, is read whole.
    for (const Case& c : cases) {
        ScriptedServer server({c.answer});
        const Exchanged done = exchange("127.0.0.1", server.port(), new_request());
        // Equal only if the exchange succeeded and its status matches; an ExchangeError compares
        // unequal to either status.
        EXPECT_EQ(done.result, c.status) << c.answer.substr(0, 40);
        EXPECT_EQ(done.err, c.printed) << c.answer.substr(0, 40);
        // The caller is told the error it showed, to act on it.
        constexpr std::string_view k_heading = "Status: false\n";
        // Cuts the expected error out of the expected print: the 14 bytes of the heading go from
        // the front and one line feed from the end. "No response received" is thus 35 - 14 - 1 =
        // 20 bytes long.
        const std::string_view shown_error =
            c.status ? ""
                     : std::string_view(c.printed).substr(k_heading.size(),
                                                          c.printed.size() - k_heading.size() - 1);
        EXPECT_EQ(done.error_shown, shown_error) << c.answer.substr(0, 40);
        EXPECT_EQ(done.out, "");
    }
}

// A script reads the answer from standard output, one line, as the engine
// wrote it less the blanks between tokens; nothing made up goes there.
TEST(Exchange, TheJsonFormPutsTheAnswerAloneOnStandardOutput) {
    struct Case {
        std::string answer;
        std::string out;
        std::string err;
        bool status;
    };
    // Only blanks outside strings go: "a  b" keeps both of its blanks, and an escaped quote must
    // not be taken for the end of the string. Escapes, key order and a leading byte order mark
    // stay as received. An array works too, its first element being the status. An answer with
    // status false still goes to standard output; only when there is no usable answer does a
    // message go to standard error, with standard output left empty.
    const Case cases[] = {
        {R"({"status":true,"payload":{"b":1,"a":"x\ny \u00fc ü"}})"
         "\n",
         R"({"status":true,"payload":{"b":1,"a":"x\ny \u00fc ü"}})"
         "\n",
         "", true},
        {" { \"status\" : false ,\t\"error\" : \"a  b \\\" c\\\\\" , \"x\" : [ 1 , { } ] }\r\n",
         R"({"status":false,"error":"a  b \" c\\","x":[1,{}]})"
         "\n",
         "", false},
        {"[true, [1, 2], null]", "[true,[1,2],null]\n", "", true},
        {"\xEF\xBB\xBF{\"status\":true,          \"payload\":\"" + std::string(300, 'y') + "\"}",
         "\xEF\xBB\xBF{\"status\":true,\"payload\":\"" + std::string(300, 'y') + "\"}\n", "", true},
        {"", "", "No response received\n", false},
        {"{\"status\": tru}\n", "", "Failed to parse JSON\n", false},
        {"{\"payload\": 1}\n", "", "Failed to parse JSON\n", false},
    };
    for (const Case& c : cases) {
        ScriptedServer server({c.answer});
        const Exchanged done =
            exchange("127.0.0.1", server.port(), new_request(), {}, AnswerForm::json);
        EXPECT_EQ(done.result, c.status) << c.answer;
        EXPECT_EQ(done.out, c.out) << c.answer;
        EXPECT_EQ(done.err, c.err) << c.answer;
    }

    // Being refused is an error of the exchange and not an answer, so even standard error stays
    // empty here, unlike for an empty reply.
    const Exchanged refused =
        exchange("127.0.0.1", testing::unused_port(), new_request(), {}, AnswerForm::json);
    EXPECT_FALSE(refused.result.has_value());
    EXPECT_EQ(refused.out + refused.err, "") << "the caller prints why";
}

TEST(Exchange, AProbeFindsTheListenerAndSendsNothing) {
    auto runtime = Runtime::build();
    ScriptedServer server({R"({"status":true})"
                           "\n"});
    const ListenerProbe found = probe_listener("0.0.0.0", server.port(), runtime->io());
    EXPECT_TRUE(found.listening) << found.detail;
    EXPECT_EQ(found.owner, ListenerOwner::this_user);
    EXPECT_EQ(found.detail, "");

    const ListenerProbe none = probe_listener("127.0.0.1", testing::unused_port(), runtime->io());
    EXPECT_FALSE(none.listening);
    EXPECT_EQ(none.detail, std::error_code(ECONNREFUSED, std::generic_category()).message());

    // The server answers every connection; it received no request line.
    const Exchanged after = exchange("127.0.0.1", server.port(), new_request());
    EXPECT_EQ(after.result, true);
    EXPECT_EQ(server.requests().size(), 1u) << "the probe's connection carried no request";
}

TEST(Exchange, ReadsAnswersOfAnyLength) {
    // A pattern whose period (7) divides no buffer size, so a piece of the
    // answer lost, repeated or put out of order shows as a difference.
    std::string payload(8 * 1024 * 1024, ' ');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = "abcdefg"[i % 7];
    ScriptedServer server({R"({"status":true,"payload":")" + payload + "\"}\n"});
    const Exchanged done = exchange("127.0.0.1", server.port(), new_request());
    EXPECT_EQ(done.result, true);
    const std::string expected = "Status: true\n\"" + payload + "\"\n";
    // The sizes are compared separately because mismatch stops at the end of the shorter text: an
    // answer cut off early would agree up to its own end and pass the check below.
    EXPECT_EQ(done.err.size(), expected.size());
    // Reports the offset of the first difference; comparing the strings directly would put 8 MiB
    // of text into the failure message.
    const auto differs = std::ranges::mismatch(done.err, expected).in1;
    EXPECT_TRUE(differs == done.err.end())
        << "first difference at byte " << (differs - done.err.begin());
}

TEST(Exchange, ErrorsPrintNothing) {
    // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it, so the line is invalid
    // although its JSON structure is complete.
    ScriptedServer invalid({"{\"status\":true,\"payload\":\"\xC3\"}\n"});
    const Exchanged not_utf8 = exchange("127.0.0.1", invalid.port(), new_request());
    // ASSERT, because error() may be called only on a result that holds no value; going on would
    // be undefined behaviour.
    ASSERT_FALSE(not_utf8.result.has_value());
    EXPECT_EQ(not_utf8.result.error().text, text::k_invalid_utf8_text);
    EXPECT_EQ(not_utf8.result.error().kind, ExchangeErrorKind::other);
    EXPECT_EQ(not_utf8.err, "");

    const Exchanged refused = exchange("127.0.0.1", testing::unused_port(), new_request());
    // Taken from the system's own message, so the test does not depend on its wording.
    const std::string refused_text = std::make_error_code(std::errc::connection_refused).message();
    ASSERT_FALSE(refused.result.has_value());
    EXPECT_EQ(refused.result.error().text, refused_text);
    EXPECT_EQ(refused.result.error().kind, ExchangeErrorKind::refused);
    EXPECT_EQ(refused.err, "");
}

TEST(Exchange, NamesAreLookedUp) {
    ScriptedServer server({R"({"status":true})"
                           "\n"});
    EXPECT_EQ(exchange("localhost", server.port(), new_request()).result, true);
    // A name may stand for several addresses; the request must still be sent exactly once.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Exchange, AWaitGivenUpClosesTheConnectionAndPrintsNothing) {
    testing::SilentListener engine;
    auto runtime = Runtime::build();
    std::ostringstream out, err;
    term::Output output(out, err, false);
    int asked = 0;
    // The check says yes at its third call, so the wait has to go through two refusals to give up
    // before it ends.
    const auto result = send_request_to("127.0.0.1", engine.port(), request_of({"list-owners"}),
                                        output, runtime->io(), [&] { return ++asked == 3; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, k_cancelled_text);
    EXPECT_EQ(result.error().kind, ExchangeErrorKind::cancelled);
    EXPECT_EQ(asked, 3) << "asked until it said so, and not again";
    EXPECT_EQ(out.str() + err.str(), "");
    // Called only after the exchange has returned. The text is the complete request with its line
    // feed, so giving up neither cuts the request short nor adds to it.
    EXPECT_EQ(engine.accept_and_read_to_end(), R"({"raw": ["list-owners"], "credentials": []})"
                                               "\n")
        << "the request went out whole and the connection was closed";

    // A check that never gives up leaves an exchange that is answered alone.
    ScriptedServer answering({R"({"status":true})"
                              "\n"});
    const auto answered = send_request_to("127.0.0.1", answering.port(), new_request(), output,
                                          runtime->io(), [] { return false; });
    ASSERT_TRUE(answered.has_value());
    EXPECT_TRUE(answered->status);
}

TEST(Exchange, AnAnswerLongerThanTheBoundIsNotReadFurther) {
    constexpr std::uint64_t k_bound = 100;
    const std::string at_bound = status_with_payload_text(k_bound - 28);
    ASSERT_EQ(at_bound.size(), k_bound);
    const ExchangeLimits limits{.max_answer = k_bound, .timeout = std::nullopt};
    // The bound counts the answer without its line feed: 100 bytes fit with or without one, 101 do
    // not. The extra "x" also makes the text invalid JSON, yet the error must be too_long, so the
    // length decides before any parsing.
    for (const auto& [answer, fits] :
         {std::pair{at_bound + "\n", true}, std::pair{at_bound, true},  // closed without line feed
          std::pair{"x" + at_bound + "\n", false}, std::pair{"x" + at_bound, false}}) {
        ScriptedServer server({answer});
        const Exchanged done = exchange("127.0.0.1", server.port(), new_request(), limits);
        EXPECT_EQ(done.result.has_value(), fits) << answer.size();
        if (!fits) {
            EXPECT_EQ(done.result.error().text, answer_too_long_text(k_bound));
            EXPECT_EQ(done.result.error().kind, ExchangeErrorKind::too_long);
            EXPECT_EQ(done.err, "");
        }
    }

    // A stream without end is given up after the bound: what it could still
    // write went into the sockets' buffers, nowhere near its own limit.
    constexpr std::uint64_t k_mebibyte = 1024 * 1024;
    // The server could send 1024 MiB and the client accepts 4. The 64 MiB allowed below leave
    // ample room for data already in the sockets' buffers, but are far from what reading on to the
    // end would take.
    testing::EndlessServer endless(1024 * k_mebibyte);
    const Exchanged cut = exchange("127.0.0.1", endless.port(), new_request(),
                                   {.max_answer = 4 * k_mebibyte, .timeout = std::nullopt});
    ASSERT_FALSE(cut.result.has_value());
    EXPECT_EQ(cut.result.error().text, answer_too_long_text(4 * k_mebibyte));
    EXPECT_EQ(cut.err, "");
    EXPECT_LT(endless.wait_for_connection_end(), 64 * k_mebibyte);
}

TEST(Exchange, TheTimeLimitEndsAnExchangeThatIsNotAnswered) {
    testing::SilentListener engine;
    // Only the timeout is named, so max_answer keeps its default. Nothing ever answers this
    // connection, so the limit of one second is what ends the wait.
    const Exchanged done = exchange("127.0.0.1", engine.port(), request_of({"enable-reports"}),
                                    {.timeout = std::chrono::seconds(1)});
    ASSERT_FALSE(done.result.has_value());
    EXPECT_EQ(done.result.error().text, timed_out_text(std::chrono::seconds(1)));
    EXPECT_EQ(done.result.error().kind, ExchangeErrorKind::timed_out);
    EXPECT_EQ(done.out + done.err, "");
    EXPECT_EQ(engine.accept_and_read_to_end(), R"({"raw": ["enable-reports"], "credentials": []})"
                                               "\n")
        << "the request went out whole and the connection was closed";

    // A limit that is not reached changes nothing.
    ScriptedServer answering({R"({"status":true})"
                              "\n"});
    // The answer comes long before 30 seconds are over, and the exchange must return with it and
    // not wait for the limit.
    EXPECT_EQ(exchange("127.0.0.1", answering.port(), new_request(),
                       {.timeout = std::chrono::seconds(30)})
                  .result,
              true);
}

TEST(ExchangeLimits, ComeFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::uint64_t max_answer;
        std::optional<std::chrono::seconds> timeout;
    };
    // A leading plus sign is accepted. Zero is a valid bound for the answer but not a valid
    // timeout, which falls back to its default of no limit. Units, negative numbers and fractions
    // are refused as a whole: "1 MiB" gives the default and not 1.
    const Case cases[] = {
        {{}, k_default_max_answer, std::nullopt},
        {{{"QUILLMAR_MAX_ANSWER", "1048576"}, {"QUILLMAR_TIMEOUT", "5"}},
         1048576,
         std::chrono::seconds(5)},
        {{{"QUILLMAR_MAX_ANSWER", "+0"}, {"QUILLMAR_TIMEOUT", "+30"}}, 0, std::chrono::seconds(30)},
        // Not a count of bytes or seconds: the default, as for the other variables.
        {{{"QUILLMAR_MAX_ANSWER", "1 MiB"}, {"QUILLMAR_TIMEOUT", "0"}},
         k_default_max_answer,
         std::nullopt},
        {{{"QUILLMAR_MAX_ANSWER", "-1"}, {"QUILLMAR_TIMEOUT", "1.5"}},
         k_default_max_answer,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The lookup sees only the row's variables, so settings in the environment of whoever runs
        // the tests cannot change the result.
        const ExchangeLimits limits = exchange_limits(external_utils::lookup(c.environment));
        EXPECT_EQ(limits.max_answer, c.max_answer);
        EXPECT_EQ(limits.timeout, c.timeout);
    }
}

TEST(Exchange, OnlyTheExactListenOnAllAddressMeansThisMachine) {
    // The only text that is replaced. A trailing blank is enough to prevent it, and other
    // spellings such as "0" and "::" are passed on as they are.
    EXPECT_EQ(connect_host("0.0.0.0"), "127.0.0.1");
    EXPECT_EQ(connect_host("0.0.0.0 "), "0.0.0.0 ");
    EXPECT_EQ(connect_host("0"), "0");
    EXPECT_EQ(connect_host("::"), "::");
    EXPECT_EQ(connect_host("db.example"), "db.example");
}

}  // namespace
}  // namespace quillmar::net
