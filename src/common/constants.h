#pragma once
// Where the program's files live. The data directory is fixed once at start,
// before any data file is read; every other module asks locations().
#include <filesystem>
#include <optional>
#include <string>

namespace kestrova {

inline constexpr const char* APP_NAME = "Kestrova";

enum class Platform { windows, macos, linux };
// The platform this binary was built for.
Platform build_platform();

struct DataLocations {
    std::filesystem::path RESOURCE_ROOT;  // the program's own read-only files
    std::filesystem::path PROJECT_ROOT;   // the data directory
    std::filesystem::path PRESETS_FILE;
    std::filesystem::path SETTINGS_FILE;
    std::filesystem::path LOG_DIRECTORY;
};

// The data directory for a platform: on macOS KESTROVA_DATA_DIR when set, else
// "Library/Application Support/Kestrova" in the home folder; on Linux
// KESTROVA_DATA_DIR when set, else the resource root; on Windows the resource root.
std::filesystem::path data_directory(Platform platform, const std::optional<std::string>& data_dir_variable,
                                     const std::filesystem::path& home, const std::filesystem::path& resource_root);

DataLocations make_locations(const std::filesystem::path& resource_root, const std::filesystem::path& data_dir);

// The process-wide locations; set once at start (tests may set their own).
const DataLocations& locations();
void set_locations(const DataLocations& value);

// The folder that holds the running executable (its resources/ sit beside it).
std::filesystem::path executable_directory();

// SHA-256 of the logo that earlier versions shipped as their default; a data
// folder logo with this digest is replaced by the packaged one on macOS.
inline constexpr const char* PREVIOUS_DEFAULT_LOGO_SHA256 =
    "1a442cc146e2fdc01d90809ad672d9133a0e2ef41261a62569c5c50357764b84";

// Lowercase hexadecimal SHA-256 of a file's bytes; throws kestrova::Error.
std::string sha256_file_hex(const std::filesystem::path& path);

// macOS only: copies packaged, previous ("Pellwyn") or legacy ("Orbique-v2")
// data into an empty data folder, and refreshes an unchanged old default logo.
// Never overwrites a data file and never touches the old folders.
// Throws kestrova::Error when a copy fails.
void seed_data_folder(const DataLocations& where, const std::filesystem::path& home);

}  // namespace kestrova
