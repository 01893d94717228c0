// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/status.hpp"

namespace quillmar::commands {
namespace {

// The report of a healthy engine, from which the tests below depart by changing a few fields. Its
// verdict must stay `sound`: the first case of the next test checks that, and the other cases rely
// on it to tie a different verdict to their own change.
StatusReport sound() {
    return {.engine_running = true,
            .engine_pid = 42,
            .engine_error = {},
            .engine_listening = std::vector<std::string>{"127.0.0.1:21210"},
            .engine_listens_elsewhere = false,
            .config_path = "/h/.quillmar/settings/config.qlmr",
            .config_sound = true,
            .config_error = {},
            .host = "127.0.0.1",
            .port = 21210,
            .listener = ListenerState::this_user,
            .listener_detail = {},
            .last_start_time = {},
            .last_start_message = {}};
}

// The verdict weighs the engine first, then the file and the listener. A listener owned by the
// caller or the superuser is accepted, and so is one that was not checked. An owner that is
// unknown or another user makes the report faulty.
TEST(Status, OnlyTheCallersSoundlyConfiguredListeningEngineIsSound) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; one with a
        // capture would not convert.
        void (*change)(StatusReport&);
        StatusVerdict verdict;
    };
    const Case cases[] = {
        {"all well", [](StatusReport&) {}, StatusVerdict::sound},
        {"root's listener", [](StatusReport& r) { r.listener = ListenerState::superuser; },
         StatusVerdict::sound},
        {"another machine, as requests go there unchecked",
         [](StatusReport& r) { r.listener = ListenerState::not_checked; }, StatusVerdict::sound},
        {"no engine, whatever else",
         [](StatusReport& r) {
             // The file and the listener are made bad as well, to show that an engine known not to
             // run decides the verdict before they are looked at. An unknown engine state, in the
             // next case, is faulty instead, as absence was not established.
             r.engine_running = false;
             r.config_sound = false;
             r.listener = ListenerState::other_user;
         },
         StatusVerdict::not_running},
        {"the processes cannot be listed", [](StatusReport& r) { r.engine_running.reset(); },
         StatusVerdict::faulty},
        {"another user's listener", [](StatusReport& r) { r.listener = ListenerState::other_user; },
         StatusVerdict::faulty},
        {"a listener of no known owner",
         [](StatusReport& r) { r.listener = ListenerState::unknown_owner; }, StatusVerdict::faulty},
        {"nothing listens", [](StatusReport& r) { r.listener = ListenerState::not_listening; },
         StatusVerdict::faulty},
        {"a damaged file",
         [](StatusReport& r) {
             // The engine is still running here, so the verdict is `faulty` and not `not_running`.
             r.config_sound = false;
             r.listener = ListenerState::not_tried;
         },
         StatusVerdict::faulty},
        {"where the engine listens cannot be told",
         [](StatusReport& r) { r.engine_listening.reset(); }, StatusVerdict::sound},
        {"the engine listens only elsewhere, though another listener of this user answers",
         [](StatusReport& r) { r.engine_listens_elsewhere = true; }, StatusVerdict::faulty},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one case's change does not carry over into the next.
        StatusReport report = sound();
        c.change(report);
        EXPECT_EQ(verdict(report), c.verdict) << c.name;
    }
}

// An empty optional means "unknown", which must not read as "no". In the text the reason follows
// in brackets; in JSON the value is null and the reason has a key of its own.
TEST(Status, WhatCannotBeToldIsSaidWithItsReason) {
    StatusReport report = sound();
    report.engine_running.reset();
    report.engine_pid.reset();
    report.engine_listening.reset();
    report.engine_error = "failed to execute tasklist: not found";
    report.listener = ListenerState::other_user;
    // Where the detail goes depends on the listener's state. For another user it names the
    // account, so JSON has it under `listener_account` and leaves `listener_error` null.
    report.listener_detail = "uid 65534";
    EXPECT_EQ(status_text(report),
              "Engine: cannot be told (failed to execute tasklist: not found)\n"
              "Address: 127.0.0.1, port 21210\n"
              "Listener: another user's (uid 65534)\n"
              "Configuration: /h/.quillmar/settings/config.qlmr, sound\n");
    // Parsed into a const object, whose `operator[]` requires the key to exist. Unknown values
    // therefore have to be written as null and not left out.
    const auto json = nlohmann::json::parse(status_json(report));
    EXPECT_TRUE(json["engine_running"].is_null());
    EXPECT_TRUE(json["engine_listening"].is_null());
    EXPECT_EQ(json["engine_error"], "failed to execute tasklist: not found");
    // True because something does answer at the address, even though it belongs to another user.
    EXPECT_EQ(json["listening"], true);
    EXPECT_EQ(json["listener_owner"], "other_user");
    EXPECT_EQ(json["listener_account"], "uid 65534");
    EXPECT_TRUE(json["listener_error"].is_null());

    // The rest of the report is kept, with the configuration still marked sound: the error text is
    // written whatever that flag says.
    report.config_error = "bad \xff bytes";
    EXPECT_NE(status_json(report).find("bad \xEF\xBF\xBD bytes"), std::string::npos)
        << "text that is not UTF-8 is replaced, not refused";
}

TEST(Status, SaysWhereTheEngineListensAndWhenThatIsNotWhereConfigured) {
    StatusReport report = sound();
    report.engine_listening = {"127.0.0.1:21210", "[::1]:21210"};
    // Shared by both expected texts, where it is the last line; the note about the engine's
    // address goes in before it.
    const std::string configuration = "Configuration: /h/.quillmar/settings/config.qlmr, sound\n";
    EXPECT_EQ(status_text(report),
              "Engine: running, process 42, listening on 127.0.0.1:21210, [::1]:21210\n"
              "Address: 127.0.0.1, port 21210\n"
              "Listener: this user's\n" +
                  configuration);
    auto json = nlohmann::json::parse(status_json(report));
    EXPECT_EQ(json["engine_listening"], nlohmann::json::array({"127.0.0.1:21210", "[::1]:21210"}));

    // Moved by `setup --port` while it ran.
    report.port = 21211;
    // The engine keeps its old port, 21210, so nothing answers at the configured 21211. The new
    // port, the refused connection and the flag below describe that one situation and have to be
    // set together.
    report.listener = ListenerState::not_listening;
    report.listener_detail = "Connection refused";
    report.engine_listens_elsewhere = true;
    EXPECT_EQ(status_text(report),
              "Engine: running, process 42, listening on 127.0.0.1:21210, [::1]:21210\n"
              "Address: 127.0.0.1, port 21211\n"
              "Listener: none (Connection refused)\n"
              "The engine listens on 127.0.0.1:21210, [::1]:21210 instead of the configured "
              "address; `quillmar restart` (or `restart` in the console) applies the "
              "configuration\n" +
                  configuration);
    // Faulty although the engine runs and its file is sound, since requests to the configured
    // address would not reach it.
    EXPECT_EQ(verdict(report), StatusVerdict::faulty);

    // Listening nowhere adds nothing to the text; the list is empty.
    report = sound();
    // `emplace()` stores an empty list, meaning that the engine is known to listen nowhere.
    // `reset()` would mean that this cannot be told, and JSON would then show null instead of an
    // empty array.
    report.engine_listening.emplace();
    // The address follows directly after the process number, so no empty "listening on" part was
    // written.
    EXPECT_TRUE(status_text(report).starts_with("Engine: running, process 42\nAddress: "));
    json = nlohmann::json::parse(status_json(report));
    EXPECT_EQ(json["engine_listening"], nlohmann::json::array());
}

}  // namespace
}  // namespace quillmar::commands
