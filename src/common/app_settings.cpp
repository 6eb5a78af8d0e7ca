/*
 * Reads and writes settings.json and turns the quick message records and duration texts into
 * checked values. from_document starts from a default CounterColorSettings and overwrites only the
 * keys it finds, each converted and bounded through the helpers of common/config. The message
 * records go through normalize_message_presets, so records from a file, from the constructor and
 * from from_document obey the same text cut and value ranges. load and save wrap the document form
 * with read_json and write_json. parse_duration and format_duration convert between threshold
 * seconds and the operator's typed text.
 */
#include "common/app_settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "common/config.h"
#include "common/constants.h"
#include "common/error.h"

namespace kestrova {
namespace {

// Upper bound for the open-ended whole numbers, so that every accepted value fits the int fields.
constexpr int INT_LIMIT = INT_MAX;

// Matches the 10xxxxxx bytes that continue a UTF-8 sequence; every other byte starts a new code
// point.
bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A bare string gives a record with that text and every other field at its default. An object is
// read key by key, and a key that is absent keeps its default. The ranges passed to whole_in are
// 20..300 for the speed, 0..100 for the position and 50..500 for the scale.
MessagePreset message_preset_from_entry(const Json& entry) {
    MessagePreset preset;
    if (entry.is_string()) {
        preset.text = cut_message_text(entry.get_ref<const std::string&>());
        return preset;
    }
    if (!entry.is_object()) throw Error("un message doit être un texte ou un objet");
    // The text is cut to MESSAGE_PRESET_TEXT_LIMIT code points after conversion, so a long text or
    // a number written as text is shortened rather than refused.
    read_optional(
        entry, "text", [](const Json& v) { return cut_message_text(to_text_value(v)); }, preset.text);
    read_optional(entry, "color", to_text_value, preset.color);
    read_optional(entry, "blink", to_text_value, preset.blink);
    read_optional(entry, "background_enabled", to_truth, preset.background_enabled);
    read_optional(entry, "scrolling_enabled", to_truth, preset.scrolling_enabled);
    read_optional(entry, "scroll_speed", whole_in(20, 300), preset.scroll_speed);
    read_optional(entry, "vertical_position", whole_in(0, 100), preset.vertical_position);
    read_optional(entry, "font_scale", whole_in(50, 500), preset.font_scale);
    return preset;
}

// Whole number of a duration part, with a message the operator can act on.
long long duration_part(std::string_view part) {
    try {
        // Going through to_whole_number lets a part carry surrounding blanks and one leading '+',
        // so " 05" and "+5" read as 5. An empty part, as in "5:", fails here.
        return to_whole_number(Json(std::string(part)));
    } catch (const Error&) {
        // The conversion error is replaced so that the operator sees the exact part that was
        // refused.
        throw Error("Durée invalide : « " + std::string(part) + " » n'est pas un nombre entier.");
    }
}

}  // namespace

Json MessagePreset::to_dict() const {
    Json out = Json::object();
    out["text"] = text;
    out["color"] = color;
    out["blink"] = blink;
    out["background_enabled"] = background_enabled;
    out["scrolling_enabled"] = scrolling_enabled;
    out["scroll_speed"] = scroll_speed;
    out["vertical_position"] = vertical_position;
    out["font_scale"] = font_scale;
    return out;
}

// Counts every byte that is not a continuation byte. A stray lead byte therefore counts as one
// code point, exactly as cut_message_text counts it.
std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if (!is_continuation_byte(c)) ++count;
    }
    return count;
}

// Stops at the first lead byte after the limit is reached. Continuation bytes are skipped before
// the check, so the last kept code point stays whole. Example: 51 two-byte "é" reach count 50 at
// byte 100, and 100 bytes are returned.
std::string cut_message_text(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation_byte(text[i])) continue;
        if (count == MESSAGE_PRESET_TEXT_LIMIT) return std::string(text.substr(0, i));
        ++count;
    }
    return std::string(text);
}

MessagePresets normalize_message_presets(const Json& entries) {
    MessagePresets out{};
    // An absent or null list gives four default records. Each of them has an empty text, so each
    // is an empty slot.
    if (entries.is_null()) return out;
    if (!entries.is_array()) throw Error("la liste des messages doit être un tableau");
    // Entries after the fourth are ignored. Slots past the end of a shorter list keep their
    // default record.
    const std::size_t count = std::min(entries.size(), MESSAGE_PRESET_COUNT);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            out[i] = message_preset_from_entry(entries[i]);
        } catch (const Error& error) {
            // The position is counted from 1 and added to the entry's error, for example "message
            // n° 2 : ...".
            throw Error("message n° " + std::to_string(i + 1) + " : " + error.what());
        }
    }
    return out;
}

// Converts each record with to_dict and normalises the resulting list, so records held in memory
// are cut and bounded exactly as records read from a file.
MessagePresets normalize_message_presets(const std::vector<MessagePreset>& presets) {
    Json entries = Json::array();
    for (const auto& preset : presets) entries.push_back(preset.to_dict());
    return normalize_message_presets(entries);
}

CounterColorSettings::CounterColorSettings(int orange_before_seconds, int red_before_seconds, int counter_size_percent,
                                           std::string logo_path, int selected_screen_index,
                                           const std::vector<MessagePreset>& message_presets)
    : orange_before_seconds(orange_before_seconds),
      red_before_seconds(red_before_seconds),
      counter_size_percent(counter_size_percent),
      logo_path(std::move(logo_path)),
      selected_screen_index(selected_screen_index),
      message_presets(normalize_message_presets(message_presets)) {}

Json CounterColorSettings::to_document() const {
    Json presets = Json::array();
    for (const auto& preset : message_presets) presets.push_back(preset.to_dict());
    Json document = Json::object();
    // The document carries "version" 2. from_document below does not read this key.
    document["version"] = 2;
    document["counter_colors"] = {{"orange_before_seconds", orange_before_seconds},
                                  {"red_before_seconds", red_before_seconds}};
    document["display"] = {{"counter_size_percent", counter_size_percent}};
    document["branding"] = {{"logo_path", logo_path}};
    document["local_output"] = {{"screen_index", selected_screen_index}};
    document["messages"] = {{"presets", std::move(presets)}};
    return document;
}

CounterColorSettings CounterColorSettings::from_document(const Json& document) {
    // Only the top level has to be an object. A missing group reads as an empty object through
    // object_group, so its keys keep their defaults.
    if (!document.is_object()) throw Error("le document doit être un objet");
    CounterColorSettings settings;
    const Json& colors = object_group(document, "counter_colors");
    read_optional(colors, "orange_before_seconds", whole_in(0, INT_LIMIT), settings.orange_before_seconds);
    read_optional(colors, "red_before_seconds", whole_in(0, INT_LIMIT), settings.red_before_seconds);
    read_optional(object_group(document, "display"), "counter_size_percent", whole_in(50, 160), settings.counter_size_percent);
    read_optional(object_group(document, "branding"), "logo_path", to_text_value, settings.logo_path);
    read_optional(object_group(document, "local_output"), "screen_index", whole_in(0, INT_LIMIT),
                  settings.selected_screen_index);
    const Json& messages = object_group(document, "messages");
    const auto presets = messages.find("presets");
    if (presets != messages.end()) {
        try {
            // The "presets" key is read only when present. When it is absent, the four default
            // empty records stay in place.
            settings.message_presets = normalize_message_presets(*presets);
        } catch (const Error& error) {
            // The key name is added in front of the error, which may already start with a message
            // number.
            throw Error(std::string("« presets » : ") + error.what());
        }
    }
    return settings;
}

CounterColorSettings CounterColorSettings::load() {
    return load(locations().SETTINGS_FILE);
}

CounterColorSettings CounterColorSettings::load(const std::filesystem::path& path) {
    // read_json already names the file in its own errors.
    const Json document = read_json(path, Json::object());
    try {
        return from_document(document);
    } catch (const Error& error) {
        // Only errors from from_document are prefixed with the path. read_json adds the path to
        // its own errors.
        throw Error(path.string() + " : " + error.what());
    }
}

void CounterColorSettings::save() const {
    save(locations().SETTINGS_FILE);
}

void CounterColorSettings::save(const std::filesystem::path& path) const {
    // write_json writes a temporary file and renames it over the target, so settings.json holds
    // either the old text or the new text.
    write_json(path, to_document());
}

void CounterColorSettings::validate() const {
    // Equal thresholds pass. Only a red threshold above the orange one is refused.
    if (red_before_seconds > orange_before_seconds) throw Error(THRESHOLD_ORDER_MESSAGE);
}

int parse_duration(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    // An empty or all-blank text is refused with the format message.
    if (first == std::string_view::npos) throw Error(DURATION_FORMAT_MESSAGE);
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto colon = text.find(':', start);
        // Each part is the text up to the next colon, or up to the end of the text when no colon
        // is left.
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
        // Splitting stops once a fourth part exists, because any text with more than three parts
        // is refused anyway.
        if (parts.size() > 3) break;
    }
    if (parts.size() != 2 && parts.size() != 3) throw Error(DURATION_FORMAT_MESSAGE);

    std::vector<long long> numbers;
    for (const auto part : parts) numbers.push_back(duration_part(part));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Only the parts after the first are limited to 59. Example: "90:00" is 5400 seconds,
        // while "1:60:00" is refused.
        if (numbers[i] < 0 || (i > 0 && numbers[i] >= 60)) throw Error(DURATION_RANGE_MESSAGE);
    }
    // Three parts mean hours, minutes and seconds; two parts mean minutes and seconds. Example:
    // "1:30:05" gives 3600 + 1800 + 5 = 5405.
    const long long unit = numbers.size() == 3 ? 3600 : 60;
    // The leading part is unbounded; keep the total within what a threshold holds.
    if (numbers[0] > INT_LIMIT / unit) throw Error("Durée trop longue.");
    long long total = numbers[0] * unit;
    if (numbers.size() == 3) total += numbers[1] * 60;
    total += numbers.back();
    if (total > INT_LIMIT) throw Error("Durée trop longue.");
    return static_cast<int>(total);
}

std::string format_duration(double seconds) {
    // NaN and anything below one second read as zero; the cap keeps the cast defined.
    long long whole = 0;
    // Comparisons with NaN are false, so NaN keeps whole at 0. Example: 3725.9 truncates to 3725
    // and prints "62:05".
    if (seconds >= 1.0) whole = static_cast<long long>(std::trunc(std::min(seconds, 9.0e18)));
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", whole / 60, whole % 60);
    return buffer;
}

}  // namespace kestrova
