/*
 * Reads and writes the presets file as one whole document. load parses each entry with
 * Preset::from_dict, drops entries whose id lies outside 1..MAX_PRESETS, checks the rest with
 * _validate, and rewrites the file when anything was dropped, so the next load finds only the kept
 * entries. save validates before it writes, so a list that fails the check is never written by it.
 */
#include "common/preset_manager.h"

#include <set>

#include "common/config.h"
#include "common/constants.h"
#include "common/error.h"

namespace kestrova {

PresetManager::PresetManager() : path_(locations().PRESETS_FILE) {}

PresetManager::PresetManager(std::filesystem::path path) : path_(std::move(path)) {}

void PresetManager::_validate(const std::vector<Preset>& presets) {
    if (presets.size() > static_cast<std::size_t>(MAX_PRESETS)) throw Error(PRESET_VALIDATION_MESSAGE);
    std::set<int> seen;
    for (const auto& preset : presets) {
        // insert(...).second is false for a repeated id, so two presets that both use id 3 fail
        // even though each id alone is in range.
        if (preset.id < 1 || preset.id > MAX_PRESETS || !seen.insert(preset.id).second) {
            throw Error(PRESET_VALIDATION_MESSAGE);
        }
    }
}

Json presets_document(const std::vector<Preset>& presets) {
    Json list = Json::array();
    for (const auto& preset : presets) list.push_back(preset.to_dict());
    Json document = Json::object();
    document["version"] = 1;
    document["presets"] = std::move(list);
    return document;
}

std::vector<Preset> PresetManager::load() const {
    // The fallback given to read_json is a document with an empty presets list, which load turns
    // into an empty vector.
    const Json empty = Json{{"version", 1}, {"presets", Json::array()}};
    const Json document = read_json(path_, empty);
    const auto fail = [&](const std::string& why) { throw Error(path_.string() + " : " + why); };
    if (!document.is_object()) fail("le document doit être un objet");
    const auto entries = document.find("presets");
    // A document with no presets key gives no presets and leaves the file as it is.
    if (entries == document.end()) return {};
    if (!entries->is_array()) fail("« presets » doit être une liste");

    std::vector<Preset> kept;
    bool dropped = false;
    std::size_t index = 0;
    for (const auto& entry : *entries) {
        ++index;
        Preset preset;
        try {
            preset = Preset::from_dict(entry);
        } catch (const Error& error) {
            fail("préréglage n° " + std::to_string(index) + " : " + error.what());
        }
        // Out-of-range ids are dropped rather than rejected; duplicate ids among the kept entries
        // still fail in _validate below.
        if (preset.id < 1 || preset.id > MAX_PRESETS) {
            dropped = true;
            continue;
        }
        kept.push_back(std::move(preset));
    }
    try {
        _validate(kept);
    } catch (const Error& error) {
        fail(error.what());
    }
    // The rewrite comes only after validation has passed, so a file with duplicate ids is never
    // rewritten.
    if (dropped) save(kept);
    return kept;
}

void PresetManager::save(const std::vector<Preset>& presets) const {
    _validate(presets);
    write_json(path_, presets_document(presets));
}

}  // namespace kestrova
