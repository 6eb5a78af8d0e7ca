/*
 * Checks the preset record and the preset store: how enumeration texts and colours convert, how
 * Preset::from_dict reads, defaults, converts and clamps loose input, how to_dict writes the
 * stored shape, and how PresetManager loads, rewrites and saves its file. The helpers build
 * version-1 documents whose entries carry only an id and a name unless extra keys are merged in.
 * Store tests write a file in a temporary folder, call load or save, and compare both the result
 * and the file's bytes. Every failure must be an Error that leaves the file exactly as it was.
 */
#include "common/preset_manager.h"

#include <gtest/gtest.h>

#include "common/config.h"
#include "common/error.h"
#include "common/temp_dir.h"

namespace kestrova {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Keys in extra overwrite or add to the id and name, so entry(1, {{"main_display", "clock"}})
// gives an otherwise valid record with one bad field.
Json entry(int id, Json extra = Json::object()) {
    Json out = Json{{"id", id}, {"name", "P" + std::to_string(id)}};
    for (const auto& [key, value] : extra.items()) out[key] = value;
    return out;
}

// Serialises through to_file_text, the same writer the store uses, so a rewritten file can be
// compared byte for byte.
std::string presets_text(const Json& entries) { return to_file_text(Json{{"version", 1}, {"presets", entries}}); }

TEST(Enumerations, TextsAreExactAndCaseSensitive) {
    EXPECT_EQ(to_text(TimerMode::ELAPSED), "elapsed");
    EXPECT_EQ(to_text(TimerStatus::PAUSED), "paused");
    EXPECT_EQ(to_text(DisplaySource::NONE), "none");
    EXPECT_EQ(to_text(BlinkMode::FAST), "fast");
    EXPECT_EQ(display_source_from_text("elapsed"), DisplaySource::ELAPSED);
    EXPECT_EQ(blink_mode_from_text("slow"), BlinkMode::SLOW);
    // Parsing accepts only the exact lower-case words; "Countdown" with a capital fails.
    EXPECT_THROW(display_source_from_text("Countdown"), Error);
    EXPECT_THROW(blink_mode_from_text("clock"), Error);
    EXPECT_EQ(COLORS.front().first, "white");
    EXPECT_EQ(COLORS.back().first, "magenta");
    EXPECT_EQ(color_hex("red"), "#FF3B30");
    // A name outside COLORS gives an empty string instead of an error.
    EXPECT_EQ(color_hex("purple"), "");
}

TEST(PresetRecord, ReadsDefaultsConversionsAndClamps) {
    const Preset bare = Preset::from_dict(Json{{"id", 1}, {"name", "Journal"}});
    EXPECT_EQ(bare.countdown_seconds, 300.0);
    EXPECT_EQ(bare.counter_size_percent, 160);
    EXPECT_EQ(bare.orange_before_seconds, 120);
    EXPECT_EQ(bare.red_before_seconds, 60);
    EXPECT_FALSE(bare.stop_countdown_at_zero);
    EXPECT_EQ(bare.main_display, DisplaySource::COUNTDOWN);
    EXPECT_EQ(bare.secondary_display, DisplaySource::ELAPSED);
    EXPECT_TRUE(bare.application_state.is_object() && bare.application_state.empty());

    // Every field here has the wrong type or lies out of range; reading must convert or correct it
    // instead of failing.
    const Preset read = Preset::from_dict(Json{
        {"id", "2"},
        {"name", 12},
        {"countdown_seconds", "90"},
        {"main_display", "elapsed"},
        {"secondary_display", "none"},
        {"message", {{"text", "Pub"}, {"color", "purple"}, {"blink", "fast"}, {"background_enabled", 1}}},
        {"message_display", {{"scroll_speed", 5}, {"vertical_position", 120}, {"font_scale", 9999}}},
        {"counter_settings", {{"size_percent", 200}, {"orange_before_seconds", -5}, {"stop_at_zero", "false"}}},
        {"application_state", Json::array({1, 2})},
    });
    EXPECT_EQ(read.id, 2);
    // A numeric name becomes its decimal text, and the string id "2" becomes the integer 2.
    EXPECT_EQ(read.name, "12");
    EXPECT_EQ(read.countdown_seconds, 90.0);
    EXPECT_EQ(read.main_display, DisplaySource::ELAPSED);
    EXPECT_EQ(read.secondary_display, DisplaySource::NONE);
    // Reading a preset keeps an unlisted colour exactly as given.
    EXPECT_EQ(read.message.color, "purple");
    EXPECT_EQ(read.message.blink, BlinkMode::FAST);
    EXPECT_TRUE(read.message.background_enabled);
    // Out-of-range display settings move to the nearest bound: speed 5 becomes 20, position 120
    // becomes 100 and scale 9999 becomes 500.
    EXPECT_EQ(read.message_scroll_speed, 20);
    EXPECT_EQ(read.message_vertical_position, 100);
    EXPECT_EQ(read.message_font_scale, 500);
    // A size of 200 reads back as 160, and the later case shows 10 rising to 50.
    EXPECT_EQ(read.counter_size_percent, 160);
    EXPECT_EQ(read.orange_before_seconds, 0);
    EXPECT_TRUE(read.stop_countdown_at_zero);  // any non-empty string counts as true
    // An application_state that is not an object is replaced by an empty object.
    EXPECT_TRUE(read.application_state.is_object() && read.application_state.empty());
    EXPECT_EQ(Preset::from_dict(Json{{"id", 1}, {"name", "x"}, {"counter_settings", {{"size_percent", 10}}}})
                  .counter_size_percent,
              50);
}

TEST(PresetRecord, RejectsMissingKeysBadGroupsAndBadValues) {
    // Each entry fails differently: not an object, no id, no name, an unknown display word, a
    // countdown of "nan", a group that is not an object, and an id text that is not a number.
    const std::vector<Json> bad = {
        Json::array(),
        Json{{"name", "no id"}},
        Json{{"id", 1}},
        Json{{"id", 1}, {"name", "x"}, {"main_display", "clock"}},
        Json{{"id", 1}, {"name", "x"}, {"countdown_seconds", "nan"}},
        Json{{"id", 1}, {"name", "x"}, {"counter_settings", 5}},
        Json{{"id", 1}, {"name", "x"}, {"message", "text"}},
        Json{{"id", "one"}, {"name", "x"}},
    };
    for (const Json& data : bad) EXPECT_THROW(Preset::from_dict(data), Error) << data.dump();
}

TEST(PresetRecord, WritesTheStoredShapeWithoutMessageOrLocalOutput) {
    Preset preset = Preset::from_dict(Json{
        {"id", 3},
        {"name", "Soir\nédition"},
        {"message", {{"text", "old"}}},
        {"message_display", {{"scroll_speed", 50}}},
        {"application_state", {{"local_output_visible", true}, {"message_text", "Bonjour"}, {"z", Json::array()}}},
    });
    // The expected text fixes key order, two-space indent and final newline. It writes whole
    // seconds as 300.0 and escapes the newline but not the accented letter. It also drops the
    // message and message_display groups and removes local_output_visible while keeping the other
    // state keys.
    EXPECT_EQ(to_file_text(preset.to_dict()),
              "{\n"
              "  \"id\": 3,\n"
              "  \"name\": \"Soir\\nédition\",\n"
              "  \"countdown_seconds\": 300.0,\n"
              "  \"main_display\": \"countdown\",\n"
              "  \"secondary_display\": \"elapsed\",\n"
              "  \"counter_settings\": {\n"
              "    \"size_percent\": 160,\n"
              "    \"orange_before_seconds\": 120,\n"
              "    \"red_before_seconds\": 60,\n"
              "    \"stop_at_zero\": false\n"
              "  },\n"
              "  \"application_state\": {\n"
              "    \"message_text\": \"Bonjour\",\n"
              "    \"z\": []\n"
              "  }\n"
              "}\n");
}

TEST(PresetStore, MissingFileLoadsEmptyAndCreatesNothing) {
    TempDir dir;
    PresetManager store(dir / "presets/presets.json");
    EXPECT_TRUE(store.load().empty());
    // Loading a missing file must not create its parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "presets"));
}

TEST(PresetStore, OutOfRangeIdsAreDroppedAndTheFileRewritten) {
    TempDir dir;
    const auto path = dir / "presets.json";
    // Id 9 lies outside 1..8; the other two are valid.
    write_file(path, presets_text(Json::array({entry(3), entry(1), entry(9)})));
    const auto presets = PresetManager(path).load();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].id, 3);  // file order, not sorted
    EXPECT_EQ(presets[1].id, 1);
    // After dropping id 9 the store rewrites the file as exactly the document built from the kept
    // presets.
    EXPECT_EQ(read_file(path), to_file_text(presets_document(presets)));
}

TEST(PresetStore, InvalidFilesFailAndStayByteIdentical) {
    // The out-of-range entry in the third file is not dropped and saved, because the duplicate
    // makes the whole file invalid; the last three are not preset documents at all.
    const std::vector<std::string> files = {
        presets_text(Json::array({entry(2), entry(2)})),
        presets_text(Json::array({entry(1, Json{{"main_display", "clock"}})})),
        presets_text(Json::array({entry(1), entry(9), entry(1)})),
        "[1, 2]",
        "{\"presets\": 3}",
        "{\"presets\": [",
    };
    for (const auto& text : files) {
        TempDir dir;
        const auto path = dir / "presets.json";
        write_file(path, text);
        EXPECT_THROW(PresetManager(path).load(), Error) << text;
        EXPECT_EQ(read_file(path), text);
    }
}

TEST(PresetStore, DuplicateIdsReportTheValidationMessage) {
    TempDir dir;
    const auto path = dir / "presets.json";
    write_file(path, presets_text(Json::array({entry(2), entry(2)})));
    try {
        PresetManager(path).load();
        FAIL() << "expected an error";
    } catch (const Error& error) {
        // Only containment is checked, so the load error may surround the validation text with
        // more words.
        EXPECT_NE(std::string(error.what()).find(PRESET_VALIDATION_MESSAGE), std::string::npos);
    }
}

TEST(PresetStore, SaveValidatesBeforeWriting) {
    TempDir dir;
    const auto path = dir / "presets.json";
    PresetManager store(path);
    std::vector<Preset> nine;
    for (int id = 1; id <= 9; ++id) nine.push_back(Preset::from_dict(entry(id)));
    std::vector<Preset> zero{Preset::from_dict(entry(0))};
    // A valid one-preset file gives a baseline to compare against after each rejected save.
    store.save({nine[0]});
    const std::string before = read_file(path);
    // Nine presets exceed eight and include id 9; id 0 is below the range.
    for (const auto& invalid : {nine, zero}) {
        try {
            store.save(invalid);
            FAIL() << "expected a validation error";
        } catch (const Error& error) {
            // Unlike the load error, the save error must equal the validation text exactly.
            EXPECT_STREQ(error.what(), PRESET_VALIDATION_MESSAGE);
        }
        EXPECT_EQ(read_file(path), before);
    }
}

TEST(PresetStore, SaveDropsLegacyMessageGroupsAndRoundTrips) {
    TempDir dir;
    const auto path = dir / "presets.json";
    write_file(path, presets_text(Json::array({entry(1, Json{{"message", {{"text", "x"}}},
                                                             {"message_display", {{"font_scale", 300}}}})})));
    PresetManager store(path);
    auto presets = store.load();
    store.save(presets);
    const std::string text = read_file(path);
    // No "message" text is left after a load and save, so the legacy groups are not carried
    // through.
    EXPECT_EQ(text.find("message"), std::string::npos);
    store.save({});
    // An empty list still writes the version and an empty presets array.
    EXPECT_EQ(read_file(path), "{\n  \"version\": 1,\n  \"presets\": []\n}\n");
}

}  // namespace
}  // namespace kestrova
