/*
 * Tests the settings file and the duration helpers. They cover loading a missing, partial or
 * malformed file and how each value is converted, clamped and padded to four message presets. They
 * also check the exact text save writes, that a failed load or save leaves the file as it was, and
 * how durations are parsed and formatted. Each fixture test gets a folder named from the test and
 * the process id, emptied before the test and removed after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/app_settings.h"
#include "common/error.h"
#include "common/temp_dir.h"

namespace fs = std::filesystem;
using namespace kestrova;

namespace {

using kestrova::testing::read_file;
using kestrova::testing::write_file;

std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("kestrova_settings_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = folder / "settings.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Writes the given text as the settings file and loads it back, so each case starts from
    // exactly that document.
    CounterColorSettings load_text(const std::string& text) {
        write_file(path, text);
        return CounterColorSettings::load(path);
    }

    fs::path folder;
    fs::path path;
};

TEST_F(AppSettingsTest, MissingFileGivesDefaultsAndCreatesNothing) {
    const auto settings = CounterColorSettings::load(path);
    EXPECT_EQ(settings.orange_before_seconds, 120);
    EXPECT_EQ(settings.red_before_seconds, 60);
    EXPECT_EQ(settings.counter_size_percent, 160);
    EXPECT_EQ(settings.logo_path, "resources/kestrova_logo.png");
    EXPECT_EQ(settings.selected_screen_index, 0);
    // Every missing slot must equal a default preset. The dump below fixes both the default field
    // values and the order of their keys.
    const MessagePreset empty;
    for (const auto& preset : settings.message_presets) {
        EXPECT_EQ(preset, empty);
        EXPECT_TRUE(preset.empty());
    }
    EXPECT_EQ(empty.to_dict().dump(),
              R"({"text":"","color":"light_gray","blink":"none","background_enabled":false,)"
              R"("scrolling_enabled":false,"scroll_speed":100,"vertical_position":63,"font_scale":200})");
    // Loading a missing file must not create it.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(AppSettingsTest, LoadConvertsAndClampsEachValue) {
    struct Case {
        const char* document;
        int orange, red, size, screen;
        const char* logo;
    };
    // Expected values per document: " 90 " reads as 90, 30.9 as 30, true as 1 and -5 as 0.
    // 99999999999 stops at 2147483647, a size of 10 rises to 50 while 300 loads as 160, and screen
    // -2 becomes 0. A number given as logo path becomes its text, and an unknown version value
    // does not stop the load.
    const Case cases[] = {
        // Thresholds in the wrong order load unchanged: only validate checks them.
        {R"({"version": 2, "counter_colors": {"orange_before_seconds": 100, "red_before_seconds": 200}})", 100, 200,
         160, 0, "resources/kestrova_logo.png"},
        {R"({"display": {"counter_size_percent": 300}, "local_output": {"screen_index": -2}})", 120, 60, 160, 0,
         "resources/kestrova_logo.png"},
        {R"({"display": {"counter_size_percent": 10}, "local_output": {"screen_index": 3}})", 120, 60, 50, 3,
         "resources/kestrova_logo.png"},
        {R"({"counter_colors": {"orange_before_seconds": " 90 ", "red_before_seconds": 30.9}})", 90, 30, 160, 0,
         "resources/kestrova_logo.png"},
        {R"({"counter_colors": {"orange_before_seconds": -5, "red_before_seconds": true}})", 0, 1, 160, 0,
         "resources/kestrova_logo.png"},
        {R"({"counter_colors": {"orange_before_seconds": 99999999999}, "branding": {"logo_path": "/srv/logo.png"}})",
         2147483647, 60, 160, 0, "/srv/logo.png"},
        {R"({"branding": {"logo_path": 12}, "version": "anything"})", 120, 60, 160, 0, "12"},
    };
    for (const auto& c : cases) {
        // Any failure inside this iteration is reported with the document that caused it.
        SCOPED_TRACE(c.document);
        const auto settings = load_text(c.document);
        EXPECT_EQ(settings.orange_before_seconds, c.orange);
        EXPECT_EQ(settings.red_before_seconds, c.red);
        EXPECT_EQ(settings.counter_size_percent, c.size);
        EXPECT_EQ(settings.selected_screen_index, c.screen);
        EXPECT_EQ(settings.logo_path, c.logo);
    }
}

TEST_F(AppSettingsTest, ValidateRejectsRedAboveOrangeOnly) {
    CounterColorSettings settings;
    settings.orange_before_seconds = 100;
    settings.red_before_seconds = 200;
    try {
        settings.validate();
        // FAIL returns from the test, so the checks below run only when validate threw.
        FAIL() << "red above orange was accepted";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Le seuil rouge doit être plus proche de zéro que le seuil orange.");
    }
    // Equal thresholds pass, as does a red threshold of zero.
    settings.red_before_seconds = 100;
    EXPECT_NO_THROW(settings.validate());
    settings.red_before_seconds = 0;
    EXPECT_NO_THROW(settings.validate());
}

TEST_F(AppSettingsTest, MessagePresetsAreNormalisedOnLoad) {
    const std::string sixty_accents = repeat("é", 60);
    // The slots are: a bare string; an object with every field out of range or of an odd type plus
    // an unknown key; one with a number as text and numeric strings; an empty object; and two
    // strings beyond the fourth slot.
    const std::string document = R"({"messages": {"presets": [
        "Pause pub",
        {"text": ")" + sixty_accents +
                                 R"(", "color": "purple", "blink": "sometimes", "background_enabled": "false",
         "scrolling_enabled": 1, "scroll_speed": 1000, "vertical_position": -4, "font_scale": 10, "id": 7},
        {"text": 42, "scroll_speed": "250", "font_scale": 499.9},
        {},
        "fifth", "sixth"]}})";
    const auto settings = load_text(document);
    const auto& presets = settings.message_presets;

    MessagePreset first;
    first.text = "Pause pub";
    // A bare string gives a preset with that text and every other field at its default.
    EXPECT_EQ(presets[0], first);

    // Cut after 50 characters, not 50 bytes; any colour and blink text is kept.
    EXPECT_EQ(presets[1].text, repeat("é", 50));
    EXPECT_EQ(presets[1].color, "purple");
    EXPECT_EQ(presets[1].blink, "sometimes");
    // The string "false" is expected to load as true, and the number 1 as true for scrolling.
    EXPECT_TRUE(presets[1].background_enabled);
    EXPECT_TRUE(presets[1].scrolling_enabled);
    // A speed of 1000 is expected to come down to 300, position -4 to rise to 0 and font scale 10
    // to rise to 50.
    EXPECT_EQ(presets[1].scroll_speed, 300);
    EXPECT_EQ(presets[1].vertical_position, 0);
    EXPECT_EQ(presets[1].font_scale, 50);
    // The extra "id" key does not survive a save.
    EXPECT_FALSE(presets[1].to_dict().contains("id"));

    // The number 42 becomes its digits, the string "250" a speed of 250, and 499.9 is cut to 499
    // rather than rounded.
    EXPECT_EQ(presets[2].text, "42");
    EXPECT_EQ(presets[2].scroll_speed, 250);
    EXPECT_EQ(presets[2].font_scale, 499);
    EXPECT_EQ(presets[3], MessagePreset{});
}

TEST_F(AppSettingsTest, ShortListsArePaddedWithEmptyRecords) {
    // Only two presets are given, so the third and fourth slots must be default records.
    const auto settings = load_text(R"({"messages": {"presets": ["Attention direct", "Retour plateau"]}})");
    EXPECT_EQ(settings.message_presets[0].text, "Attention direct");
    EXPECT_EQ(settings.message_presets[1].text, "Retour plateau");
    EXPECT_EQ(settings.message_presets[1].color, "light_gray");
    EXPECT_EQ(settings.message_presets[2], MessagePreset{});
    EXPECT_EQ(settings.message_presets[3], MessagePreset{});
}

TEST_F(AppSettingsTest, TextCutCountsCodePoints) {
    // The cases sit at the 50-character limit. 51 emoji keep 50, and 49 letters plus two euro
    // signs keep one euro sign, so a cut never splits a multi-byte character.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {repeat("a", 50), repeat("a", 50)},
        {repeat("a", 51), repeat("a", 50)},
        {repeat("🎬", 51), repeat("🎬", 50)},
        {repeat("a", 49) + "€€", repeat("a", 49) + "€"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_message_text(c.text), c.expected) << c.text;
        // Every result must also count at most 50 code points.
        EXPECT_LE(code_point_count(cut_message_text(c.text)), 50u);
    }
}

TEST_F(AppSettingsTest, ConstructorNormalisesTheGivenPresets) {
    MessagePreset loud;
    loud.text = repeat("x", 70);
    loud.scroll_speed = 5;
    loud.vertical_position = 101;
    loud.font_scale = 900;
    // Out-of-range presets passed to the constructor come back clamped: speed 5 rises to 20,
    // position 101 drops to 100, scale 900 drops to 500, and text is cut to 50 characters.
    const CounterColorSettings settings(90, 30, 120, "logo.png", 1, {loud, loud, loud, loud, loud, loud});
    EXPECT_EQ(settings.orange_before_seconds, 90);
    EXPECT_EQ(settings.red_before_seconds, 30);
    EXPECT_EQ(settings.counter_size_percent, 120);
    EXPECT_EQ(settings.logo_path, "logo.png");
    EXPECT_EQ(settings.selected_screen_index, 1);
    for (const auto& preset : settings.message_presets) {
        EXPECT_EQ(preset.text, repeat("x", 50));
        EXPECT_EQ(preset.scroll_speed, 20);
        EXPECT_EQ(preset.vertical_position, 100);
        EXPECT_EQ(preset.font_scale, 500);
    }
    // A single preset leaves the second slot as a default record.
    const CounterColorSettings few(120, 60, 160, "logo.png", 0, {loud});
    EXPECT_EQ(few.message_presets[1], MessagePreset{});
}

TEST_F(AppSettingsTest, InvalidFilesFailNamingTheFileAndStayUntouched) {
    // Each broken document must fail with a message naming the file and the listed detail. The
    // cases are truncated JSON, a top level that is not an object, groups or fields of the wrong
    // type, nulls, and a preset that is neither text nor object (numbered from 1). The last two
    // are a presets object instead of a list and a byte that is not valid UTF-8.
    const struct {
        const char* document;
        const char* detail;
    } cases[] = {
        {"{\"counter_colors\": ", "JSON"},
        {"[1, 2]", "objet"},
        {"{\"display\": [160]}", "display"},
        {"{\"branding\": \"logo.png\"}", "branding"},
        {"{\"counter_colors\": {\"red_before_seconds\": \"soon\"}}", "red_before_seconds"},
        {"{\"local_output\": {\"screen_index\": null}}", "screen_index"},
        {"{\"branding\": {\"logo_path\": null}}", "logo_path"},
        {"{\"messages\": {\"presets\": [\"ok\", 12]}}", "message n° 2"},
        {"{\"messages\": {\"presets\": [{\"scroll_speed\": \"fast\"}]}}", "scroll_speed"},
        {"{\"messages\": {\"presets\": {\"text\": \"a\"}}}", "presets"},
        {"{\"text\": \"\xff\"}", "JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        write_file(path, c.document);
        // The write time is kept so that the checks below prove the failed load neither rewrote
        // the file nor left a temporary file beside it.
        const auto written = fs::last_write_time(path);
        try {
            CounterColorSettings::load(path);
            ADD_FAILURE() << "an invalid file was accepted";
        } catch (const Error& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(path.string()), std::string::npos) << text;
            EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        }
        EXPECT_EQ(read_file(path), c.document);
        EXPECT_EQ(fs::last_write_time(path), written);
        EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
    }
}

TEST_F(AppSettingsTest, UnreadableFileFailsNamingTheFile) {
    // A folder at the settings path makes the read fail, and the error must still carry the path.
    fs::create_directories(path);  // a folder where the file should be
    try {
        CounterColorSettings::load(path);
        FAIL() << "a folder was read as settings";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
}

TEST_F(AppSettingsTest, SaveWritesEveryGroupInItsOrder) {
    CounterColorSettings settings;
    settings.orange_before_seconds = 90;
    settings.message_presets[1].text = "Générique dans 30 s";
    settings.message_presets[1].color = "red";
    settings.message_presets[1].blink = "fast";
    settings.message_presets[1].background_enabled = true;
    settings.save(path);

    // Builds the four preset records exactly as save indents them, two spaces per level, with only
    // the second slot filled.
    std::string presets;
    for (int i = 0; i < 4; ++i) {
        const bool filled = i == 1;
        presets += std::string(i ? ",\n" : "") + "      {\n" + "        \"text\": \"" +
                   (filled ? "Générique dans 30 s" : "") + "\",\n" + "        \"color\": \"" +
                   (filled ? "red" : "light_gray") + "\",\n" + "        \"blink\": \"" + (filled ? "fast" : "none") +
                   "\",\n" + "        \"background_enabled\": " + (filled ? "true" : "false") + ",\n" +
                   "        \"scrolling_enabled\": false,\n" + "        \"scroll_speed\": 100,\n" +
                   "        \"vertical_position\": 63,\n" + "        \"font_scale\": 200\n" + "      }";
    }
    // The groups come in this fixed order, accented text is written as-is, and the file ends with
    // a newline.
    const std::string expected =
        "{\n"
        "  \"version\": 2,\n"
        "  \"counter_colors\": {\n"
        "    \"orange_before_seconds\": 90,\n"
        "    \"red_before_seconds\": 60\n"
        "  },\n"
        "  \"display\": {\n"
        "    \"counter_size_percent\": 160\n"
        "  },\n"
        "  \"branding\": {\n"
        "    \"logo_path\": \"resources/kestrova_logo.png\"\n"
        "  },\n"
        "  \"local_output\": {\n"
        "    \"screen_index\": 0\n"
        "  },\n"
        "  \"messages\": {\n"
        "    \"presets\": [\n" +
        presets +
        "\n"
        "    ]\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(read_file(path), expected);
    EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
    // Loading what was saved must give back equal settings.
    EXPECT_EQ(CounterColorSettings::load(path), settings);
}

TEST_F(AppSettingsTest, SaveReplacesAnOlderFileWhole) {
    // A version 1 file with an unknown group. After a save only the six known groups remain, in
    // order, version becomes 2, and the loaded orange value and the new screen index are kept.
    write_file(path, R"({"version": 1, "counter_colors": {"orange_before_seconds": 10}, "extra": {"kept": false}})");
    auto settings = CounterColorSettings::load(path);
    settings.selected_screen_index = 2;
    settings.save(path);
    const Json document = Json::parse(read_file(path));
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "counter_colors", "display", "branding", "local_output",
                                              "messages"}));
    EXPECT_EQ(document["version"], 2);
    EXPECT_EQ(document["counter_colors"]["orange_before_seconds"], 10);
    EXPECT_EQ(document["local_output"]["screen_index"], 2);
    EXPECT_EQ(document["messages"]["presets"].size(), 4u);
}

TEST_F(AppSettingsTest, FailedSaveKeepsThePreviousFile) {
    CounterColorSettings().save(path);
    const std::string before = read_file(path);
    // A folder in the temporary file's place makes the save throw, and the earlier contents must
    // survive.
    fs::create_directories(folder / "settings.json.tmp");  // the temporary file cannot be made
    CounterColorSettings changed;
    changed.red_before_seconds = 10;
    EXPECT_THROW(changed.save(path), Error);
    EXPECT_EQ(read_file(path), before);
}

// Two fields read as minutes and seconds, three as hours, minutes and seconds. Surrounding and
// inner spaces, a leading plus and unpadded fields are accepted. Minutes may exceed 59 in the
// two-field form: 596523:14 gives 596523 × 60 + 14 = 35791394.
TEST(ParseDuration, ReadsMinutesAndSecondsOrHours) {
    const struct {
        const char* text;
        int seconds;
    } cases[] = {
        {"02:00", 120}, {"1:30", 90},   {"90:00", 5400}, {"1:00:00", 3600},       {" 05:07 ", 307},
        {"+1: 05", 65}, {"0:0:59", 59}, {"00:00", 0},    {"596523:14", 35791394},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_duration(c.text), c.seconds) << c.text;
}

TEST(ParseDuration, RejectsWithTheOperatorMessages) {
    const std::string format = "Utilisez MM:SS ou HH:MM:SS.";
    const std::string range = "Les secondes et minutes intermédiaires doivent être comprises entre 00 et 59.";
    const std::string conversion = "Durée invalide";
    const std::string too_long = "Durée trop longue.";
    // Only the start of each error text is compared. Out-of-range or negative fields give the
    // range message, and a wrong field count or a missing colon gives the format message. Empty,
    // fractional, doubled-sign or overlong fields give the conversion message, and totals past the
    // limit give the too-long message.
    const struct {
        const char* text;
        const std::string& message;
    } cases[] = {
        {"00:60", range},
        {"-1:00", range},
        {"1:-1:00", range},
        {"1:60:00", range},
        {"1:2:3:4", format},
        {"abc", format},
        {"", format},
        {"   ", format},
        {"120", format},
        {"ab:cd", conversion},
        {"1:", conversion},
        {":30", conversion},
        {"1.5:00", conversion},
        {"1:++2", conversion},
        {"+-1:00", conversion},
        {"99999999999999999999:00", conversion},
        {"35791395:00", too_long},
        {"596524:00:00", too_long},
    };
    for (const auto& c : cases) {
        try {
            parse_duration(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message) << c.text;
        }
    }
}

TEST(FormatDuration, WritesMinutesAndSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {120, "02:00"},  {59, "00:59"}, {5400, "90:00"}, {6000, "100:00"},
        {90.9, "01:30"}, {-5, "00:00"}, {0.99, "00:00"}, {360000, "6000:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
    // NaN also shows 00:00, and formatting then parsing 4321 s gives 4321 back.
    EXPECT_EQ(format_duration(std::nan("")), "00:00");
    EXPECT_EQ(parse_duration(format_duration(4321)), 4321);
}

}  // namespace
