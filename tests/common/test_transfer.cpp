/*
 * Checks export and import of the two transfer files. The emissions file holds a list of presets,
 * and the plateau messages file holds exactly four message records. Each test works in its own
 * folder under the system temporary directory and compares either the exact French error texts
 * held in the constants or the imported values. Imports check the envelope first (format, version,
 * list), then the records in order, and report only the first failure. Exports validate before
 * writing and go through a temporary file beside the target, so a failed export leaves an existing
 * file byte-identical and creates none.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/error.h"
#include "common/temp_dir.h"
#include "common/preset_manager.h"
#include "common/transfer.h"

namespace fs = std::filesystem;
using namespace kestrova;

namespace {

// These must equal the thrown texts to the byte; most tests compare whole messages, a few compare
// only the start.
const std::string VALIDATION = "Les pré-réglages doivent avoir des identifiants uniques de 1 à 8.";
const std::string WRONG_KIND = "Ce fichier n'est pas un export Kestrova de cette catégorie.";
const std::string NO_LIST = "Le fichier ne contient pas de liste valide.";
const std::string UNREADABLE = "Impossible de lire le fichier : ";
const std::string TOO_LARGE = "Le fichier est trop volumineux.";
const std::string NOT_FOUR = "Le fichier doit contenir les quatre messages plateau.";
const std::string TEXT_INVALID = "Le texte d'un message plateau est invalide (50 caractères maximum).";
const std::string LOOK_INVALID = "La couleur ou le clignotement d'un message est invalide.";

using kestrova::testing::read_file;
using kestrova::testing::write_file;

std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// The failure message of an operation that must fail with a kestrova::Error.
template <typename Operation>
std::string failure_of(Operation operation) {
    try {
        operation();
    } catch (const Error& error) {
        return error.what();
    }
    return "<no failure>";
}

// Version-1 envelope for the emissions format; the list goes in as given, valid or not.
Json emissions_file(Json presets) {
    return Json{{"format", "kestrova-emissions"}, {"version", 1}, {"presets", std::move(presets)}};
}

// Every field is in range and of the right type, and this key order is the one exported records
// must reproduce.
Json valid_record() {
    return Json{
        {"text", "Pause pub"},        {"color", "red"},      {"blink", "slow"},         {"background_enabled", true},
        {"scrolling_enabled", false}, {"scroll_speed", 120}, {"vertical_position", 40}, {"font_scale", 250}};
}

Json messages_file(Json records) {
    return Json{{"format", "kestrova-messages-plateau"}, {"version", 1}, {"messages", std::move(records)}};
}

Json four_valid_records() {
    return Json::array({valid_record(), valid_record(), valid_record(), valid_record()});
}

// items() follows the object's stored key order, so comparing these lists checks order as well as
// names.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep folders apart between tests and between concurrent
        // runs; removing first clears leftovers from an earlier run.
        folder = fs::temp_directory_path() /
                 ("kestrova_transfer_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = folder / "export.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path write_json_file(const Json& document) {
        // Every call overwrites the same fixture path, so each case replaces the previous case's
        // file.
        write_file(path, document.dump(2));
        return path;
    }

    fs::path folder;
    fs::path path;
};

Preset sample_preset(int id) {
    Preset preset;
    preset.id = id;
    // The newline in the name, the half second and the local_output_visible flag exercise
    // escaping, fractional output and the flag being dropped on import.
    preset.name = "JT\nSoir " + std::to_string(id);
    preset.countdown_seconds = 1800.5;
    preset.main_display = DisplaySource::ELAPSED;
    preset.secondary_display = DisplaySource::NONE;
    preset.counter_size_percent = 120;
    preset.orange_before_seconds = 300;
    preset.red_before_seconds = 30;
    preset.stop_countdown_at_zero = true;
    preset.application_state = Json{{"message_text", "Régie"}, {"local_output_visible", true}};
    return preset;
}

TEST_F(TransferTest, EmissionsRoundTrip) {
    const std::vector<Preset> presets{sample_preset(3), sample_preset(1)};
    export_emissions(path, presets);

    const std::string text = read_file(path);
    // The export must begin with format, version and then presets, in that order and with this
    // indentation.
    EXPECT_EQ(text.rfind("{\n  \"format\": \"kestrova-emissions\",\n  \"version\": 1,\n  \"presets\": [\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("\"countdown_seconds\": 1800.5"), std::string::npos);
    EXPECT_NE(text.find("Régie"), std::string::npos);  // not escaped
    EXPECT_EQ(Json::parse(text)["presets"], presets_document(presets)["presets"]);
    // No temporary file may remain after a successful export.
    EXPECT_FALSE(fs::exists(folder / "export.json.tmp"));

    const auto imported = import_emissions(path);
    ASSERT_EQ(imported.size(), 2u);
    for (std::size_t i = 0; i < imported.size(); ++i) {
        Preset expected = presets[i];
        // A round trip changes only the dropped flag; the order 3 then 1 is kept.
        expected.application_state.erase("local_output_visible");
        EXPECT_EQ(imported[i], expected);
    }
}

TEST_F(TransferTest, InvalidPresetListIsNotExported) {
    write_file(path, "previous export\n");
    Preset nine = sample_preset(9);
    Preset zero = sample_preset(0);
    std::vector<Preset> too_many;
    for (int id = 1; id <= 8; ++id) too_many.push_back(sample_preset(id));
    too_many.push_back(sample_preset(1));
    // Id 9, id 0, a duplicate pair, and nine presets whose last repeats id 1 all fail the same
    // validation.
    const std::vector<std::vector<Preset>> lists{{nine}, {zero}, {sample_preset(2), sample_preset(2)}, too_many};
    for (const auto& list : lists) {
        EXPECT_EQ(failure_of([&] { export_emissions(path, list); }), VALIDATION);
        EXPECT_EQ(read_file(path), "previous export\n");
    }
    // A failed export to a new path must not leave a file behind.
    EXPECT_EQ(failure_of([&] { export_emissions(folder / "new.json", {nine}); }), VALIDATION);
    EXPECT_FALSE(fs::exists(folder / "new.json"));
}

TEST_F(TransferTest, EmissionsImportChecksEachPreset) {
    const std::string invalid = "Préréglages d'émissions invalides : ";
    // Entries that are not objects get their own message with no prefix. Id problems, including a
    // numeric id text far beyond the range, give the prefix followed by the validation text. Every
    // other bad field gives the prefix plus some detail.
    const struct {
        Json presets;
        // Compared as a prefix because some messages go on with a detail after the fixed text.
        std::string message;  // a prefix of the failure text
    } cases[] = {
        {Json::array({Json{{"id", 1}, {"name", "A"}}, 3}), "Un préréglage d'émission est invalide."},
        {Json::array({Json{{"id", 1}, {"name", "A"}}, "B"}), "Un préréglage d'émission est invalide."},
        {Json::array({Json{{"id", 2}, {"name", "A"}}, Json{{"id", 2}, {"name", "B"}}}), invalid + VALIDATION},
        {Json::array({Json{{"id", 9}, {"name", "A"}}}), invalid + VALIDATION},
        {Json::array({Json{{"id", "4000000000"}, {"name", "A"}}}), invalid + VALIDATION},
        {Json::array({Json{{"id", 1}}}), invalid},
        {Json::array({Json{{"name", "A"}}}), invalid},
        {Json::array({Json{{"id", 1}, {"name", "A"}, {"main_display", "clock"}}}), invalid},
        {Json::array({Json{{"id", 1}, {"name", "A"}, {"countdown_seconds", "soon"}}}), invalid},
        {Json::array({Json{{"id", 1}, {"name", "A"}, {"counter_settings", 5}}}), invalid},
        {Json::array({Json{{"id", 1}, {"name", "A"}, {"message", {{"blink", "often"}}}}}), invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presets.dump());
        write_json_file(emissions_file(c.presets));
        const std::string message = failure_of([&] { import_emissions(path); });
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        if (c.message == invalid) {
            EXPECT_GT(message.size(), invalid.size());
        }
    }
}

TEST_F(TransferTest, EmissionsImportAppliesTheReadingDefaults) {
    write_json_file(emissions_file(Json::array(
        {Json{{"id", 5}, {"name", "Sans réglages"}, {"countdown_seconds", "90"}},
         Json{{"id", 2}, {"name", 7}, {"counter_settings", {{"size_percent", 200}, {"orange_before_seconds", -5}}}}})));
    // Import applies the same defaults, conversions and clamps as Preset::from_dict, and keeps
    // file order.
    const auto presets = import_emissions(path);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].id, 5);  // file order, not sorted
    EXPECT_EQ(presets[0].countdown_seconds, 90.0);
    EXPECT_EQ(presets[0].counter_size_percent, 160);
    EXPECT_EQ(presets[0].orange_before_seconds, 120);
    EXPECT_EQ(presets[0].red_before_seconds, 60);
    EXPECT_FALSE(presets[0].stop_countdown_at_zero);
    EXPECT_EQ(presets[1].name, "7");
    EXPECT_EQ(presets[1].counter_size_percent, 160);
    EXPECT_EQ(presets[1].orange_before_seconds, 0);

    write_json_file(emissions_file(Json::array()));
    EXPECT_TRUE(import_emissions(path).empty());
}

TEST_F(TransferTest, FilesOfAnotherKindAreRefused) {
    // Format and version must match exactly: another kind, version 2, a string or boolean version,
    // a capitalised format, a missing field, or a top-level value that is not an object all give
    // WRONG_KIND. Only once the envelope matches is the list checked: an object instead of an
    // array, a missing list, or the other kind's key give NO_LIST.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {messages_file(four_valid_records()).dump(), WRONG_KIND},
        {R"({"format": "kestrova-emissions", "version": 2, "presets": []})", WRONG_KIND},
        {R"({"format": "kestrova-emissions", "version": "1", "presets": []})", WRONG_KIND},
        {R"({"format": "kestrova-emissions", "version": true, "presets": []})", WRONG_KIND},
        {R"({"format": "Kestrova-Emissions", "version": 1, "presets": []})", WRONG_KIND},
        {R"({"version": 1, "presets": []})", WRONG_KIND},
        {R"({"format": "kestrova-emissions", "presets": []})", WRONG_KIND},
        {R"([{"format": "kestrova-emissions", "version": 1, "presets": []}])", WRONG_KIND},
        {R"("kestrova-emissions")", WRONG_KIND},
        {R"({"format": "kestrova-emissions", "version": 1, "presets": {"1": {}}})", NO_LIST},
        {R"({"format": "kestrova-emissions", "version": 1})", NO_LIST},
        {R"({"format": "kestrova-emissions", "version": 1, "messages": []})", NO_LIST},
    };
    for (const auto& c : cases) {
        write_file(path, c.text);
        EXPECT_EQ(failure_of([&] { import_emissions(path); }), c.message) << c.text;
    }
    write_json_file(emissions_file(Json::array()));
    // The messages importer refuses an emissions envelope in the same way.
    EXPECT_EQ(failure_of([&] { import_messages(path); }), WRONG_KIND);
    write_file(path, R"({"format": "kestrova-messages-plateau", "version": 1, "messages": null})");
    EXPECT_EQ(failure_of([&] { import_messages(path); }), NO_LIST);
}

TEST_F(TransferTest, UnreadableFilesAreReportedWithTheirCause) {
    const std::string missing = failure_of([&] { import_emissions(folder / "absent.json"); });
    // The cause is the system's error text for the failed open.
    EXPECT_EQ(missing, UNREADABLE + std::strerror(ENOENT));
    // Importing must not create the missing file.
    EXPECT_FALSE(fs::exists(folder / "absent.json"));

    fs::create_directories(folder / "a_folder.json");
    const std::string directory = failure_of([&] { import_messages(folder / "a_folder.json"); });
    EXPECT_EQ(directory, UNREADABLE + std::strerror(EISDIR));

    // Each text, including 300 nested brackets, fails while being parsed; the message keeps the
    // unreadable prefix and adds the parser's detail.
    for (const std::string& text : {std::string("{\"format\": "), std::string(""),
                                    std::string("{\"format\": \"kestrova-emissions\", \"version\": 1, \"presets\": "
                                                "[{\"id\": 1, \"name\": \"\xc3\x28\"}]}"),
                                    repeat("[", 300) + repeat("]", 300)}) {
        write_file(path, text);
        const std::string message = failure_of([&] { import_emissions(path); });
        EXPECT_EQ(message.substr(0, UNREADABLE.size()), UNREADABLE) << text;
        EXPECT_GT(message.size(), UNREADABLE.size());
    }
}

TEST_F(TransferTest, SizeLimitIsOneMillionBytes) {
    const std::string body = messages_file(four_valid_records()).dump();
    // Trailing spaces are valid JSON whitespace and pad the file to exactly the limit, which is
    // still accepted.
    write_file(path, body + std::string(1'000'000 - body.size(), ' '));
    ASSERT_EQ(fs::file_size(path), 1'000'000u);
    EXPECT_EQ(import_messages(path)[0].text, "Pause pub");

    // One byte more is refused with TOO_LARGE.
    write_file(path, body + std::string(1'000'001 - body.size(), ' '));
    EXPECT_EQ(failure_of([&] { import_messages(path); }), TOO_LARGE);
}

TEST_F(TransferTest, ReadingStopsAtTheLimitWhateverTheReportedSize) {
    // A device reports no size and never ends: only a bounded read can end it.
    EXPECT_EQ(failure_of([&] { import_messages("/dev/zero"); }), TOO_LARGE);
}

TEST_F(TransferTest, MessageRecordsAreCheckedStrictly) {
    // with replaces one field, patched merges several and without removes one, each starting from
    // a valid record.
    const auto with = [](const char* key, Json value) {
        Json record = valid_record();
        record[key] = std::move(value);
        return record;
    };
    const auto patched = [](const Json& patch) {
        Json record = valid_record();
        record.update(patch);
        return record;
    };
    const auto without = [](const char* key) {
        Json record = valid_record();
        record.erase(key);
        return record;
    };
    const auto option = [](const char* key) { return std::string("L'option ") + key + " d'un message est invalide."; };
    const auto setting = [](const char* key) {
        return std::string("Le réglage ") + key + " d'un message est invalide.";
    };
    // The text limit counts characters, not bytes: 51 two-byte letters fail, while 50 pass in a
    // later test. Colour names are case-sensitive. Booleans must be real JSON booleans, so 1 and
    // "true" fail. Settings must be in-range integers: scroll_speed 19, 301 and "100" fail,
    // vertical_position -1 and a value past the signed range fail, and font_scale 100.0 and true
    // fail.
    const struct {
        Json record;
        // The last cases show the order of checks within a record: text, then colour and blink,
        // then options, then settings in field order.
        std::string message;
    } cases[] = {
        {with("text", repeat("é", 51)), TEXT_INVALID},
        {with("text", 12), TEXT_INVALID},
        {without("text"), TEXT_INVALID},
        {with("color", "purple"), LOOK_INVALID},
        {with("color", "Red"), LOOK_INVALID},
        {without("color"), LOOK_INVALID},
        {with("blink", "often"), LOOK_INVALID},
        {with("blink", Json()), LOOK_INVALID},
        {with("background_enabled", 1), option("background_enabled")},
        {with("background_enabled", "true"), option("background_enabled")},
        {without("scrolling_enabled"), option("scrolling_enabled")},
        {with("scroll_speed", 301), setting("scroll_speed")},
        {with("scroll_speed", 19), setting("scroll_speed")},
        {with("scroll_speed", "100"), setting("scroll_speed")},
        {with("vertical_position", -1), setting("vertical_position")},
        {with("vertical_position", 18446744073709551615ull), setting("vertical_position")},
        {with("font_scale", 100.0), setting("font_scale")},
        {with("font_scale", true), setting("font_scale")},
        {without("font_scale"), setting("font_scale")},
        // The first failing check of a record wins.
        {patched({{"text", 3}, {"color", "purple"}}), TEXT_INVALID},
        {patched({{"scroll_speed", 0}, {"background_enabled", 0}}), option("background_enabled")},
        {patched({{"scroll_speed", 0}, {"font_scale", 0}}), setting("scroll_speed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.dump());
        Json records = four_valid_records();
        // Only the third record varies; the other three stay valid.
        records[2] = c.record;
        write_json_file(messages_file(records));
        EXPECT_EQ(failure_of([&] { import_messages(path); }), c.message);
    }

    // Records are checked in order: the second record's fault is reported first.
    Json records = four_valid_records();
    records[1] = with("color", "purple");
    records[3] = with("text", 1);
    write_json_file(messages_file(records));
    // The error names record 1's colour, not record 3's text.
    EXPECT_EQ(failure_of([&] { import_messages(path); }), LOOK_INVALID);
}

TEST_F(TransferTest, MessageFilesMustHoldFourRecords) {
    // Shape is checked for the whole list before any record's content, so a last record that is
    // not an object gives NOT_FOUR even though the first record has a bad text.
    const Json lists[] = {
        Json::array({valid_record(), valid_record(), valid_record()}),
        Json::array({valid_record(), valid_record(), valid_record(), valid_record(), valid_record()}),
        Json::array(),
        Json::array({valid_record(), valid_record(), valid_record(), "Pause pub"}),
        // A record that is not an object outranks an invalid record before it.
        Json::array({Json{{"text", 5}}, valid_record(), valid_record(), Json()}),
    };
    for (const auto& list : lists) {
        write_json_file(messages_file(list));
        EXPECT_EQ(failure_of([&] { import_messages(path); }), NOT_FOUR) << list.dump();
    }
}

TEST_F(TransferTest, ImportedMessagesAreNormalised) {
    Json records = four_valid_records();
    // An unknown key is ignored on import and absent from to_dict.
    records[0]["note"] = "pour la régie";
    // Keys are out of order and values sit at the accepted bounds: 50 characters, scale 500,
    // position 0, speed 20.
    records[1] = Json{{"font_scale", 500},         {"vertical_position", 0},      {"scroll_speed", 20},
                      {"scrolling_enabled", true}, {"background_enabled", false}, {"blink", "none"},
                      {"color", "light_gray"},     {"text", repeat("é", 50)}};
    records[2]["vertical_position"] = 100;
    records[3]["text"] = "";
    write_json_file(messages_file(records));

    const auto presets = import_messages(path);
    EXPECT_EQ(presets[0].to_dict(), valid_record());
    // to_dict writes keys in the fixed order, whatever order the file used.
    EXPECT_EQ(keys_of(presets[1].to_dict()), keys_of(valid_record()));
    EXPECT_EQ(presets[1].text, repeat("é", 50));
    EXPECT_EQ(presets[1].color, "light_gray");
    EXPECT_EQ(presets[1].font_scale, 500);
    EXPECT_EQ(presets[1].vertical_position, 0);
    EXPECT_EQ(presets[1].scroll_speed, 20);
    EXPECT_TRUE(presets[1].scrolling_enabled);
    EXPECT_EQ(presets[2].vertical_position, 100);
    // An empty text is allowed and makes the record count as empty.
    EXPECT_TRUE(presets[3].empty());
}

TEST_F(TransferTest, MessagesRoundTrip) {
    // Value-initialised, so all four records start from their defaults; only records 0 and 2
    // change.
    MessagePresets presets{};
    presets[0].text = "Antenne dans 10 s";
    presets[0].color = "yellow";
    presets[0].blink = "fast";
    presets[2].text = repeat("€", 50);
    presets[2].scrolling_enabled = true;
    presets[2].scroll_speed = 300;
    export_messages(path, presets);

    const Json document = Json::parse(read_file(path));
    // Envelope keys in order: format, version, messages.
    EXPECT_EQ(keys_of(document), (std::vector<std::string>{"format", "version", "messages"}));
    EXPECT_EQ(document["format"], "kestrova-messages-plateau");
    EXPECT_EQ(document["version"], 1);
    ASSERT_EQ(document["messages"].size(), 4u);
    EXPECT_EQ(document["messages"][2], presets[2].to_dict());
    EXPECT_NE(read_file(path).find("€"), std::string::npos);
    // Importing the export gives back equal records.
    EXPECT_EQ(import_messages(path), presets);
}

TEST_F(TransferTest, UncheckedMessagesAreNotExported) {
    write_file(path, "previous export\n");
    const auto with = [](auto change) {
        MessagePresets presets{};
        change(presets[1]);
        return presets;
    };
    // Export applies the import rules with the same messages; both the existing target and a new
    // path must be left untouched.
    const struct {
        MessagePresets presets;
        std::string message;
    } cases[] = {
        {with([](MessagePreset& p) { p.color = "purple"; }), LOOK_INVALID},
        {with([](MessagePreset& p) { p.blink = "Slow"; }), LOOK_INVALID},
        {with([](MessagePreset& p) { p.text = repeat("a", 51); }), TEXT_INVALID},
        {with([](MessagePreset& p) { p.font_scale = 49; }), "Le réglage font_scale d'un message est invalide."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_of([&] { export_messages(path, c.presets); }), c.message);
        EXPECT_EQ(read_file(path), "previous export\n");
        EXPECT_EQ(failure_of([&] { export_messages(folder / "new.json", c.presets); }), c.message);
        EXPECT_FALSE(fs::exists(folder / "new.json"));
    }
}

TEST_F(TransferTest, FailedWritesKeepTheTargetAsItWas) {
    // No folder is created on the operator's behalf.
    const fs::path nowhere = folder / "missing" / "export.json";
    EXPECT_THROW(export_messages(nowhere, MessagePresets{}), Error);
    EXPECT_THROW(export_emissions(nowhere, {sample_preset(1)}), Error);
    EXPECT_FALSE(fs::exists(folder / "missing"));

    write_file(path, "previous export\n");
    // A folder at the temporary file's path makes creating that file fail, and the existing target
    // must stay as it was.
    fs::create_directories(folder / "export.json.tmp");  // the temporary file cannot be made
    EXPECT_THROW(export_messages(path, MessagePresets{}), Error);
    EXPECT_THROW(export_emissions(path, {sample_preset(1)}), Error);
    EXPECT_EQ(read_file(path), "previous export\n");
}

}  // namespace
