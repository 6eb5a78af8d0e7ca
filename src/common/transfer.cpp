/*
 * Exports and imports the two kinds of transfer file: emission presets and the four stage
 * messages. Each export checks the data, wraps the list in an object with a format tag and version
 * 1, and writes only into a folder that already exists. Each import reads at most one byte past
 * the size limit, checks the tag and version, then checks the list strictly before returning it.
 * Failures reach the caller as TransferError carrying a French message for the operator.
 */
#include "common/transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/config.h"
#include "common/preset_manager.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

constexpr const char* TOO_LARGE = "Le fichier est trop volumineux.";
constexpr const char* UNREADABLE = "Impossible de lire le fichier : ";
constexpr const char* WRONG_KIND = "Ce fichier n'est pas un export Kestrova de cette catégorie.";
constexpr const char* NO_LIST = "Le fichier ne contient pas de liste valide.";
constexpr const char* PRESET_NOT_OBJECT = "Un préréglage d'émission est invalide.";
constexpr const char* PRESETS_INVALID = "Préréglages d'émissions invalides : ";
constexpr const char* NOT_FOUR_MESSAGES = "Le fichier doit contenir les quatre messages plateau.";
constexpr const char* TEXT_INVALID = "Le texte d'un message plateau est invalide (50 caractères maximum).";
constexpr const char* LOOK_INVALID = "La couleur ou le clignotement d'un message est invalide.";

// Lets unique_ptr close the file on every way out of read_bounded, throws included.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads at most TRANSFER_FILE_LIMIT + 1 bytes, whatever the file's size was
// when it was checked: one byte more is enough to know that it is too large.
std::string read_bounded(const fs::path& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
    if (!file) throw TransferError(std::string(UNREADABLE) + std::strerror(errno));
    std::string content;
    char chunk[64 * 1024];
    // Stops once content passes the limit, at end of file, or on a short read. Example with a
    // limit of 100: at most 101 bytes are read, so the caller sees 101 and rejects the file.
    while (content.size() <= TRANSFER_FILE_LIMIT) {
        // wanted never lets content grow past limit + 1.
        const std::size_t wanted = std::min(sizeof chunk, TRANSFER_FILE_LIMIT + 1 - content.size());
        const std::size_t got = std::fread(chunk, 1, wanted, file.get());
        content.append(chunk, got);
        if (got < wanted) break;
    }
    // A short read can mean an error as well as end of file; ferror tells the two apart.
    if (std::ferror(file.get())) throw TransferError(std::string(UNREADABLE) + std::strerror(errno));
    return content;
}

// The list held by a transfer file of the given kind.
Json read_transfer_list(const fs::path& path, const char* format, const char* list_key) {
    std::error_code size_error;
    // The size query is only a shortcut: if it fails it is ignored and the bounded read decides,
    // which also covers a file that grew after the query.
    const auto size = fs::file_size(path, size_error);
    if (!size_error && size > TRANSFER_FILE_LIMIT) throw TransferError(TOO_LARGE);
    const std::string text = read_bounded(path);
    if (text.size() > TRANSFER_FILE_LIMIT) throw TransferError(TOO_LARGE);

    Json document;
    try {
        document = parse_json_text(text);
    } catch (const Error& error) {
        throw TransferError(std::string(UNREADABLE) + error.what());
    }
    if (!document.is_object()) throw TransferError(WRONG_KIND);
    const auto tag = document.find("format");
    const auto version = document.find("version");
    // Both the format tag and the version must match exactly; a version of 2 or a different tag
    // gives WRONG_KIND.
    if (tag == document.end() || *tag != format || version == document.end() || *version != 1) {
        throw TransferError(WRONG_KIND);
    }
    auto list = document.find(list_key);
    if (list == document.end() || !list->is_array()) throw TransferError(NO_LIST);
    return std::move(*list);
}

bool is_integer(const Json& value) {
    return value.is_number_integer() || value.is_number_unsigned();
}

bool integer_within(const Json& value, long long low, long long high) {
    // The parser stores non-negative integers as unsigned: both bounds still apply.
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        // The upper bound is tested first, so a value beyond the range of long long is rejected
        // before the narrowing cast on the right is reached.
        return number <= static_cast<unsigned long long>(high) && static_cast<long long>(number) >= low;
    }
    if (!value.is_number_integer()) return false;
    const auto number = value.get<long long>();
    return number >= low && number <= high;
}

// The auto parameter makes this a function template that takes any predicate over the string.
bool is_string_in(const Json& record, const char* key, auto accepts) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() && accepts(found->get_ref<const std::string&>());
}

// The strict check that a message presets file, and an export, must pass.
MessagePresets check_message_records(const Json& records) {
    // Every record is checked to be an object before any field is read, so a non-object anywhere
    // reports the count message rather than a field message.
    if (!records.is_array() || records.size() != MESSAGE_PRESET_COUNT) throw TransferError(NOT_FOUR_MESSAGES);
    for (const auto& record : records) {
        if (!record.is_object()) throw TransferError(NOT_FOUR_MESSAGES);
    }
    for (const auto& record : records) {
        if (!is_string_in(record, "text", [](const std::string& text) {
                return code_point_count(text) <= MESSAGE_PRESET_TEXT_LIMIT;
            })) {
            throw TransferError(TEXT_INVALID);
        }
        const bool palette_color =
            is_string_in(record, "color", [](const std::string& name) { return !color_hex(name).empty(); });
        const bool blink_text = is_string_in(record, "blink", [](const std::string& name) {
            return name == "none" || name == "slow" || name == "fast";
        });
        if (!palette_color || !blink_text) throw TransferError(LOOK_INVALID);
        for (const char* flag : {"background_enabled", "scrolling_enabled"}) {
            const auto found = record.find(flag);
            if (found == record.end() || !found->is_boolean()) {
                throw TransferError(std::string("L'option ") + flag + " d'un message est invalide.");
            }
        }
        struct Range {
            const char* key;
            long long low;
            long long high;
        };
        // Each setting must be present and an integer in its closed range; for scroll_speed, both
        // 20.0 and 301 fail.
        for (const Range& range :
             {Range{"scroll_speed", 20, 300}, Range{"vertical_position", 0, 100}, Range{"font_scale", 50, 500}}) {
            const auto found = record.find(range.key);
            if (found == record.end() || !is_integer(*found) || !integer_within(*found, range.low, range.high)) {
                throw TransferError(std::string("Le réglage ") + range.key + " d'un message est invalide.");
            }
        }
    }
    // Only records that passed every check reach normalize_message_presets.
    return normalize_message_presets(records);
}

Json records_of(const MessagePresets& presets) {
    Json records = Json::array();
    for (const auto& preset : presets) records.push_back(preset.to_dict());
    return records;
}

// write_json makes missing folders for the data files; an export goes only
// where the operator pointed, so a missing folder is a failure there.
void write_export(const fs::path& path, const Json& document) {
    // A bare file name is written into the current folder.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        // Reports the missing folder with the system text for ENOENT, whatever error is_directory
        // set.
        throw TransferError(path.string() + " : écriture impossible (" + std::strerror(ENOENT) + ")");
    }
    write_json(path, document);
}

}  // namespace

void export_emissions(const fs::path& path, const std::vector<Preset>& presets) {
    try {
        // Validation runs before anything is written, so a bad list leaves no file behind.
        PresetManager::_validate(presets);
    } catch (const Error& error) {
        throw TransferError(error.what());
    }
    Json document = Json::object();
    document["format"] = EMISSIONS_FORMAT;
    document["version"] = 1;
    // Takes the list from presets_document, so exports and the data file write presets in the same
    // form.
    document["presets"] = std::move(presets_document(presets)["presets"]);
    write_export(path, document);
}

std::vector<Preset> import_emissions(const fs::path& path) {
    const Json list = read_transfer_list(path, EMISSIONS_FORMAT, "presets");
    for (const auto& entry : list) {
        // Every entry is checked to be an object before any entry is parsed.
        if (!entry.is_object()) throw TransferError(PRESET_NOT_OBJECT);
    }
    std::vector<Preset> presets;
    presets.reserve(list.size());
    try {
        std::size_t index = 0;
        for (const auto& entry : list) {
            ++index;
            try {
                presets.push_back(Preset::from_dict(entry));
            } catch (const Error& error) {
                // Rethrown with its 1-based position, then wrapped below with the PRESETS_INVALID
                // prefix; a duplicate id found by _validate gets only the prefix.
                throw Error("préréglage n° " + std::to_string(index) + " : " + error.what());
            }
        }
        PresetManager::_validate(presets);
    } catch (const Error& error) {
        throw TransferError(std::string(PRESETS_INVALID) + error.what());
    }
    return presets;
}

void export_messages(const fs::path& path, const MessagePresets& presets) {
    // Runs the caller's presets through the same strict check that an import uses, and writes the
    // normalized result rather than the input.
    const MessagePresets checked = check_message_records(records_of(presets));
    Json document = Json::object();
    document["format"] = MESSAGES_FORMAT;
    document["version"] = 1;
    document["messages"] = records_of(checked);
    write_export(path, document);
}

MessagePresets import_messages(const fs::path& path) {
    return check_message_records(read_transfer_list(path, MESSAGES_FORMAT, "messages"));
}

}  // namespace kestrova
