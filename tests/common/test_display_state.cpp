/*
 * Tests the rules that turn timer snapshots and message settings into what the display shows.
 * These cover counter colour and blink thresholds, Unicode upper-casing, and the full and reduced
 * display documents. snapshot builds a countdown timer and an elapsed timer, each serialised with
 * to_dict, and both document builders read their texts from it.
 */
#include "common/display_state.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Both timers are running. The elapsed timer has configured length 0.
Json snapshot(double countdown, double configured, double elapsed) {
    return Json{{"countdown", TimerState{"countdown", TimerMode::COUNTDOWN, configured, countdown, TimerStatus::RUNNING}.to_dict()},
                {"elapsed", TimerState{"elapsed", TimerMode::ELAPSED, 0.0, elapsed, TimerStatus::RUNNING}.to_dict()}};
}

TEST(CounterRules, ColourAndBlinkByThresholds) {
    struct Case {
        double remaining, configured;
        const char* color;
        bool blink;
    };
    // With thresholds 120 and 60, remaining time above 120 gives #FFFFFF, down to just above 60
    // gives #FF9500, and 60 or below gives #FF3B30. Blinking starts only at zero or below. A
    // configured length of 0 disables colour and blink even for negative time.
    const Case cases[] = {
        {500, 600, "#FFFFFF", false}, {120, 600, "#FF9500", false}, {60.5, 600, "#FF9500", false},
        {60, 600, "#FF3B30", false},  {0.001, 600, "#FF3B30", false}, {0, 600, "#FF3B30", true},
        {-2, 600, "#FF3B30", true},   {0, 0, "#FFFFFF", false},     {-30, 0, "#FFFFFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(counter_color(c.remaining, c.configured, 120, 60), c.color) << c.remaining << "/" << c.configured;
        EXPECT_EQ(counter_should_blink(c.remaining, c.configured), c.blink) << c.remaining << "/" << c.configured;
    }
}

// Mappings that change length must apply: ß becomes SS and the fi ligature becomes FI. Emoji and
// punctuation pass through unchanged.
TEST(UpperCase, UsesFullUnicodeMapping) {
    EXPECT_EQ(to_upper_unicode("straße été"), "STRASSE ÉTÉ");
    EXPECT_EQ(to_upper_unicode("ﬁn ǆ"), "FIN Ǆ");
    EXPECT_EQ(to_upper_unicode("déjà 🎙 {x}"), "DÉJÀ 🎙 {X}");
    EXPECT_EQ(to_upper_unicode(""), "");
}

// Remaining -2 of 600 shows as "-00:02", the text is upper-cased, and "red" resolves to #FF3B30
// with a #FFFFFF background. The countdown main takes scale 120, and the empty secondary line
// still reports the elapsed scale 90.
TEST(DisplayDocument, CarriesLinesLookAndCounterState) {
    DisplayStateInputs in;
    in.snapshot = snapshot(-2, 600, 602);
    in.main_source = DisplaySource::COUNTDOWN;
    in.secondary_source = DisplaySource::NONE;
    in.message = MessageState{"pause pub", "red", BlinkMode::SLOW, true};
    in.settings = MessageDisplaySettings{150, 40, 250, true, 1765879200123};
    in.countdown_font_scale = 120;
    in.elapsed_font_scale = 90;
    in.timer_color = counter_color(-2, 600, 120, 60);
    in.timer_blink = counter_should_blink(-2, 600);
    const Json doc = build_display_state(in);
    const Json expected = Json::parse(R"({
        "main": "-00:02", "secondary": "",
        "message": {"text": "PAUSE PUB", "color": "#FF3B30", "background_enabled": true,
                    "background_color": "#FFFFFF", "blink": "slow", "scroll_speed": 150,
                    "vertical_position": 40, "font_scale": 250, "scroll_enabled": true,
                    "scroll_started_at_ms": 1765879200123, "countdown_font_scale": 120,
                    "elapsed_font_scale": 90, "main_font_scale": 120, "secondary_font_scale": 90,
                    "timer_color": "#FF3B30", "timer_blink": true}})");
    EXPECT_EQ(doc.dump(), Json(expected).dump());  // same keys in the same order
}

// Remaining 299.2 shows as "05:00" and elapsed 0.7 as "00:00", and the scales swap with the
// sources. The unknown colour "purple" gives text #FFFFFF on background #FF3B30, and a default
// message has empty text.
TEST(DisplayDocument, SourcesPickTextsAndScales) {
    DisplayStateInputs in;
    in.snapshot = snapshot(299.2, 300, 0.7);
    in.main_source = DisplaySource::ELAPSED;
    in.secondary_source = DisplaySource::COUNTDOWN;
    in.countdown_font_scale = 150;
    in.elapsed_font_scale = 60;
    in.message.color = "purple";
    const Json doc = build_display_state(in);
    EXPECT_EQ(doc["main"], "00:00");
    EXPECT_EQ(doc["secondary"], "05:00");
    EXPECT_EQ(doc["message"]["main_font_scale"], 60);
    EXPECT_EQ(doc["message"]["secondary_font_scale"], 150);
    EXPECT_EQ(doc["message"]["color"], "#FFFFFF");
    EXPECT_EQ(doc["message"]["background_color"], "#FF3B30");
    EXPECT_EQ(doc["message"]["text"], "");
}

TEST(DisplayDocument, ReducedFormForTheFallbackConsole) {
    // The reduced form keeps only the texts and the message's text, colour and blink, dumped
    // without spaces. "cyan" maps to #32D7FF.
    const Json doc = build_reduced_display_state(snapshot(90, 300, 210), DisplaySource::COUNTDOWN,
                                                 DisplaySource::ELAPSED, MessageState{"à l'antenne", "cyan", BlinkMode::FAST, true});
    EXPECT_EQ(doc.dump(), R"({"main":"01:30","secondary":"03:30","message":{"text":"À L'ANTENNE","color":"#32D7FF","blink":"fast"}})");
}

}  // namespace
}  // namespace kestrova
