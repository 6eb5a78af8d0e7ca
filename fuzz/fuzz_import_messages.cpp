// Message presets transfer file: any bytes either import as four checked
// records or fail with a kestrova::Error; what imports exports and imports
// again unchanged.
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "common/transfer.h"
#include "fuzz_support.h"

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::write_input(data, size, "messages.json");
    MessagePresets presets;
    try {
        presets = import_messages(path);
    } catch (const Error&) {
        return 0;
    }
    const auto copy = fuzz::scratch_folder() / "messages_copy.json";
    export_messages(copy, presets);  // imported records always pass the export's check
    if (!(import_messages(copy) == presets)) fuzz::property_failed("exported messages read back differently");
    return 0;
}
