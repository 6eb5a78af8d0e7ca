// Emissions transfer file: any bytes either import as a valid preset list or
// fail with a kestrova::Error; what imports exports and imports again unchanged.
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "common/preset_manager.h"
#include "common/transfer.h"
#include "fuzz_support.h"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::write_input(data, size, "emissions.json");
    std::vector<Preset> presets;
    try {
        presets = import_emissions(path);
    } catch (const Error&) {
        return 0;
    }
    const auto copy = fuzz::scratch_folder() / "emissions_copy.json";
    export_emissions(copy, presets);  // an imported list always passes the export's check
    if (fuzz::file_text(presets_document(import_emissions(copy))) != fuzz::file_text(presets_document(presets))) {
        fuzz::property_failed("exported presets read back differently");
    }
    return 0;
}
