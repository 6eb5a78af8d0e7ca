#pragma once
// settings.json: what the console keeps between runs apart from the presets
// (colour thresholds, counter size, logo, studio screen and the four quick
// messages), and the duration texts used to show and type the thresholds.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/models.h"

namespace kestrova {

inline constexpr std::size_t MESSAGE_PRESET_COUNT = 4;
// Counted in Unicode code points, not bytes.
inline constexpr std::size_t MESSAGE_PRESET_TEXT_LIMIT = 50;
inline constexpr const char* DEFAULT_LOGO_PATH = "resources/kestrova_logo.png";
inline constexpr const char* THRESHOLD_ORDER_MESSAGE =
    "Le seuil rouge doit être plus proche de zéro que le seuil orange.";
inline constexpr const char* DURATION_FORMAT_MESSAGE = "Utilisez MM:SS ou HH:MM:SS.";
inline constexpr const char* DURATION_RANGE_MESSAGE =
    "Les secondes et minutes intermédiaires doivent être comprises entre 00 et 59.";

// One quick message with its whole look. "color" and "blink" are kept as
// texts: settings.json accepts any text there, and only the transfer export
// insists on palette names and blink texts.
struct MessagePreset {
    std::string text;
    std::string color = "light_gray";
    std::string blink = "none";
    bool background_enabled = false;
    bool scrolling_enabled = false;
    int scroll_speed = 100;
    int vertical_position = 63;
    int font_scale = 200;

    // A slot without text is an empty slot.
    bool empty() const { return text.empty(); }
    // The record as an object with its eight keys, in their fixed order.
    Json to_dict() const;
    bool operator==(const MessagePreset&) const = default;
};

using MessagePresets = std::array<MessagePreset, MESSAGE_PRESET_COUNT>;

// Builds the four records from any list read from a file: the first four
// entries, a string entry taken as a text, every value converted and clamped,
// other keys dropped, empty records appended. A null value gives four empty
// records. Throws kestrova::Error when the value is not a list, an entry is
// neither a string nor an object, or a value does not convert.
MessagePresets normalize_message_presets(const Json& entries);
// The same normalisation for records held in memory.
MessagePresets normalize_message_presets(const std::vector<MessagePreset>& presets);

// The first MESSAGE_PRESET_TEXT_LIMIT code points of a UTF-8 text.
std::string cut_message_text(std::string_view text);
// Number of code points of a UTF-8 text.
std::size_t code_point_count(std::string_view text);

struct CounterColorSettings {
    int orange_before_seconds = 120;
    int red_before_seconds = 60;
    int counter_size_percent = 160;
    std::string logo_path = DEFAULT_LOGO_PATH;
    int selected_screen_index = 0;
    MessagePresets message_presets{};

    CounterColorSettings() = default;
    // The message presets, if given, are normalised.
    CounterColorSettings(int orange_before_seconds, int red_before_seconds, int counter_size_percent,
                         std::string logo_path, int selected_screen_index,
                         const std::vector<MessagePreset>& message_presets = {});

    // Reads settings.json; a missing file gives the defaults and creates
    // nothing. An unreadable or invalid file throws kestrova::Error naming the
    // file, and is left untouched.
    static CounterColorSettings load();
    static CounterColorSettings load(const std::filesystem::path& path);
    // Writes every field, "version" 2 and all six groups, atomically.
    void save() const;
    void save(const std::filesystem::path& path) const;
    // Throws kestrova::Error(THRESHOLD_ORDER_MESSAGE) when red is above orange.
    void validate() const;

    // The settings.json document as written by save.
    Json to_document() const;
    // Reads a settings.json document; throws kestrova::Error on a bad value.
    static CounterColorSettings from_document(const Json& document);

    bool operator==(const CounterColorSettings&) const = default;
};

// "MM:SS" or "HH:MM:SS" to whole seconds; the minutes of the two-part form
// have no upper bound. Throws kestrova::Error with the operator's message.
int parse_duration(std::string_view text);
// Whole seconds (fraction truncated, at least 0) as "MM:SS", minutes with at
// least two digits; hours are not split off.
std::string format_duration(double seconds);

}  // namespace kestrova
