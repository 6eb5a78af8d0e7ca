/*
 * Converts the shared value types to and from their JSON dictionaries. Each enumeration is tied to
 * its text by a constant table of pairs, searched linearly in both directions. Reading a text back
 * throws kestrova::Error, and read_key rewraps such errors with the key's name so the message
 * points to the faulty field. TimerState needs all five of its keys. Preset needs only id and name
 * and reads the rest through read_optional, mostly from the nested objects message,
 * message_display and counter_settings.
 */
#include "common/models.h"

#include "common/config.h"
#include "common/error.h"

namespace kestrova {
namespace {

// The comparison is exact, so "Countdown" or " countdown" throw, with the kind in the message, for
// example « mode inconnu : « x » ».
template <typename Enum, std::size_t N>
Enum enum_from_text(std::string_view text, const std::array<std::pair<Enum, std::string_view>, N>& table,
                    const char* kind) {
    for (const auto& [member, name] : table) {
        if (name == text) return member;
    }
    throw Error(std::string(kind) + " inconnu : « " + std::string(text) + " »");
}

template <typename Enum, std::size_t N>
std::string_view enum_to_text(Enum value, const std::array<std::pair<Enum, std::string_view>, N>& table) {
    for (const auto& [member, name] : table) {
        if (member == value) return name;
    }
    // A value not found in the table falls back to the first entry's text instead of throwing.
    return table.front().second;
}

// The same text can appear in two tables ("countdown" is in both TimerMode and DisplaySource); the
// table passed in decides which enumeration a text yields.
constexpr std::array<std::pair<TimerMode, std::string_view>, 2> TIMER_MODES{{
    {TimerMode::COUNTDOWN, "countdown"},
    {TimerMode::ELAPSED, "elapsed"},
}};
constexpr std::array<std::pair<TimerStatus, std::string_view>, 3> TIMER_STATUSES{{
    {TimerStatus::IDLE, "idle"},
    {TimerStatus::RUNNING, "running"},
    {TimerStatus::PAUSED, "paused"},
}};
constexpr std::array<std::pair<DisplaySource, std::string_view>, 3> DISPLAY_SOURCES{{
    {DisplaySource::COUNTDOWN, "countdown"},
    {DisplaySource::ELAPSED, "elapsed"},
    {DisplaySource::NONE, "none"},
}};
constexpr std::array<std::pair<BlinkMode, std::string_view>, 3> BLINK_MODES{{
    {BlinkMode::NONE, "none"},
    {BlinkMode::SLOW, "slow"},
    {BlinkMode::FAST, "fast"},
}};

// Reads one key of an object through a conversion; a failure names the key.
template <typename Convert>
auto read_key(const Json& object, const char* key, Convert convert) {
    try {
        // For a missing key, at throws the JSON library's own exception, which is not
        // kestrova::Error and passes through unchanged; only conversion errors gain the key's
        // name.
        return convert(object.at(key));
    } catch (const Error& error) {
        // Example: a "status" of 3 fails in text_of and ends as « status » : texte attendu.
        throw Error(std::string("« ") + key + " » : " + error.what());
    }
}

std::string text_of(const Json& value) {
    // Numbers, booleans and null are refused rather than converted, so 5 does not become "5".
    if (!value.is_string()) throw Error("texte attendu");
    return value.get<std::string>();
}

}  // namespace

std::string_view to_text(TimerMode value) { return enum_to_text(value, TIMER_MODES); }
std::string_view to_text(TimerStatus value) { return enum_to_text(value, TIMER_STATUSES); }
std::string_view to_text(DisplaySource value) { return enum_to_text(value, DISPLAY_SOURCES); }
std::string_view to_text(BlinkMode value) { return enum_to_text(value, BLINK_MODES); }

TimerMode timer_mode_from_text(std::string_view text) { return enum_from_text(text, TIMER_MODES, "mode"); }
TimerStatus timer_status_from_text(std::string_view text) {
    return enum_from_text(text, TIMER_STATUSES, "état");
}
DisplaySource display_source_from_text(std::string_view text) {
    return enum_from_text(text, DISPLAY_SOURCES, "affichage");
}
BlinkMode blink_mode_from_text(std::string_view text) {
    return enum_from_text(text, BLINK_MODES, "clignotement");
}

// The palette is searched linearly and case-sensitively: "red" gives "#FF3B30", "Red" gives an
// empty view.
std::string_view color_hex(std::string_view name) {
    for (const auto& [key, hex] : COLORS) {
        if (key == name) return hex;
    }
    return {};
}

Json TimerState::to_dict() const {
    // Json is ordered_json, so the keys come out in the order they are inserted here.
    Json out = Json::object();
    out["name"] = name;
    out["mode"] = std::string(to_text(mode));
    out["configured_seconds"] = configured_seconds;
    out["current_seconds"] = current_seconds;
    out["status"] = std::string(to_text(status));
    return out;
}

TimerState TimerState::from_dict(const Json& data) {
    if (!data.is_object()) throw Error("état de minuterie : objet attendu");
    TimerState state;
    state.name = read_key(data, "name", text_of);
    state.mode = read_key(data, "mode", [](const Json& v) { return timer_mode_from_text(text_of(v)); });
    state.configured_seconds = read_key(data, "configured_seconds", to_number);
    state.current_seconds = read_key(data, "current_seconds", to_number);
    state.status = read_key(data, "status", [](const Json& v) { return timer_status_from_text(text_of(v)); });
    return state;
}

Json Preset::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["countdown_seconds"] = countdown_seconds;
    out["main_display"] = std::string(to_text(main_display));
    out["secondary_display"] = std::string(to_text(secondary_display));
    Json counter = Json::object();
    counter["size_percent"] = counter_size_percent;
    counter["orange_before_seconds"] = orange_before_seconds;
    counter["red_before_seconds"] = red_before_seconds;
    // The key is stop_at_zero here, and from_dict reads it back into stop_countdown_at_zero.
    counter["stop_at_zero"] = stop_countdown_at_zero;
    out["counter_settings"] = std::move(counter);
    Json state = Json::object();
    // An application_state that is not an object is written as an empty object.
    if (application_state.is_object()) {
        for (const auto& [key, value] : application_state.items()) {
            // Whether the studio window is open belongs to the moment, not to the broadcast.
            if (key != "local_output_visible") state[key] = value;
        }
    }
    out["application_state"] = std::move(state);
    return out;
}

Preset Preset::from_dict(const Json& data) {
    if (!data.is_object()) throw Error("un préréglage doit être un objet");
    if (!data.contains("id")) throw Error("préréglage sans « id »");
    if (!data.contains("name")) throw Error("préréglage sans « name »");
    // This is the largest 32-bit int, so every id accepted between its negation and itself fits
    // the int field.
    constexpr int INT_LIMIT = 2147483647;

    Preset preset;
    preset.id = read_key(data, "id", whole_in(-INT_LIMIT, INT_LIMIT));
    preset.name = read_key(data, "name", to_text_value);
    // Both display fields share this one conversion, so they accept the same texts.
    const auto source = [](const Json& v) { return display_source_from_text(to_text_value(v)); };
    read_optional(data, "countdown_seconds", to_number, preset.countdown_seconds);
    read_optional(data, "main_display", source, preset.main_display);
    read_optional(data, "secondary_display", source, preset.secondary_display);

    // The keys that follow are looked up in the group object returned by object_group, not in data
    // itself.
    const Json& message = object_group(data, "message");
    read_optional(message, "text", to_text_value, preset.message.text);
    read_optional(message, "color", to_text_value, preset.message.color);
    read_optional(message, "blink", [](const Json& v) { return blink_mode_from_text(to_text_value(v)); },
             preset.message.blink);
    read_optional(message, "background_enabled", to_truth, preset.message.background_enabled);

    const Json& display = object_group(data, "message_display");
    read_optional(display, "scrolling_enabled", to_truth, preset.message_scrolling_enabled);
    // The bounds handed to whole_in differ per field: scroll speed 20 to 300, vertical position 0
    // to 100, font scale 50 to 500.
    read_optional(display, "scroll_speed", whole_in(20, 300), preset.message_scroll_speed);
    read_optional(display, "vertical_position", whole_in(0, 100), preset.message_vertical_position);
    read_optional(display, "font_scale", whole_in(50, 500), preset.message_font_scale);
    read_optional(display, "preview_enabled", to_truth, preset.message_preview_enabled);

    const Json& counter = object_group(data, "counter_settings");
    read_optional(counter, "size_percent", whole_in(50, 160), preset.counter_size_percent);
    read_optional(counter, "orange_before_seconds", whole_in(0, INT_LIMIT), preset.orange_before_seconds);
    read_optional(counter, "red_before_seconds", whole_in(0, INT_LIMIT), preset.red_before_seconds);
    read_optional(counter, "stop_at_zero", to_truth, preset.stop_countdown_at_zero);

    const auto state = data.find("application_state");
    // The state is taken whole only when it is an object. Unlike to_dict, no key is dropped here,
    // so an incoming local_output_visible is kept.
    if (state != data.end() && state->is_object()) preset.application_state = *state;
    return preset;
}

}  // namespace kestrova
