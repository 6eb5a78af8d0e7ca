// settings.json: any bytes either load as normalised settings or fail with a
// kestrova::Error; what loads saves and loads again unchanged.
#include <cstddef>
#include <cstdint>

#include "common/app_settings.h"
#include "common/error.h"
#include "fuzz_support.h"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::write_input(data, size, "settings.json");
    CounterColorSettings settings;
    try {
        settings = CounterColorSettings::load(path);
    } catch (const Error&) {
        return 0;
    }
    for (const auto& preset : settings.message_presets) {
        if (code_point_count(preset.text) > MESSAGE_PRESET_TEXT_LIMIT) fuzz::property_failed("text not cut");
    }
    const auto copy = fuzz::scratch_folder() / "settings_copy.json";
    settings.save(copy);
    if (!(CounterColorSettings::load(copy) == settings)) fuzz::property_failed("saved settings read back differently");
    return 0;
}
