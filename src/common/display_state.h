#pragma once
// The display state document: everything a network display needs to draw a
// frame, built as a pure function of one refresh pass's values.
#include <string>
#include <string_view>

#include "common/models.h"

namespace kestrova {

// Message look as the operator set it (ranges are the console's to keep).
struct MessageDisplaySettings {
    int scroll_speed = 100;
    int vertical_position = 63;
    int font_scale = 200;
    bool scroll_enabled = false;
    long long scroll_started_at_ms = 0;
};

struct DisplayStateInputs {
    Json snapshot;  // engine snapshot: {"countdown": {...}, "elapsed": {...}}
    DisplaySource main_source = DisplaySource::COUNTDOWN;
    DisplaySource secondary_source = DisplaySource::ELAPSED;
    MessageState message;  // the message on air, never a preview
    MessageDisplaySettings settings;
    int countdown_font_scale = 160;
    int elapsed_font_scale = 160;
    std::string timer_color = "#FFFFFF";
    bool timer_blink = false;
};

// The full document of the touch console (without "revision").
Json build_display_state(const DisplayStateInputs& inputs);
// The reduced document of the fallback console: "main", "secondary" and a
// "message" with only "text", "color" and "blink".
Json build_reduced_display_state(const Json& snapshot, DisplaySource main_source, DisplaySource secondary_source,
                                 const MessageState& message);

// Text of one display line from an engine snapshot.
std::string source_text(const Json& snapshot, DisplaySource source);

// Counter colour: white without a configured countdown, red at or below the
// red threshold, orange at or below the orange threshold, otherwise white.
std::string counter_color(double remaining_seconds, double configured_seconds, int orange_before_seconds,
                          int red_before_seconds);
// True once a configured countdown has reached zero.
bool counter_should_blink(double remaining_seconds, double configured_seconds);

// Full Unicode upper-casing of UTF-8 text ("ß" becomes "SS").
std::string to_upper_unicode(std::string_view text);

}  // namespace kestrova
