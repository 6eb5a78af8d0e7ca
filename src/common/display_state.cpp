/*
 * Turns an engine snapshot, plus the operator's message and display settings, into the JSON
 * documents that network displays draw from. source_text formats one line per DisplaySource from
 * the snapshot's current_seconds. counter_color and counter_should_blink derive the timer's alarm
 * look. to_upper_unicode upper-cases message text through ICU. Both document builders share these
 * line and message rules; the reduced one omits settings, scales and timer look.
 */
#include "common/display_state.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

#include "common/config.h"
#include "common/timer_engine.h"

namespace kestrova {
namespace {

constexpr std::string_view WHITE = "#FFFFFF";
constexpr std::string_view RED = "#FF3B30";
constexpr std::string_view ORANGE = "#FF9500";

// When color_hex returns nothing for a name, white is used, so every document carries a hex
// colour.
std::string palette_color(const std::string& name) {
    const auto hex = color_hex(name);
    return std::string(hex.empty() ? WHITE : hex);
}

// A missing timer, a non-object entry or a non-numeric current_seconds all read as 0.0 instead of
// throwing, so a partial snapshot still yields text.
double seconds_of(const Json& snapshot, const char* timer) {
    const auto found = snapshot.find(timer);
    if (found == snapshot.end() || !found->is_object()) return 0.0;
    const auto value = found->find("current_seconds");
    return value != found->end() && value->is_number() ? value->get<double>() : 0.0;
}

}  // namespace

std::string source_text(const Json& snapshot, DisplaySource source) {
    switch (source) {
        case DisplaySource::COUNTDOWN: return format_countdown_time(seconds_of(snapshot, "countdown"));
        case DisplaySource::ELAPSED: return format_time(seconds_of(snapshot, "elapsed"));
        case DisplaySource::NONE: break;
    }
    return {};
}

std::string counter_color(double remaining_seconds, double configured_seconds, int orange_before_seconds,
                          int red_before_seconds) {
    // A countdown configured at zero or below is never coloured. Red is tested first: with orange
    // 60 and red 10, a remaining 5 gives red, 30 gives orange and 90 white. Negative remaining
    // time stays red.
    if (configured_seconds <= 0) return std::string(WHITE);
    if (remaining_seconds <= red_before_seconds) return std::string(RED);
    if (remaining_seconds <= orange_before_seconds) return std::string(ORANGE);
    return std::string(WHITE);
}

bool counter_should_blink(double remaining_seconds, double configured_seconds) {
    // Holds from zero on, overtime included, and only while a positive countdown is configured.
    return configured_seconds > 0 && remaining_seconds <= 0;
}

std::string to_upper_unicode(std::string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t wide_length = 0;
    // UTF-16 never needs more units than the UTF-8 bytes it came from, so size + 1 always fits.
    // Invalid bytes become U+FFFD. Any ICU failure below returns the original text unchanged.
    std::vector<UChar> wide(text.size() + 1);
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);

    // Upper-casing can lengthen the text ("ß" → "SS"); ask ICU for the size first.
    std::vector<UChar> upper(static_cast<std::size_t>(wide_length) + 8);
    status = U_ZERO_ERROR;
    int32_t upper_length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), wide.data(), wide_length,
                                        "", &status);
    // When the +8 buffer was too small, ICU reported the needed length in upper_length. The retry
    // uses exactly that length plus one.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        upper.resize(static_cast<std::size_t>(upper_length) + 1);
        status = U_ZERO_ERROR;
        upper_length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), wide.data(), wide_length, "",
                                    &status);
    }
    if (U_FAILURE(status)) return std::string(text);

    // Each UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair, two units, becomes
    // four), so three per unit always fits.
    std::string out(static_cast<std::size_t>(upper_length) * 3 + 1, '\0');
    int32_t out_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, upper.data(), upper_length, &status);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

// Both line texts are formatted once. line returns a copy of the chosen one, so main and secondary
// may show the same timer, and NONE gives an empty line.
Json build_display_state(const DisplayStateInputs& in) {
    const std::string countdown_text = source_text(in.snapshot, DisplaySource::COUNTDOWN);
    const std::string elapsed_text = source_text(in.snapshot, DisplaySource::ELAPSED);
    const auto line = [&](DisplaySource source) {
        switch (source) {
            case DisplaySource::COUNTDOWN: return countdown_text;
            case DisplaySource::ELAPSED: return elapsed_text;
            case DisplaySource::NONE: break;
        }
        return std::string();
    };
    // Any source other than COUNTDOWN, NONE included, takes the elapsed scale.
    const auto scale_of = [&](DisplaySource source) {
        return source == DisplaySource::COUNTDOWN ? in.countdown_font_scale : in.elapsed_font_scale;
    };

    Json message = Json::object();
    message["text"] = to_upper_unicode(in.message.text);
    message["color"] = palette_color(in.message.color);
    message["background_enabled"] = in.message.background_enabled;
    // The background contrasts with the message: a red message gets a white background, and every
    // other colour a red one.
    message["background_color"] = std::string(in.message.color == "red" ? WHITE : RED);
    message["blink"] = std::string(to_text(in.message.blink));
    message["scroll_speed"] = in.settings.scroll_speed;
    message["vertical_position"] = in.settings.vertical_position;
    message["font_scale"] = in.settings.font_scale;
    message["scroll_enabled"] = in.settings.scroll_enabled;
    message["scroll_started_at_ms"] = in.settings.scroll_started_at_ms;
    message["countdown_font_scale"] = in.countdown_font_scale;
    message["elapsed_font_scale"] = in.elapsed_font_scale;
    message["main_font_scale"] = scale_of(in.main_source);
    message["secondary_font_scale"] = scale_of(in.secondary_source);
    message["timer_color"] = in.timer_color;
    message["timer_blink"] = in.timer_blink;

    Json document = Json::object();
    document["main"] = line(in.main_source);
    document["secondary"] = line(in.secondary_source);
    document["message"] = std::move(message);
    return document;
}

// Uses the same line texts and the same upper-cased, palette-resolved message as the full
// document. It carries no settings, font scales or timer look.
Json build_reduced_display_state(const Json& snapshot, DisplaySource main_source, DisplaySource secondary_source,
                                 const MessageState& message) {
    Json reduced_message = Json::object();
    reduced_message["text"] = to_upper_unicode(message.text);
    reduced_message["color"] = palette_color(message.color);
    reduced_message["blink"] = std::string(to_text(message.blink));
    Json document = Json::object();
    document["main"] = source_text(snapshot, main_source);
    document["secondary"] = source_text(snapshot, secondary_source);
    document["message"] = std::move(reduced_message);
    return document;
}

}  // namespace kestrova
