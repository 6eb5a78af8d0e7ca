// The fallback console's counters, countdown entry, commands and preset keys,
// driven through its operations and its real Tk widgets.
#include <thread>

#include "tk/tk_fixture.h"

namespace kestrova::testing {
namespace {

// The entry shows this text after a refused value, in place of what was typed.
constexpr const char* HINT = "Format : MM:SS";
const std::string KEYPAD = ".console.content.controls.bottom.keypad";
const std::string COMMANDS = ".console.content.controls.bottom.commands";

// One row of the entry table: the typed text, the countdown card expected after apply, and the
// entry text left afterwards.
struct EntryCase {
    std::string typed;
    std::string countdown;  // expected countdown card; the previous value when the entry is refused
    std::string entry_after;
};

// gtest prints only the typed text when it names a failing case.
void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << '"' << c.typed << '"';
}

class CountdownEntry : public TkConsoleTest, public ::testing::WithParamInterface<EntryCase> {};

// Applying sets the countdown card but never starts the countdown; a refused value leaves the card
// at the preset's 10:00.
TEST_P(CountdownEntry, AppliesOrRefusesTheTypedValue) {
    open({make_preset(1, "Journal", 600)});
    const auto& c = GetParam();
    window->set_variable(window->time_var, c.typed);
    invoke(KEYPAD + ".apply");
    EXPECT_EQ(text(window->countdown_value), c.countdown);
    EXPECT_EQ(window->variable(window->time_var), c.entry_after);
    EXPECT_EQ(engine.countdown.state().status, TimerStatus::IDLE);
}

// Accepted forms are bare seconds (90 shows 01:30), overflowing seconds (1:75 is 60 + 75 = 135 s,
// shown as 02:15), H:M:S (1:02:03 is 3723 s), and spaces or a plus sign around parts; -5 is
// accepted and shows 00:00. Four parts, letters, empty or blank text, an empty part, decimals and
// hex are all refused. Accepted text stays in the entry as typed.
INSTANTIATE_TEST_SUITE_P(Table, CountdownEntry,
                         ::testing::Values(EntryCase{"90", "01:30", "90"}, EntryCase{"1:02:03", "1:02:03", "1:02:03"},
                                           EntryCase{"1:2:3:4", "10:00", HINT}, EntryCase{"abc", "10:00", HINT},
                                           EntryCase{"", "10:00", HINT}, EntryCase{"   ", "10:00", HINT},
                                           EntryCase{"-5", "00:00", "-5"}, EntryCase{"1:75", "02:15", "1:75"},
                                           EntryCase{" +2 : 05 ", "02:05", " +2 : 05 "},
                                           EntryCase{"1::5", "10:00", HINT}, EntryCase{"1.5", "10:00", HINT},
                                           EntryCase{"0x10", "10:00", HINT}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(TkConsoleTest, KeypadKeysAppendToTheEntry) {
    open({});
    invoke(KEYPAD + ".clear");
    EXPECT_EQ(window->variable(window->time_var), "");
    for (const char* key : {"key0", "key11", "key9", "key10"}) invoke(KEYPAD + "." + key);  // 7 : 00 0
    // Key names are positions, not digits; the resulting 7:000 parses as 7 minutes and 0 seconds,
    // so the card shows 07:00.
    EXPECT_EQ(window->variable(window->time_var), "7:000");
    invoke(KEYPAD + ".apply");
    EXPECT_EQ(text(window->countdown_value), "07:00");

    window->set_variable(window->time_var, "x");
    // x is refused, so the entry holds the hint before the key press.
    invoke(KEYPAD + ".apply");
    invoke(KEYPAD + ".key6");  // "1" appends to the hint, as typed
    EXPECT_EQ(window->variable(window->time_var), std::string(HINT) + "1");
}

TEST_F(TkConsoleTest, ApplyingWhileRunningStopsOnlyTheCountdown) {
    // Applying 90 after 10 s of running stops only the countdown, at 01:30, while elapsed reaches
    // 10 + 5 = 15 s, shown as 00:15.
    open({make_preset(1, "Journal", 600)});
    invoke(COMMANDS + ".start");
    now += 10;
    window->set_variable(window->time_var, "90");
    window->apply_time();
    now += 5;
    window->_refresh();
    EXPECT_EQ(text(window->countdown_value), "01:30");
    EXPECT_EQ(engine.countdown.state().status, TimerStatus::IDLE);
    EXPECT_EQ(text(window->elapsed_value), "00:15");
    EXPECT_EQ(engine.elapsed.state().status, TimerStatus::RUNNING);
}

TEST_F(TkConsoleTest, CommandsDriveBothCountersAndLogStartAndPause) {
    open({make_preset(1, "Journal", 600)});
    invoke(COMMANDS + ".start");
    now += 65.5;
    window->_refresh();
    // 65.5 s into 600 leaves 534.5 s, shown as 08:55, while 65.5 s elapsed shows 01:05: the
    // countdown counts the second it is in, elapsed only whole ones.
    EXPECT_EQ(text(window->countdown_value), "08:55");
    EXPECT_EQ(text(window->elapsed_value), "01:05");

    invoke(COMMANDS + ".minus");  // the countdown goes on running
    EXPECT_EQ(text(window->countdown_value), "07:55");
    EXPECT_EQ(engine.countdown.state().status, TimerStatus::RUNNING);
    // The minus press took 60 s off, and two plus presses add 120 s, so 07:55 becomes 09:55.
    invoke(COMMANDS + ".plus");
    invoke(COMMANDS + ".plus");
    EXPECT_EQ(text(window->countdown_value), "09:55");

    // Pause freezes elapsed at 01:05 for 30 s; start then resumes from that value, so 5 s later it
    // reads 01:10.
    invoke(COMMANDS + ".pause");
    now += 30;
    window->_refresh();
    EXPECT_EQ(text(window->elapsed_value), "01:05");
    invoke(COMMANDS + ".start");  // resumes after a pause
    now += 5;
    window->_refresh();
    EXPECT_EQ(text(window->elapsed_value), "01:10");

    invoke(COMMANDS + ".reset");
    // Reset puts the countdown back at the preset's 10:00 and elapsed at zero.
    EXPECT_EQ(text(window->countdown_value), "10:00");
    EXPECT_EQ(text(window->elapsed_value), "00:00");

    const std::string log = log_text();
    EXPECT_NE(log.find("| INFO | Timers démarrés\n"), std::string::npos);
    EXPECT_NE(log.find("| INFO | Timers en pause\n"), std::string::npos);
    // Start and pause are each logged at INFO level, and no stop message appears anywhere in this
    // sequence.
    EXPECT_EQ(log.find("Timers arrêtés"), std::string::npos);
    // The button label uses U+2212, the minus sign, not a hyphen.
    EXPECT_EQ(text(COMMANDS + ".minus"), "\u2212 1 MIN");
}

TEST_F(TkConsoleTest, SelectingAPresetWhileRunningSetsBothCountersIdle) {
    // Preset 3 lasts 3723 s, shows elapsed as main and nothing as secondary, and has a name full
    // of Tcl syntax.
    Preset news = make_preset(3, "Flash {info} [3]", 3723, DisplaySource::ELAPSED, DisplaySource::NONE);
    news.message.text = "Antenne dans 1 min";
    news.message.color = "green";
    news.message.blink = BlinkMode::SLOW;
    open({make_preset(1, "Journal", 600), news});
    EXPECT_EQ(text(window->preset_name), "Journal");

    invoke(COMMANDS + ".start");
    now += 42;
    invoke(window->preset_buttons.at(3));
    EXPECT_EQ(engine.countdown.state().status, TimerStatus::IDLE);
    EXPECT_EQ(engine.elapsed.state().status, TimerStatus::IDLE);
    // Both counters stay idle, so 10 more seconds leave the countdown at 1:02:03 and elapsed at
    // 00:00.
    now += 10;
    window->_refresh();
    EXPECT_EQ(text(window->countdown_value), "1:02:03");
    EXPECT_EQ(text(window->elapsed_value), "00:00");
    EXPECT_EQ(text(window->preview_main), "00:00");
    EXPECT_EQ(text(window->preview_secondary), "");
    EXPECT_EQ(text(window->preset_name), "Flash {info} [3]");
    EXPECT_EQ(window->variable(window->time_var), "1:02:03");
    EXPECT_EQ(window->variable(window->message_var), "Antenne dans 1 min");
    EXPECT_EQ(window->variable(window->color_var), "green");
    EXPECT_EQ(window->variable(window->blink_var), "slow");
    for (const auto& [number, key] : window->preset_buttons) {
        // The selected preset's button gets the highlight background, and every other slot keeps
        // the plain one.
        EXPECT_EQ(window->widget_option(key, "-bg"), number == 3 ? "#1269D3" : "#292C33") << number;
    }
    const Json document = published();
    EXPECT_EQ(document["main"], "00:00");
    EXPECT_EQ(document["secondary"], "");
    EXPECT_EQ(document["message"]["text"], "ANTENNE DANS 1 MIN");
    // green maps to #34C759 in the document, and the message text is uppercased as it is for a
    // send.
    EXPECT_EQ(document["message"]["color"], "#34C759");
    EXPECT_EQ(document["message"]["blink"], "slow");
}

TEST_F(TkConsoleTest, AnEmptyPresetSlotChangesNothing) {
    // Slot 5 holds no preset, so pressing it leaves the running countdown, the name and slot 1's
    // highlight as they were.
    open({make_preset(1, "Journal", 600)});
    invoke(COMMANDS + ".start");
    now += 3;
    invoke(window->preset_buttons.at(5));
    EXPECT_EQ(engine.countdown.state().status, TimerStatus::RUNNING);
    EXPECT_EQ(text(window->preset_name), "Journal");
    EXPECT_EQ(window->widget_option(window->preset_buttons.at(1), "-bg"), "#1269D3");
    EXPECT_EQ(window->widget_option(window->preset_buttons.at(5), "-bg"), "#292C33");
}

TEST_F(TkConsoleTest, WithoutPresetsTheDefaultPresetIsLoaded) {
    // With no saved presets, a built-in 300 s preset is loaded into slot 1, and pressing slot 1
    // again must not write a presets file.
    open({});
    EXPECT_EQ(text(window->preset_name), "Préréglage 1");
    EXPECT_EQ(text(window->countdown_value), "05:00");
    EXPECT_EQ(window->variable(window->time_var), "05:00");
    EXPECT_EQ(window->widget_option(window->preset_buttons.at(1), "-bg"), "#1269D3");
    invoke(window->preset_buttons.at(1));  // the default preset is not a saved one
    EXPECT_EQ(text(window->preset_name), "Préréglage 1");
    EXPECT_FALSE(std::filesystem::exists(folder / "presets" / "presets.json"));
}

TEST_F(TkConsoleTest, TheTickRefreshesAndPublishesEvery50Milliseconds) {
    open({make_preset(1, "Journal", 600)});
    engine.start_all();
    now += 7;
    const long long before = published()["revision"];
    // For one real second only events are processed, so every publish comes from the tick; at most
    // one per 50 ms gives about 20, and the countdown reads 09:53 after the 7 s clock advance.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until) {
        window->process_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const long long after = published()["revision"];
    // One refresh per 50 ms at most (a single tick chain), and not starved.
    EXPECT_GE(after - before, 8);
    EXPECT_LE(after - before, 20);
    EXPECT_EQ(text(window->countdown_value), "09:53");  // updated by the tick alone
}

TEST_F(TkConsoleTest, ClosingTheWindowEndsRun) {
    open({});
    window->process_events();
    EXPECT_EQ(tcl({"wm", "title", "."}), "Kestrova — Pupitre maître");
    // Destroying the root window after 100 ms must make run() return.
    tcl({"after", "100", "destroy ."});
    window->run();
    EXPECT_FALSE(window->is_open());
    const long long revision = published()["revision"];
    window->process_events();
    window->_refresh();  // harmless once closed
    // Once the window is closed, processing events and refreshing publish nothing, so the revision
    // stays the same.
    EXPECT_EQ(published()["revision"], revision);
}

}  // namespace
}  // namespace kestrova::testing
