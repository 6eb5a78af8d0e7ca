#pragma once
// Value types shared by the whole program: enumerations with their fixed
// texts, the timer snapshot, the message line, the broadcast preset and the
// colour palette.
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace kestrova {

using Json = nlohmann::ordered_json;

enum class TimerMode { COUNTDOWN, ELAPSED };
enum class TimerStatus { IDLE, RUNNING, PAUSED };
enum class DisplaySource { COUNTDOWN, ELAPSED, NONE };
enum class BlinkMode { NONE, SLOW, FAST };

std::string_view to_text(TimerMode value);
std::string_view to_text(TimerStatus value);
std::string_view to_text(DisplaySource value);
std::string_view to_text(BlinkMode value);

// Exact, case-sensitive parsing; any other text throws kestrova::Error.
TimerMode timer_mode_from_text(std::string_view text);
TimerStatus timer_status_from_text(std::string_view text);
DisplaySource display_source_from_text(std::string_view text);
BlinkMode blink_mode_from_text(std::string_view text);

struct TimerState {
    std::string name;
    TimerMode mode = TimerMode::COUNTDOWN;
    double configured_seconds = 0.0;
    double current_seconds = 0.0;
    TimerStatus status = TimerStatus::IDLE;

    Json to_dict() const;
    // Reads the dictionary form back; throws kestrova::Error on a bad value.
    static TimerState from_dict(const Json& data);
    bool operator==(const TimerState&) const = default;
};

struct MessageState {
    std::string text;
    std::string color = "white";
    BlinkMode blink = BlinkMode::NONE;
    bool background_enabled = false;
    bool operator==(const MessageState&) const = default;
};

struct Preset {
    int id = 0;
    std::string name;
    double countdown_seconds = 300.0;
    DisplaySource main_display = DisplaySource::COUNTDOWN;
    DisplaySource secondary_display = DisplaySource::ELAPSED;
    MessageState message;
    bool message_scrolling_enabled = false;
    int message_scroll_speed = 100;
    int message_vertical_position = 63;
    int message_font_scale = 200;
    bool message_preview_enabled = false;
    int counter_size_percent = 160;
    int orange_before_seconds = 120;
    int red_before_seconds = 60;
    bool stop_countdown_at_zero = false;
    Json application_state = Json::object();

    Json to_dict() const;
    // Converts and clamps field by field; throws kestrova::Error naming the
    // offending key when a value cannot be read.
    static Preset from_dict(const Json& data);
    bool operator==(const Preset&) const = default;
};

inline constexpr int MAX_PRESETS = 8;

// The palette in its fixed order: name, "#RRGGBB".
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 9> COLORS{{
    {"white", "#FFFFFF"},
    {"light_gray", "#D9D9D9"},
    {"red", "#FF3B30"},
    {"orange", "#FF9500"},
    {"yellow", "#FFCC00"},
    {"green", "#34C759"},
    {"cyan", "#32D7FF"},
    {"blue", "#0A84FF"},
    {"magenta", "#FF2DCC"},
}};

// The colour of a palette name, or an empty view when the name is unknown.
std::string_view color_hex(std::string_view name);

}  // namespace kestrova
