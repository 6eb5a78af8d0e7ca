#pragma once
// presets.json: up to eight broadcast presets, read and written whole.
#include <filesystem>
#include <vector>

#include "common/models.h"

namespace kestrova {

inline constexpr const char* PRESET_VALIDATION_MESSAGE =
    "Les pré-réglages doivent avoir des identifiants uniques de 1 à 8.";

class PresetManager {
public:
    // Remembers the path; reads nothing. The default is the data directory's presets file.
    PresetManager();
    explicit PresetManager(std::filesystem::path path);

    // Reads, keeps ids 1..8 in file order, validates, and rewrites the file at
    // once when entries were dropped. Throws kestrova::Error naming the file.
    std::vector<Preset> load() const;
    // Validates, then replaces the whole file atomically.
    void save(const std::vector<Preset>& presets) const;
    // Throws kestrova::Error with PRESET_VALIDATION_MESSAGE.
    static void _validate(const std::vector<Preset>& presets);

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The presets file document, "version" 1 then "presets".
Json presets_document(const std::vector<Preset>& presets);

}  // namespace kestrova
