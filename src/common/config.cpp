/*
 * Converts loosely typed JSON values into whole numbers, numbers, truth values and texts, with
 * French messages when a value does not fit, and reads and writes JSON files. Output goes through
 * a local writer: append_value walks the tree, append_string re-encodes each string from its
 * decoded code points, and format_json_double prints floats so they keep a decimal point.
 * to_file_text gives the indented form written to disk, and to_compact_ascii_text a one-line form
 * with everything above 0x7E escaped. read_json parses with a nesting limit and treats a missing
 * file as its fallback. write_json writes a temporary file, syncs it and renames it over the
 * target.
 */
#include "common/config.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "common/error.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kestrova {
namespace {

// Nesting limit enforced by the callback given to the parser in parse_json_text.
constexpr std::size_t MAX_JSON_DEPTH = 256;

std::string_view strip_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string shown(const Json& value) {
    // The replace error handler lets dump print a string holding invalid UTF-8 instead of throwing
    // while an error message is being built. The text is capped at 60 bytes, 57 kept plus "...".
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

[[noreturn]] void conversion_failure(const char* expected, const Json& value) {
    throw Error(std::string(expected) + " attendu, reçu " + shown(value));
}

// Appends one code point as \uXXXX (lowercase hex), split into a surrogate
// pair above the Basic Multilingual Plane.
void append_unicode_escape(std::string& out, char32_t code) {
    char buffer[16];
    if (code > 0xFFFF) {
        code -= 0x10000;
        std::snprintf(buffer, sizeof buffer, "\\u%04x\\u%04x", 0xD800 + static_cast<unsigned>(code >> 10),
                      0xDC00 + static_cast<unsigned>(code & 0x3FF));
    } else {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(code));
    }
    out += buffer;
}

// Decodes one UTF-8 sequence at text[i]; invalid bytes read as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        code = lead & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The sequence needs bytes i+1 through i+extra. When the text ends first, the lead byte alone
    // becomes U+FFFD.
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            // On any bad sequence the index moves past the lead byte only, so the following bytes
            // are decoded again as sequences of their own.
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (c & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms, values above U+10FFFF and surrogate code points are refused. Example: C0 80
    // decodes to 0, which is below the two-byte minimum 0x80, so it reads as U+FFFD.
    if (code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return code;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void append_string(std::string& out, std::string_view text, bool ascii) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t code = next_code_point(text, i);
        switch (code) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (code < 0x20 || (ascii && code > 0x7E)) {
                    append_unicode_escape(out, code);
                } else {
                    append_utf8(out, code);
                }
        }
    }
    out += '"';
}

struct TextStyle {
    bool indented;
    bool ascii;
};

void append_value(std::string& out, const Json& value, const TextStyle& style, int depth) {
    // Each level adds two spaces of indentation.
    const auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                // The indented form puts each item on its own line after a bare comma. The compact
                // form separates items with ", " on one line.
                if (!first) out += style.indented ? "," : ", ";
                first = false;
                if (style.indented) newline(depth + 1);
                append_string(out, key, style.ascii);
                out += ": ";
                append_value(out, item, style, depth + 1);
            }
            if (style.indented) newline(depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += style.indented ? "," : ", ";
                first = false;
                if (style.indented) newline(depth + 1);
                append_value(out, item, style, depth + 1);
            }
            if (style.indented) newline(depth);
            out += ']';
            return;
        }
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>(), style.ascii);
            return;
        case Json::value_t::number_float:
            // Floats go through format_json_double, so a whole float such as 100.0 is written as
            // "100.0" and is read back as a float.
            out += format_json_double(value.get<double>());
            return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::boolean:
        case Json::value_t::null:
            out += value.dump();
            return;
        default:
            // Any remaining value type is written as null.
            out += "null";
    }
}

}  // namespace

long long to_whole_number(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return value.get<long long>();
        case Json::value_t::number_unsigned: {
            const auto number = value.get<unsigned long long>();
            // Unsigned values above the long long maximum fail the conversion.
            if (number > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) break;
            return static_cast<long long>(number);
        }
        case Json::value_t::number_float: {
            const double number = std::trunc(value.get<double>());
            // Beyond ±2^63 the value has no whole-number form we can hold.
            if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) break;
            return static_cast<long long>(number);
        }
        case Json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case Json::value_t::string: {
            std::string_view text = strip_blanks(value.get_ref<const std::string&>());
            // std::from_chars accepts a leading '-' but no '+', so one '+' is removed first. The
            // check below then refuses a second sign.
            const bool plus = !text.empty() && text.front() == '+';
            if (plus) text.remove_prefix(1);
            // One sign at most: "++5" and "+-5" are not numbers.
            if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) break;
            long long number = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            // The whole text must be consumed, so "12abc" fails. Out-of-range text also fails,
            // through the error code.
            if (error != std::errc() || end != text.data() + text.size()) break;
            return number;
        }
        default:
            break;
    }
    // Every break above falls through to this throw, which never returns.
    conversion_failure("nombre entier", value);
}

double to_number(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            // Integer JSON values are converted to double here, so very large integers lose
            // precision.
            const double number = value.get<double>();
            if (!std::isfinite(number)) break;
            return number;
        }
        case Json::value_t::boolean:
            return value.get<bool>() ? 1.0 : 0.0;
        case Json::value_t::string: {
            std::string_view text = strip_blanks(value.get_ref<const std::string&>());
            const bool plus = !text.empty() && text.front() == '+';
            if (plus) text.remove_prefix(1);
            // One sign at most: "++5" and "+-5" are not numbers.
            if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) break;
            double number = 0.0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            // Text such as "inf" or "nan" can parse, and the isfinite check refuses it.
            if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) break;
            return number;
        }
        default:
            break;
    }
    conversion_failure("nombre", value);
}

// Null, zero, an empty string and an empty array or object are false. Any other value is true,
// including the value types with no case here.
bool to_truth(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return false;
        case Json::value_t::boolean: return value.get<bool>();
        case Json::value_t::number_integer: return value.get<long long>() != 0;
        case Json::value_t::number_unsigned: return value.get<unsigned long long>() != 0;
        case Json::value_t::number_float: return value.get<double>() != 0.0;
        case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !value.empty();
        default: return true;
    }
}

std::string to_text_value(const Json& value) {
    switch (value.type()) {
        // Booleans and null are not texts and fail the conversion. Numbers are turned into their
        // written form.
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return value.dump();
        case Json::value_t::number_float: return format_json_double(value.get<double>());
        default: conversion_failure("texte", value);
    }
}

const Json& object_group(const Json& document, const char* key) {
    // The static empty object outlives every call, so the returned reference stays valid and
    // callers can run find on it without checking for absence.
    static const Json empty = Json::object();
    const auto found = document.find(key);
    if (found == document.end()) return empty;
    if (!found->is_object()) throw Error(std::string("« ") + key + " » doit être un objet");
    return *found;
}

int clamp_whole(long long value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int>(value);
}

// Non-finite values become null, because JSON has no form for them.
std::string format_json_double(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    // scientific is "[-]d[.ddd]e±XX" with the shortest round-trip digits.
    const auto e_at = scientific.find('e');
    // to_chars gives the shortest digits that read back to the same double. Exponents from -4 to
    // 15 are written out in positional form, and the rest stay in scientific form.
    const int exponent = std::stoi(scientific.substr(e_at + 1));
    if (exponent < -4 || exponent >= 16) return scientific;

    std::string sign;
    std::string mantissa = scientific.substr(0, e_at);
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    std::string integer_part;
    std::string fraction;
    // Example: 1234.5 is "1.2345e+03", with digits "12345" and 4 integer digits, giving "1234.5".
    // 100.0 is "1e+02", padded to "100", and gets fraction "0" to become "100.0".
    if (exponent >= 0) {
        const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integer_digits) {
            integer_part = digits + std::string(integer_digits - digits.size(), '0');
        } else {
            integer_part = digits.substr(0, integer_digits);
            fraction = digits.substr(integer_digits);
        }
    } else {
        // Example: 0.00123 is "1.23e-03", which gives "0." followed by two zeros and "123".
        integer_part = "0";
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    if (fraction.empty()) fraction = "0";
    return sign + integer_part + "." + fraction;
}

std::string to_file_text(const Json& data) {
    std::string out;
    append_value(out, data, TextStyle{true, false}, 0);
    // The file text always ends with a newline.
    out += '\n';
    return out;
}

std::string to_compact_ascii_text(const Json& data) {
    std::string out;
    append_value(out, data, TextStyle{false, true}, 0);
    return out;
}

Json parse_json_text(const std::string& text) {
    const Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t, Json&) {
        // This is a kestrova::Error, not a Json::exception, so the catch below lets it pass
        // unchanged.
        if (static_cast<std::size_t>(depth) > MAX_JSON_DEPTH) throw Error("JSON trop profondément imbriqué");
        return true;
    };
    try {
        return Json::parse(text, limit_depth);
    } catch (const Json::exception& error) {
        std::string detail = error.what();
        // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
        if (const auto cut = detail.find("] "); cut != std::string::npos) detail.erase(0, cut + 2);
        throw Error("JSON invalide (" + detail + ")");
    }
}

Json read_json(const std::filesystem::path& path, const Json& fallback) {
    std::error_code status_error;
    const auto status = std::filesystem::status(path, status_error);
    // Only a path that does not exist gives the fallback. Any other status failure falls through
    // to the open attempt, which reports it.
    if (status.type() == std::filesystem::file_type::not_found) return fallback;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(path.string() + " : lecture impossible (" + std::strerror(errno) + ")");
    }
    std::ostringstream content;
    content << in.rdbuf();
    // bad() catches read failures while the file is copied into memory. A file that reads but does
    // not parse fails in parse_json_text.
    if (in.bad()) throw Error(path.string() + " : lecture impossible");
    try {
        return parse_json_text(content.str());
    } catch (const Error& error) {
        throw Error(path.string() + " : " + error.what());
    }
}

void write_json(const std::filesystem::path& path, const Json& data) {
    const std::string text = to_file_text(data);
    const auto fail = [&](const std::string& why) {
        throw Error(path.string() + " : écriture impossible (" + why + ")");
    };
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) fail(error.message());
    }
    // The text is written next to the target under a ".tmp" name, so the target is replaced only
    // by the rename at the end.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
    if (!file) fail(std::strerror(errno));
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    // The errno of a failed fwrite or fflush is kept before later calls can overwrite it. It is
    // read again only if the sync fails.
    int saved_errno = errno;
#ifdef _WIN32
    written = written && _commit(_fileno(file)) == 0;
#else
    // Syncing before the rename makes the new text reach the disk before it takes the target's
    // name.
    written = written && ::fsync(fileno(file)) == 0;
#endif
    if (!written) saved_errno = errno;
    // A failed close counts only when everything before it succeeded, so the first failure's errno
    // is the one reported.
    if (std::fclose(file) != 0 && written) {
        written = false;
        saved_errno = errno;
    }
    if (!written) {
        // On failure the temporary file is removed and the target is left untouched.
        std::filesystem::remove(temporary, error);
        fail(std::strerror(saved_errno));
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        // A failed rename also removes the temporary file. Any error from that removal is ignored
        // so that the rename error is the one reported.
        std::filesystem::remove(temporary, ignored);
        fail(error.message());
    }
}

}  // namespace kestrova
