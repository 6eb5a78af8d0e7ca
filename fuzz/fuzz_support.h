#pragma once
// Shared by the fuzz targets: every input is handed to the real reader as a
// file, and any outcome other than a result or a kestrova::Error ends the run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/config.h"

namespace kestrova::fuzz {

// A private folder for this process (under TMPDIR), made on first use.
const std::filesystem::path& scratch_folder();
// Writes the input bytes to `name` in the scratch folder and returns its path.
std::filesystem::path write_input(const std::uint8_t* data, std::size_t size, const char* name);
// Ends the process with a report: a property of a reader does not hold.
[[noreturn]] void property_failed(const char* what);
// The file text of a document, for comparisons that ignore in-memory types.
std::string file_text(const Json& document);

}  // namespace kestrova::fuzz
