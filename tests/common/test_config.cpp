/*
 * Tests the conversion and JSON helpers from common/config.h. These cover lenient conversions from
 * JSON values to whole numbers, numbers, truth values and text, and the text form of doubles. They
 * also cover the indented file layout, the compact ASCII line, the parser's limits, and
 * read_json/write_json on disk. Each conversion test lists inputs with their expected results,
 * then inputs that must throw Error. Each file test works in its own TempDir.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/error.h"
#include "common/temp_dir.h"

namespace kestrova {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(Conversions, WholeNumberAcceptsWhatTheRulesAllow) {
    // Fractions truncate toward zero (3.9 gives 3, -3.9 gives -3). Strings may have surrounding
    // whitespace and one leading sign. Booleans count as 1 and 0.
    const std::vector<std::pair<Json, long long>> cases = {
        {Json(42), 42},         {Json(-7), -7},        {Json(3.9), 3},       {Json(-3.9), -3},
        {Json(" 12 "), 12},     {Json("+5"), 5},       {Json("-5"), -5},     {Json(true), 1},
        {Json(false), 0},       {Json("\t7\n"), 7},    {Json(0.0), 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(to_whole_number(value), expected) << value.dump();
}

TEST(Conversions, WholeNumberRejectsEverythingElse) {
    // Rejections cover malformed or fractional strings, the empty string, null and containers.
    // They also cover values beyond the long long range, both as a double (1e300) and as a
    // 20-digit string.
    for (const Json& value : {Json("1.5"), Json("abc"), Json(""), Json("++1"), Json("1 2"), Json(nullptr),
                              Json::array(), Json::object(), Json(1e300), Json("99999999999999999999")}) {
        EXPECT_THROW(to_whole_number(value), Error) << value.dump();
    }
}

// Unlike to_whole_number, strings may hold a fraction or an exponent. The result must still be
// finite, so "nan", "inf" and "1e999" (which overflows a double) all throw.
TEST(Conversions, NumberAcceptsFiniteDecimalsOnly) {
    EXPECT_EQ(to_number(Json("90")), 90.0);
    EXPECT_EQ(to_number(Json(" 12.5 ")), 12.5);
    EXPECT_EQ(to_number(Json("1e3")), 1000.0);
    EXPECT_EQ(to_number(Json(7)), 7.0);
    EXPECT_EQ(to_number(Json(true)), 1.0);
    for (const Json& value : {Json("nan"), Json("inf"), Json("-inf"), Json("1e999"), Json("x"), Json(""),
                              Json(nullptr), Json::array()}) {
        EXPECT_THROW(to_number(value), Error) << value.dump();
    }
}

// Falsiness comes from the JSON value itself, not from parsing text. The strings "false" and "0"
// and an array holding 0 are all true.
TEST(Conversions, TruthValueFollowsTheFalsyList) {
    for (const Json& value : {Json(false), Json(nullptr), Json(0), Json(0.0), Json(""), Json::array(), Json::object()}) {
        EXPECT_FALSE(to_truth(value)) << value.dump();
    }
    for (const Json& value : {Json(true), Json(1), Json(-0.5), Json("false"), Json("0"), Json::array({0})}) {
        EXPECT_TRUE(to_truth(value)) << value.dump();
    }
}

// Numbers are rendered as their text (12 gives "12", 2.5 gives "2.5"). Null and objects have no
// text form and throw.
TEST(Conversions, TextTakesStringsAndNumbers) {
    EXPECT_EQ(to_text_value(Json("Journal")), "Journal");
    EXPECT_EQ(to_text_value(Json(12)), "12");
    EXPECT_EQ(to_text_value(Json(2.5)), "2.5");
    EXPECT_THROW(to_text_value(Json(nullptr)), Error);
    EXPECT_THROW(to_text_value(Json::object()), Error);
}

// Doubles print as the shortest text that reads back to the same value, always with a fraction or
// an exponent so they stay floats. 300.0 keeps ".0", 1e15 is written in full while 1e16 becomes
// "1e+16", and 0.0001 stays plain while 1e-05 switches to an exponent. NaN becomes null.
TEST(DoubleText, ShortestRoundTripWithFractionOrExponent) {
    const std::vector<std::pair<double, std::string>> cases = {
        {300.0, "300.0"},     {12.5, "12.5"},   {0.0001, "0.0001"}, {1e-05, "1e-05"},
        {1e16, "1e+16"},      {1e15, "1000000000000000.0"},         {0.1, "0.1"},
        {-0.0, "-0.0"},       {-2.75, "-2.75"}, {1.5e300, "1.5e+300"}, {123456789.125, "123456789.125"},
        {0.30000000000000004, "0.30000000000000004"},               {NAN, "null"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(format_json_double(value), text);
        // The round trip is checked only for finite values, since "null" cannot be read back by
        // stod.
        if (std::isfinite(value)) {
            EXPECT_EQ(std::stod(text), value) << text;
        }
    }
}

TEST(JsonText, FileFormMatchesTheStoredLayout) {
    Json data = Json::object();
    data["version"] = 1;
    data["name"] = "Matinale «été» 🎙";
    data["seconds"] = 300.0;
    data["on"] = true;
    data["none"] = nullptr;
    data["empty_list"] = Json::array();
    data["empty_object"] = Json::object();
    data["list"] = Json::array({1, 2.5, "a\"b\\c\n\x01"});
    EXPECT_EQ(to_file_text(data),
              "{\n"
              "  \"version\": 1,\n"
              "  \"name\": \"Matinale «été» 🎙\",\n"
              "  \"seconds\": 300.0,\n"
              "  \"on\": true,\n"
              "  \"none\": null,\n"
              "  \"empty_list\": [],\n"
              "  \"empty_object\": {},\n"
              "  \"list\": [\n"
              "    1,\n"
              "    2.5,\n"
              "    \"a\\\"b\\\\c\\n\\u0001\"\n"
              "  ]\n"
              "}\n");
}

TEST(JsonText, CompactFormIsOneAsciiLine) {
    Json data = Json::object();
    data["main"] = "05:00";
    data["message"] = Json{{"text", "É🎙"}, {"scale", 1.0}, {"list", Json::array({1, false})}};
    data["revision"] = 3;
    EXPECT_EQ(to_compact_ascii_text(data),
              R"({"main": "05:00", "message": {"text": "\u00c9\ud83c\udf99", "scale": 1.0, "list": [1, false]}, "revision": 3})");
}

// Nesting 100000 levels deep must throw Error, while 100 levels parse. A lone 0xFF byte is not
// valid UTF-8, and a trailing comma is rejected.
TEST(JsonText, ParsingRejectsHostileInputWithAnError) {
    EXPECT_THROW(parse_json_text(std::string(100000, '[') + std::string(100000, ']')), Error);
    EXPECT_THROW(parse_json_text("{\"a\": \"\xff\"}"), Error);
    EXPECT_THROW(parse_json_text("{\"a\": 1,}"), Error);
    EXPECT_NO_THROW(parse_json_text(std::string(100, '[') + std::string(100, ']')));
}

TEST(JsonFiles, MissingFileGivesTheFallbackAndCreatesNothing) {
    TempDir dir;
    const auto path = dir / "sub/none.json";
    // A missing file returns the fallback unchanged, and reading must not create the parent
    // directories.
    EXPECT_EQ(read_json(path, Json{{"x", 1}}), (Json{{"x", 1}}));
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST(JsonFiles, WriteThenReadKeepsOrderAndTypes) {
    TempDir dir;
    const auto path = dir / "a/b/data.json";
    Json data = Json::object();
    data["z"] = 1;
    data["a"] = 2.0;
    // write_json creates the missing a/b directories. The integer 1 and the float 2.0 keep their
    // types through the round trip because 2.0 is written with its fraction.
    write_json(path, data);
    EXPECT_EQ(read_file(path), "{\n  \"z\": 1,\n  \"a\": 2.0\n}\n");
    const Json back = read_json(path, Json());
    EXPECT_EQ(back.begin().key(), "z");
    EXPECT_TRUE(back["a"].is_number_float());
    // The write goes through a sibling ".tmp" file, which must be gone once the write succeeds.
    EXPECT_FALSE(std::filesystem::exists(dir / "a/b/data.json.tmp"));
}

TEST(JsonFiles, ReadErrorsNameTheFile) {
    TempDir dir;
    const auto path = dir / "broken.json";
    write_file(path, "{ not json");
    try {
        read_json(path, Json());
        FAIL() << "expected an error";
    } catch (const Error& error) {
        // The message must contain the full path of the file that failed to parse.
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
}

TEST(JsonFiles, FailedWriteLeavesTheOldFileIntact) {
    TempDir dir;
    const auto path = dir / "keep.json";
    write_file(path, "{\"old\": true}\n");
    std::filesystem::create_directories(dir / "keep.json.tmp");  // the temporary file cannot be created
    // write_json must throw Error here and leave the existing content exactly as it was.
    EXPECT_THROW(write_json(path, Json{{"new", 1}}), Error);
    EXPECT_EQ(read_file(path), "{\"old\": true}\n");
}

}  // namespace
}  // namespace kestrova
