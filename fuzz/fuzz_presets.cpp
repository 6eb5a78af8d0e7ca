// presets.json: any bytes either load as presets 1..8 or fail with a
// kestrova::Error; what loads saves and loads again unchanged.
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "common/preset_manager.h"
#include "fuzz_support.h"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::write_input(data, size, "presets.json");
    std::vector<Preset> presets;
    try {
        presets = PresetManager(path).load();
    } catch (const Error&) {
        return 0;
    }
    if (presets.size() > static_cast<std::size_t>(MAX_PRESETS)) fuzz::property_failed("more than eight presets");
    const PresetManager copy(fuzz::scratch_folder() / "presets_copy.json");
    copy.save(presets);
    if (fuzz::file_text(presets_document(copy.load())) != fuzz::file_text(presets_document(presets))) {
        fuzz::property_failed("saved presets read back differently");
    }
    return 0;
}
