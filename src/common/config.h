#pragma once
// Conversion of values read from JSON files, and the JSON file primitives.
// The same rules serve presets.json, settings.json and the transfer files.
#include <filesystem>
#include <string>

#include "common/error.h"
#include "common/models.h"

namespace kestrova {

// Whole number: integer; a number with a fraction truncated toward zero; a
// string holding a decimal whole number (blanks and sign allowed); true and
// false as 1 and 0. Anything else throws kestrova::Error.
long long to_whole_number(const Json& value);
// Number: any finite JSON number; a string holding a finite decimal number;
// true and false as 1.0 and 0.0. Anything else throws kestrova::Error.
double to_number(const Json& value);
// Truth value: false, null, 0, 0.0, "", [] and {} are false; all else true.
bool to_truth(const Json& value);
// Text: a string unchanged, a number as its decimal text; other values throw.
std::string to_text_value(const Json& value);

// Clamps a whole number into [low, high].
int clamp_whole(long long value, int low, int high);

// A whole-number conversion clamped into [low, high].
inline auto whole_in(int low, int high) {
    return [low, high](const Json& value) { return clamp_whole(to_whole_number(value), low, high); };
}

// Converts `object[key]` into `target` when the key is present; a failure
// names the key, so the operator learns which value is wrong.
template <typename Convert, typename Target>
void read_optional(const Json& object, const char* key, Convert convert, Target& target) {
    const auto found = object.find(key);
    if (found == object.end()) return;
    try {
        target = convert(*found);
    } catch (const Error& error) {
        throw Error(std::string("« ") + key + " » : " + error.what());
    }
}

// A group of a document: an empty object when absent; anything but an
// object is an error.
const Json& object_group(const Json& document, const char* key);

// Shortest text that reads back to the same double, always with a fraction
// or an exponent: 300.0, 12.5, 0.0001, 1e-05, 1e+16. Non-finite values,
// which JSON cannot hold, are written as null.
std::string format_json_double(double value);

// The file form: two-space indentation, ": " after keys, non-ASCII as is,
// [] and {} for empty containers, one final line feed.
std::string to_file_text(const Json& data);
// The one-line network form: ", " between members, ": " after keys, pure
// ASCII with \u escapes (surrogate pairs above U+FFFF).
std::string to_compact_ascii_text(const Json& data);

// Parses UTF-8 JSON text; rejects nesting deeper than a sane limit so that
// hostile input cannot exhaust the stack. Throws kestrova::Error.
Json parse_json_text(const std::string& text);

// Returns `fallback` when no file exists at `path` (creating nothing);
// otherwise parses the whole file. Throws kestrova::Error naming the file.
Json read_json(const std::filesystem::path& path, const Json& fallback);
// Writes atomically: "<name>.tmp", flushed to disk, renamed over the target.
// A failed write throws kestrova::Error and leaves the old file intact.
void write_json(const std::filesystem::path& path, const Json& data);

}  // namespace kestrova
